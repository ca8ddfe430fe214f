# Fails when a file under SOURCE_DIR includes a header of a subsystem above its own.
# LAYERS lists the subsystems from the bottom up, separated by commas; a file may include
# its own subsystem's headers and those of the subsystems before it in the list.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" LAYERS "${LAYERS}")

set(violations "")
list(LENGTH LAYERS layer_count)
foreach(rank RANGE 1 ${layer_count})
  math(EXPR index "${rank} - 1")
  list(GET LAYERS ${index} layer)
  set(above "")
  if(rank LESS layer_count)
    list(SUBLIST LAYERS ${rank} -1 above)
  endif()
  file(GLOB_RECURSE files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^/\"]*)/.*$" "\\1" included "${line}")
      if(included IN_LIST above)
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
        string(STRIP "${line}" line)
        string(APPEND violations "  ${shown}: ${line} (${layer} may not use ${included})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the layering front -> search -> movegen -> model:\n"
                      "${violations}")
endif()
