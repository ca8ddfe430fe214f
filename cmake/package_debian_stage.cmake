# Run by cpack after it installed the files into its staging directory, before it builds the
# package: turns the installation into a Debian one, as Debian's tools would leave it. Does
# nothing for the other generators.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})

# Debian's engines live in /usr/games; a tree configured for /usr/bin or another prefix would
# make a package whose plugin file names the wrong place.
if(NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr" OR NOT EXISTS ${root}/games/kestrow)
  message(FATAL_ERROR "The Debian package is built from a tree configured with the deb preset "
                      "(the programs in /usr/games): cmake --workflow --preset deb")
endif()

# Stripped programs, as dh_strip leaves them.
foreach(program IN ITEMS kestrow kestrow-bench)
  execute_process(COMMAND ${CPACK_KESTROW_STRIP} --strip-unneeded --remove-section=.comment
                          --remove-section=.note ${root}/games/${program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# gzip_into SOURCE DESTINATION: a copy compressed as Debian's tools do, at the best level and
# without the name and time stamp, so that the same file always gives the same bytes.
function(gzip_into source destination)
  get_filename_component(directory ${destination} DIRECTORY)
  file(MAKE_DIRECTORY ${directory})
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${destination} COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD ${destination} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# Manual pages are installed compressed.
file(GLOB pages ${root}/share/man/man*/*.[0-9])
foreach(page IN LISTS pages)
  gzip_into(${page} ${page}.gz)
  file(REMOVE ${page})
endforeach()
# kestrow-bench is described in the engine's page, in a section of its own.
file(CREATE_LINK kestrow.6.gz ${root}/share/man/man6/kestrow-bench.6.gz SYMBOLIC)

# A native package's changelog is changelog.gz, beside the copyright file.
set(doc ${root}/share/doc/kestrow)
gzip_into(${CPACK_KESTROW_PACKAGING_DIR}/changelog ${doc}/changelog.gz)
file(COPY_FILE ${CPACK_KESTROW_PACKAGING_DIR}/copyright ${doc}/copyright)
file(CHMOD ${doc}/copyright PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
