# Run by `cmake --install`: writes kestrow.eng, the plugin file through which XBoard's
# -autoInstall (and other interfaces following the same convention) find the engine, and
# installs it. It runs at install time because `cmake --install --prefix DIR` can move the
# prefix after configuring, and the command in the file must be where the engine really is.
#
# Set by the install code before this script runs:
#   KESTROW_BINDIR            where the engine is installed, absolute or under the prefix
#   KESTROW_ENGINE_LIST_DIR   where the plugin file goes, absolute or under the prefix
#   KESTROW_ENGINE_NAME       the engine's file name
#   KESTROW_ENGINE_LIST_FILE  scratch path in the build tree for the generated file

foreach(dir_var IN ITEMS KESTROW_BINDIR KESTROW_ENGINE_LIST_DIR)
  if(NOT IS_ABSOLUTE "${${dir_var}}")
    set(${dir_var} "${CMAKE_INSTALL_PREFIX}/${${dir_var}}")
  endif()
  cmake_path(NORMAL_PATH ${dir_var})
  string(REGEX REPLACE "(.)/$" "\\1" ${dir_var} "${${dir_var}}")
endforeach()

# XBoard splits an engine command at blanks, in its engine list as much as on its command line.
if(KESTROW_BINDIR MATCHES "[ \t]")
  message(WARNING "The engine is installed in '${KESTROW_BINDIR}', a path with a blank in it: "
                  "XBoard cannot start it from kestrow.eng or its engine list. Choose a prefix "
                  "without blanks to play it from XBoard.")
endif()

# The format of the plugin files of Debian's engine packages: a version line, the command
# that starts the engine, and the variants it plays. With --thinking, XBoard's engine output
# window shows the search when XBoard sends "post".
file(WRITE "${KESTROW_ENGINE_LIST_FILE}"
     "plugin spec 0.0\n${KESTROW_BINDIR}/${KESTROW_ENGINE_NAME} --thinking\nchess\n")
file(INSTALL DESTINATION "${KESTROW_ENGINE_LIST_DIR}" TYPE FILE FILES "${KESTROW_ENGINE_LIST_FILE}")
