# The release archive JKVARIANT-<version>.zip: both pairs of modules (x64\ for 64-bit hosts, x86\ for
# 32-bit ones), optimised and stripped, the samples, the README and the scripts that register and
# unregister the control. Built by the target "release" of the 64-bit tree (tools/release.sh), which
# takes the 32-bit pair from the win32 tree (win32-pair.cmake); the build trees keep the unstripped
# modules for debugging.
if(NOT JK_BITNESS EQUAL 64)
  return()
endif()
set(JK_RELEASE_NAME "JKVARIANT-${PROJECT_VERSION}")
set(JK_RELEASE_ZIP "${CMAKE_BINARY_DIR}/${JK_RELEASE_NAME}.zip")
set(JK_RELEASE_STAGE "${CMAKE_BINARY_DIR}/release")
set(jk_stage "${JK_RELEASE_STAGE}/${JK_RELEASE_NAME}")
find_program(JK_STRIP32 i686-w64-mingw32-strip REQUIRED)
file(GLOB jk_samples CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/samples/*")
set(jk_release_files "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/tools/release/register.cmd"
                     "${PROJECT_SOURCE_DIR}/tools/release/unregister.cmd")
set(jk_x86_modules "${JK_WIN32_BIN_DIR}/JKVARIANT.OCX" "${JK_WIN32_BIN_DIR}/jksd7.dll")

add_custom_command(
  OUTPUT "${JK_RELEASE_ZIP}"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${JK_RELEASE_STAGE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${jk_stage}/samples" "${jk_stage}/x64" "${jk_stage}/x86"
  COMMAND ${CMAKE_COMMAND} -E copy ${jk_release_files} "${jk_stage}"
  COMMAND ${CMAKE_COMMAND} -E copy ${jk_samples} "${jk_stage}/samples"
  COMMAND ${CMAKE_STRIP} --strip-all -o "${jk_stage}/x64/JKVARIANT.OCX" $<TARGET_FILE:JKVARIANT>
  COMMAND ${CMAKE_STRIP} --strip-all -o "${jk_stage}/x64/jksd7.dll" $<TARGET_FILE:jksd7>
  COMMAND ${JK_STRIP32} --strip-all -o "${jk_stage}/x86/JKVARIANT.OCX" "${JK_WIN32_BIN_DIR}/JKVARIANT.OCX"
  COMMAND ${JK_STRIP32} --strip-all -o "${jk_stage}/x86/jksd7.dll" "${JK_WIN32_BIN_DIR}/jksd7.dll"
  COMMAND ${CMAKE_COMMAND} -E rm -f "${JK_RELEASE_ZIP}"
  COMMAND ${CMAKE_COMMAND} -E chdir "${JK_RELEASE_STAGE}" ${CMAKE_COMMAND} -E tar cf "${JK_RELEASE_ZIP}"
          --format=zip "${JK_RELEASE_NAME}"
  DEPENDS JKVARIANT jksd7 win32_modules ${jk_x86_modules} ${jk_release_files} ${jk_samples}
  COMMENT "Packing ${JK_RELEASE_NAME}.zip"
  VERBATIM)
add_custom_target(release DEPENDS "${JK_RELEASE_ZIP}")
