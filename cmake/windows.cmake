# The Windows cross-build, 64-bit (preset win64) or 32-bit (preset win32): the two modules and their
# tests, all run under Wine by ctest.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  message(FATAL_ERROR "Configure this tree with the win64 or the win32 preset (cmake --preset win64)")
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(JK_BITNESS 64)
else()
  set(JK_BITNESS 32)
endif()

set(JK_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${JK_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${JK_BIN_DIR})

# Windows 7 API level and no min/max macros, in every target.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE)

# Every Windows program of the build runs through a Wine runner, in the build tree's own 64-bit prefix:
# wine-run.sh starts programs of this build's bitness, wine-run64.sh and wine-run32.sh name their
# bitness (the 64-bit and 32-bit script hosts, regsvr32 and reg of either view).
set(JK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
function(jk_wine_runner file bitness)
  if(bitness EQUAL 64)
    set(JK_WINE_LOADER /usr/lib/wine/wine64)
  else()
    set(JK_WINE_LOADER /usr/lib/wine/wine)
  endif()
  set(JK_RUNNER_BITNESS ${bitness})
  configure_file(${CMAKE_SOURCE_DIR}/tools/wine-run.sh.in ${CMAKE_BINARY_DIR}/${file} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                  WORLD_EXECUTE)
endfunction()
jk_wine_runner(wine-run.sh ${JK_BITNESS})
jk_wine_runner(wine-run64.sh 64)
jk_wine_runner(wine-run32.sh 32)
set(JK_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run.sh)
set(JK_WINE_RUN64 ${CMAKE_BINARY_DIR}/wine-run64.sh)
set(JK_WINE_RUN32 ${CMAKE_BINARY_DIR}/wine-run32.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${JK_WINE_RUN})

include(cmake/googletest.cmake)
include(cmake/wine-tests.cmake)
if(JK_BITNESS EQUAL 64)
  include(cmake/win32-pair.cmake)
endif()
include(cmake/release.cmake)

add_subdirectory(base)
add_subdirectory(core)
add_subdirectory(convert)
add_subdirectory(jksd7)
add_subdirectory(framework)
add_subdirectory(model)
add_subdirectory(shell)
add_subdirectory(tools/typelib)
add_subdirectory(tools/registry)
add_subdirectory(resources)
add_subdirectory(tests)
add_subdirectory(bench)
