# Builds Kestrow as WebAssembly with Emscripten (Debian: apt-get install emscripten), for web
# pages and Node: CMake presets "web". Emscripten's own platform file does the work; this one
# only says what to install when it is missing.
find_program(kestrow_emcc NAMES em++)
find_file(kestrow_emscripten_platform Emscripten.cmake
          PATHS /usr/share/emscripten/cmake/Modules/Platform
          NO_DEFAULT_PATH)
if(NOT kestrow_emcc OR NOT kestrow_emscripten_platform)
  message(FATAL_ERROR "The web build needs Emscripten's em++ and its CMake platform file, "
                      "which were not found. On Debian: apt-get install emscripten")
endif()
include(${kestrow_emscripten_platform})

# wasm-ld takes whole archives as GNU ld does (the layering check links them so).
set(CMAKE_CXX_LINK_LIBRARY_USING_WHOLE_ARCHIVE
    "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_CXX_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)

# Emscripten's linker runs Debian's node-acorn, which a Node from elsewhere does not look for.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# C++ exceptions as WebAssembly exceptions, in every object: the engine catches bad_alloc and
# goes on, and Emscripten's default would abort at the first throw.
set(CMAKE_CXX_FLAGS_INIT "-fwasm-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fwasm-exceptions")
