# The release archive JKVARIANT-<version>-win64.zip: the two modules, the samples, the README and the
# scripts that register and unregister the control. Built by the target "release" (tools/release.sh).
set(JK_RELEASE_NAME "JKVARIANT-${PROJECT_VERSION}-win64")
set(JK_RELEASE_ZIP "${CMAKE_BINARY_DIR}/${JK_RELEASE_NAME}.zip")
set(JK_RELEASE_STAGE "${CMAKE_BINARY_DIR}/release")
file(GLOB jk_samples CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/samples/*")
set(jk_release_files
    $<TARGET_FILE:JKVARIANT> $<TARGET_FILE:jksd7> "${PROJECT_SOURCE_DIR}/README.md"
    "${PROJECT_SOURCE_DIR}/tools/release/register.cmd" "${PROJECT_SOURCE_DIR}/tools/release/unregister.cmd")

add_custom_command(
  OUTPUT "${JK_RELEASE_ZIP}"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${JK_RELEASE_STAGE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${JK_RELEASE_STAGE}/${JK_RELEASE_NAME}/samples"
  COMMAND ${CMAKE_COMMAND} -E copy ${jk_release_files} "${JK_RELEASE_STAGE}/${JK_RELEASE_NAME}"
  COMMAND ${CMAKE_COMMAND} -E copy ${jk_samples} "${JK_RELEASE_STAGE}/${JK_RELEASE_NAME}/samples"
  COMMAND ${CMAKE_COMMAND} -E rm -f "${JK_RELEASE_ZIP}"
  COMMAND ${CMAKE_COMMAND} -E chdir "${JK_RELEASE_STAGE}" ${CMAKE_COMMAND} -E tar cf "${JK_RELEASE_ZIP}"
          --format=zip "${JK_RELEASE_NAME}"
  DEPENDS JKVARIANT jksd7 ${jk_release_files} ${jk_samples}
  COMMENT "Packing ${JK_RELEASE_NAME}.zip"
  VERBATIM)
add_custom_target(release DEPENDS "${JK_RELEASE_ZIP}")
