# The release: the archive JKVARIANT-<version>.zip and the installer JKVARIANT-<version>.msi. Both
# carry both pairs of modules (x64\ for 64-bit hosts, x86\ for 32-bit ones), optimised and stripped,
# and signed when the release is given a certificate (tools/release/sign.sh); the archive adds the
# samples, the README and the scripts that register and unregister the control. Built by the target
# "release" of the 64-bit tree (tools/release.sh), which takes the 32-bit pair from the win32 tree
# (win32-pair.cmake); the build trees keep the unstripped modules for debugging.
if(NOT JK_BITNESS EQUAL 64)
  return()
endif()
set(JK_RELEASE_NAME "JKVARIANT-${PROJECT_VERSION}")
set(JK_RELEASE_ZIP "${CMAKE_BINARY_DIR}/${JK_RELEASE_NAME}.zip")
set(JK_RELEASE_MSI "${CMAKE_BINARY_DIR}/${JK_RELEASE_NAME}.msi")
set(JK_RELEASE_STAGE "${CMAKE_BINARY_DIR}/release")
set(jk_stage "${JK_RELEASE_STAGE}/${JK_RELEASE_NAME}")
set(jk_staged "${JK_RELEASE_STAGE}/modules.staged")
find_program(JK_STRIP32 i686-w64-mingw32-strip REQUIRED)
file(GLOB jk_samples CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/samples/*")
set(jk_release_files "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/tools/release/register.cmd"
                     "${PROJECT_SOURCE_DIR}/tools/release/unregister.cmd")
set(jk_x86_modules "${JK_WIN32_BIN_DIR}/JKVARIANT.OCX" "${JK_WIN32_BIN_DIR}/jksd7.dll")
set(jk_sign "${PROJECT_SOURCE_DIR}/tools/release/sign.sh")
set(jk_staged_modules "${jk_stage}/x64/JKVARIANT.OCX" "${jk_stage}/x64/jksd7.dll" "${jk_stage}/x86/JKVARIANT.OCX"
                      "${jk_stage}/x86/jksd7.dll")

add_subdirectory(${PROJECT_SOURCE_DIR}/tools/msi ${CMAKE_BINARY_DIR}/tools/msi)

# The staged folder, its modules stripped and (given a certificate) signed.
add_custom_command(
  OUTPUT "${jk_staged}"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${JK_RELEASE_STAGE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${jk_stage}/samples" "${jk_stage}/x64" "${jk_stage}/x86"
  COMMAND ${CMAKE_COMMAND} -E copy ${jk_release_files} "${jk_stage}"
  COMMAND ${CMAKE_COMMAND} -E copy ${jk_samples} "${jk_stage}/samples"
  COMMAND ${CMAKE_STRIP} --strip-all -o "${jk_stage}/x64/JKVARIANT.OCX" $<TARGET_FILE:JKVARIANT>
  COMMAND ${CMAKE_STRIP} --strip-all -o "${jk_stage}/x64/jksd7.dll" $<TARGET_FILE:jksd7>
  COMMAND ${JK_STRIP32} --strip-all -o "${jk_stage}/x86/JKVARIANT.OCX" "${JK_WIN32_BIN_DIR}/JKVARIANT.OCX"
  COMMAND ${JK_STRIP32} --strip-all -o "${jk_stage}/x86/jksd7.dll" "${JK_WIN32_BIN_DIR}/jksd7.dll"
  COMMAND ${jk_sign} ${jk_staged_modules}
  COMMAND ${CMAKE_COMMAND} -E touch "${jk_staged}"
  DEPENDS JKVARIANT jksd7 win32_modules ${jk_x86_modules} ${jk_release_files} ${jk_samples} ${jk_sign}
  COMMENT "Staging the modules of ${JK_RELEASE_NAME}"
  VERBATIM)

add_custom_command(
  OUTPUT "${JK_RELEASE_ZIP}"
  COMMAND ${CMAKE_COMMAND} -E rm -f "${JK_RELEASE_ZIP}"
  COMMAND ${CMAKE_COMMAND} -E chdir "${JK_RELEASE_STAGE}" ${CMAKE_COMMAND} -E tar cf "${JK_RELEASE_ZIP}"
          --format=zip "${JK_RELEASE_NAME}"
  DEPENDS "${jk_staged}"
  COMMENT "Packing ${JK_RELEASE_NAME}.zip"
  VERBATIM)

# The installer's registry rows come from registering the staged modules in a scratch prefix of its
# own, which the build's tests never use.
set(JK_MSI_SCRATCH ${CMAKE_BINARY_DIR}/msi)
function(jk_scratch_runners)
  set(JK_WINEPREFIX ${JK_MSI_SCRATCH}/wineprefix)
  jk_wine_runner(msi/wine-run64.sh 64)
  jk_wine_runner(msi/wine-run32.sh 32)
endfunction()
jk_scratch_runners()
set(jk_msi_tools "${PROJECT_SOURCE_DIR}/tools/msi/make-msi.sh" "${PROJECT_SOURCE_DIR}/tools/msi/make-wxs.py"
                 "${PROJECT_SOURCE_DIR}/tools/msi/registration.sh" "${PROJECT_SOURCE_DIR}/tools/msi/file_version.py"
                 "${PROJECT_SOURCE_DIR}/tools/msi/install-folders.js")
add_custom_command(
  OUTPUT "${JK_RELEASE_MSI}"
  COMMAND ${CMAKE_COMMAND} -E rm -f "${JK_RELEASE_MSI}"
  COMMAND "${PROJECT_SOURCE_DIR}/tools/msi/make-msi.sh" "${JK_MSI_SCRATCH}/wine-run64.sh"
          "${JK_MSI_SCRATCH}/wine-run32.sh" $<TARGET_FILE:registry_dump> "${jk_stage}" ${PROJECT_VERSION}
          "${JK_RELEASE_MSI}"
  COMMAND ${jk_sign} "${JK_RELEASE_MSI}"
  DEPENDS "${jk_staged}" registry_dump ${jk_msi_tools} ${jk_sign}
  COMMENT "Building ${JK_RELEASE_NAME}.msi"
  VERBATIM)
add_custom_target(release DEPENDS "${JK_RELEASE_ZIP}" "${JK_RELEASE_MSI}")
