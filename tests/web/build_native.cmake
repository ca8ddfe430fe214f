# Builds the native engine beside the web build, and the protocol tests where GoogleTest was
# found for them (the native configuration leaves tests/ out otherwise).
# usage: cmake -DNATIVE=BUILD_DIR -P build_native.cmake
execute_process(COMMAND ${CMAKE_COMMAND} --build ${NATIVE} --target kestrow
                COMMAND_ERROR_IS_FATAL ANY)
if(EXISTS ${NATIVE}/tests)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${NATIVE} --target kestrow_protocol_tests
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
