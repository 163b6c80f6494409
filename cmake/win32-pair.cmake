# The 64-bit tree's view of the 32-bit pair beside it: the modules of the win32 preset's tree, for the
# tests of both bitnesses side by side and for the release archive. Target win32_modules builds them
# there (configuring that tree with its preset first when it has not been).
set(JK_WIN32_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/win32 CACHE PATH "The win32 preset's build tree")
set(JK_WIN32_BIN_DIR ${JK_WIN32_BUILD_DIR}/bin)
add_custom_target(win32_modules
  COMMAND ${CMAKE_COMMAND} -DJK_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DJK_BUILD_DIR=${JK_WIN32_BUILD_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/build-win32-modules.cmake
  BYPRODUCTS ${JK_WIN32_BIN_DIR}/JKVARIANT.OCX ${JK_WIN32_BIN_DIR}/jksd7.dll
  COMMENT "The 32-bit modules in ${JK_WIN32_BUILD_DIR}"
  VERBATIM)
