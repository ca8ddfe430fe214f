# The Debian package (cpack -G DEB), laid out as Debian's own engine packages are: the programs
# in /usr/games, the manual page gzipped, XBoard's plugin file, and the copyright file and
# changelog in /usr/share/doc/kestrow. The layout comes from the deb preset, which installs
# into /usr with games/ for the programs; the staging script adds what only a package holds.
set(KESTROW_DEB_MAINTAINER "Kestrow developers <maintainers@users.noreply.c-seed-3c952bd5.example>"
    CACHE STRING "The Maintainer field of the Debian package, name and address")

# A package's version is the one in its changelog: a version bump without a changelog entry
# would give lintian's and dpkg's readers two versions.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^kestrow \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${changelog_head}', but the version is "
                      "${PROJECT_VERSION}: add a changelog entry for ${PROJECT_VERSION}")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KESTROW_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kestrow plays standard chess for graphical chess interfaces such as XBoard,
PyChess and Cute Chess, through the Chess Engine Communication Protocol
version 2. It answers every move with the best reply of a fixed three-ply
full-width search, so the same position always gets the same reply: a small,
predictable opponent.
.
The package registers Kestrow in XBoard's engine list, and includes
kestrow-bench, which counts moves (perft) and times the engine's search.")

# Read by the staging script when cpack runs; CPack passes on only variables named CPACK_*.
set(CPACK_KESTROW_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_KESTROW_STRIP ${CMAKE_STRIP})
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_debian_stage.cmake)
