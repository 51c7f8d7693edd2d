# The release archive Harmel-<version>-linux-x86_64.tar.gz (cpack in the build folder):
#   Harmel.clap, Harmel.vst3/ (binary and moduleinfo.json), bin/harmel-standalone, bin/harmel-cli,
#   share/applications/harmel-standalone.desktop, install.sh, LICENSE and licenses/ of what the binary embeds.
if(NOT TARGET harmel_plugin OR NOT TARGET harmel-cli OR NOT TARGET harmel-standalone)
  return()
endif()

# The version the plug-in reports to hosts; the packaging test checks the two agree.
set(HARMEL_PRODUCT_VERSION "0.5.0-beta.3")

set(moduleinfo ${CMAKE_BINARY_DIR}/packaging/moduleinfo.json)
add_custom_command(OUTPUT ${moduleinfo}
  COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:harmel-cli> -DPLUGIN=$<TARGET_FILE:harmel_plugin>
          -DOUTPUT=${moduleinfo} -P ${CMAKE_SOURCE_DIR}/cmake/ModuleInfo.cmake
  DEPENDS harmel_plugin harmel-cli ${CMAKE_SOURCE_DIR}/cmake/ModuleInfo.cmake
  COMMENT "Writing the VST3 moduleinfo.json of Harmel.so")
add_custom_target(harmel_moduleinfo ALL DEPENDS ${moduleinfo})

# Relative destinations: the archive is a folder to install from, not a prefix to unpack over /.
set(executable OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS harmel_plugin LIBRARY DESTINATION Harmel.vst3/Contents/x86_64-linux PERMISSIONS ${executable})
install(FILES ${moduleinfo} DESTINATION Harmel.vst3/Contents/Resources)
# The CLAP copy is the same (possibly stripped) binary under its CLAP name.
install(CODE [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(COPY_FILE "${root}/Harmel.vst3/Contents/x86_64-linux/Harmel.so" "${root}/Harmel.clap")
]])
install(TARGETS harmel-cli harmel-standalone RUNTIME DESTINATION bin)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/harmel-standalone.desktop DESTINATION share/applications)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/install.sh DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
# Licences of what the binary carries: the Ubuntu font (fetched with it by scripts/setup.sh), Dear ImGui
# and pugl (from the Debian packages they are built from).
install(FILES ${CMAKE_SOURCE_DIR}/third_party/fonts/UBUNTU-FONT-LICENCE.txt DESTINATION licenses)
install(FILES /usr/share/doc/libimgui-dev/copyright DESTINATION licenses RENAME Dear-ImGui.txt)
install(FILES ${DPF_SOURCE_DIR}/dgl/src/pugl-upstream/COPYING DESTINATION licenses RENAME pugl.txt)

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME Harmel)
set(CPACK_PACKAGE_VENDOR "Velto Audio")
set(CPACK_PACKAGE_VERSION ${HARMEL_PRODUCT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Harmel-${HARMEL_PRODUCT_VERSION}-linux-x86_64)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
