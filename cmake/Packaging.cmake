# Two packages from one build (cpack in the build folder), each made of its own install component:
# - `archive`, the release archive Harmel-<version>-linux-x86_64.tar.gz (cpack -G TGZ): Harmel.clap,
#   Harmel.vst3/ (binary and moduleinfo.json), bin/harmel-standalone, bin/harmel-cli,
#   share/applications/harmel-standalone.desktop, install.sh, LICENSE and licenses/ of what the binary embeds.
# - `deb`, the Debian package harmel_<version>_amd64.deb (cpack -G DEB): the same files where Debian
#   keeps them, below /usr: lib/clap, lib/vst3, bin, share/applications and share/doc/harmel.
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

# The archive: relative destinations, it is a folder to install from, not a prefix to unpack over /.
set(executable OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Licences of what the binary carries: the Ubuntu font (fetched with it by scripts/setup.sh), Dear ImGui
# and pugl (from the Debian packages they are built from).
set(embedded_licences
  ${CMAKE_SOURCE_DIR}/third_party/fonts/UBUNTU-FONT-LICENCE.txt
  /usr/share/doc/libimgui-dev/copyright
  ${DPF_SOURCE_DIR}/dgl/src/pugl-upstream/COPYING)
set(embedded_licence_names UBUNTU-FONT-LICENCE.txt Dear-ImGui.txt pugl.txt)

# harmel_install_layout(COMPONENT c VST3 dir CLAP dir BIN dir SHARE dir DOC dir): the same files for
# either package. The CLAP copy is the same (possibly stripped) binary as the VST3 one, under its CLAP
# name: install(TARGETS) is what cpack strips, so the copy is made after it.
function(harmel_install_layout)
  cmake_parse_arguments(L "" "COMPONENT;VST3;CLAP;BIN;SHARE;DOC" "" ${ARGN})
  install(TARGETS harmel_plugin LIBRARY DESTINATION ${L_VST3}/Harmel.vst3/Contents/x86_64-linux
          PERMISSIONS ${executable} COMPONENT ${L_COMPONENT})
  install(FILES ${moduleinfo} DESTINATION ${L_VST3}/Harmel.vst3/Contents/Resources COMPONENT ${L_COMPONENT})
  install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(MAKE_DIRECTORY \"\${root}/${L_CLAP}\")
    file(COPY_FILE \"\${root}/${L_VST3}/Harmel.vst3/Contents/x86_64-linux/Harmel.so\" \"\${root}/${L_CLAP}/Harmel.clap\")
  " COMPONENT ${L_COMPONENT})
  install(TARGETS harmel-cli harmel-standalone RUNTIME DESTINATION ${L_BIN} COMPONENT ${L_COMPONENT})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/harmel-standalone.desktop DESTINATION ${L_SHARE}/applications
          COMPONENT ${L_COMPONENT})
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${L_DOC} COMPONENT ${L_COMPONENT})
  foreach(file name IN ZIP_LISTS embedded_licences embedded_licence_names)
    install(FILES ${file} DESTINATION ${L_DOC}/licenses RENAME ${name} COMPONENT ${L_COMPONENT})
  endforeach()
endfunction()

harmel_install_layout(COMPONENT archive VST3 . CLAP . BIN bin SHARE share DOC .)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/install.sh DESTINATION . COMPONENT archive)

# The Debian package installs below /usr (cpack's DEB prefix).
harmel_install_layout(COMPONENT deb VST3 lib/vst3 CLAP lib/clap BIN bin SHARE share DOC share/doc/harmel)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright DESTINATION share/doc/harmel COMPONENT deb)

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME Harmel)
set(CPACK_PACKAGE_VENDOR "Velto Audio")
set(CPACK_PACKAGE_VERSION ${HARMEL_PRODUCT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Harmel-${HARMEL_PRODUCT_VERSION}-linux-x86_64)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The archive packs the `archive` component; PackagingGenerators.cmake, read by cpack once per
# generator, switches the Debian package to the `deb` one.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Harmel;archive;/")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/PackagingGenerators.cmake)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Microtonal library, project Set and MTS-ESP tuning source")
set(CPACK_DEBIAN_PACKAGE_NAME harmel)
# Debian orders "~" before everything, so the beta comes before the release it leads to.
string(REPLACE "-" "~" HARMEL_DEBIAN_VERSION ${HARMEL_PRODUCT_VERSION})
set(CPACK_DEBIAN_PACKAGE_VERSION ${HARMEL_DEBIAN_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velto Audio")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velto.audio/harmel")
# The control file's long description, under the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Harmel keeps a library of scales, arranges up to 32 of them in a project Set
and publishes the tuning of the selected slot to other plug-ins as the MTS-ESP master.
A CLAP and VST3 plug-in, a standalone window and the harmel-cli tool.")
# The libraries the binaries link, as dpkg-shlibdeps finds them. JACK is loaded at run time by the
# standalone window for its MIDI port, so it is only recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
include(CPack)
