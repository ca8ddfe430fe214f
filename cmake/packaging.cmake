# Packages for players: CPack's settings shared by every package. The settings of each kind
# of package live in their own file beside this one.
set(CPACK_PACKAGE_NAME kestrow)
set(CPACK_PACKAGE_VENDOR "Kestrow developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small, predictable chess engine for XBoard and WinBoard")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)

include(${CMAKE_CURRENT_LIST_DIR}/package_debian.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/package_windows.cmake)
include(CPack)
