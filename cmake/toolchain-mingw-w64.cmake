# Cross-compiles Kestrow for 64-bit Windows with MinGW-w64's POSIX-threads compilers (Debian:
# apt-get install g++-mingw-w64-x86-64-posix). The C and C++ runtimes and winpthread are
# linked in statically, so kestrow.exe and kestrow-bench.exe run without any DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
find_program(mingw_cxx NAMES ${mingw_triplet}-g++-posix)
if(NOT mingw_cxx)
  message(FATAL_ERROR "The Windows build needs MinGW-w64's ${mingw_triplet}-g++-posix, which "
                      "was not found. On Debian: apt-get install g++-mingw-w64-x86-64-posix")
endif()
set(CMAKE_CXX_COMPILER ${mingw_cxx})
find_program(CMAKE_RC_COMPILER NAMES ${mingw_triplet}-windres)

# Programs and libraries come from the MinGW sysroot only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
