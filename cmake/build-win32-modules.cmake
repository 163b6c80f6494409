# cmake -DJK_SOURCE_DIR=<source> -DJK_BUILD_DIR=<win32 tree> -P build-win32-modules.cmake
# Builds JKVARIANT.OCX and jksd7.dll of the win32 tree, configuring it with its preset when needed.
if(NOT EXISTS ${JK_BUILD_DIR}/CMakeCache.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset win32 WORKING_DIRECTORY ${JK_SOURCE_DIR}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${JK_BUILD_DIR} --target JKVARIANT jksd7
                COMMAND_ERROR_IS_FATAL ANY)
