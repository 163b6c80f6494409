# The Windows cross-build: the two modules, their tests, all run under Wine by ctest.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  message(FATAL_ERROR "Configure this tree with the win64 preset (cmake --preset win64)")
endif()

set(JK_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${JK_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${JK_BIN_DIR})

# Windows 7 API level and no min/max macros, in every target.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE)

# Every Windows program of the build runs through the Wine runner, in the build tree's own prefix.
set(JK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(JK_WINE_LOADER /usr/lib/wine/wine64)
configure_file(${CMAKE_SOURCE_DIR}/tools/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE)
set(JK_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${JK_WINE_RUN})

include(cmake/googletest.cmake)
include(cmake/wine-tests.cmake)
include(cmake/release.cmake)

add_subdirectory(core)
add_subdirectory(convert)
add_subdirectory(jksd7)
add_subdirectory(framework)
add_subdirectory(model)
add_subdirectory(shell)
add_subdirectory(tools/typelib)
add_subdirectory(resources)
add_subdirectory(tests)
add_subdirectory(bench)
