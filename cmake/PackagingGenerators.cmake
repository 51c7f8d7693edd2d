# Read by cpack for each generator it runs: the Debian package installs the `deb` component (the files
# below /usr) instead of the archive's `archive` component.
if(CPACK_GENERATOR STREQUAL "DEB")
  string(REPLACE ";archive;" ";deb;" CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_INSTALL_CMAKE_PROJECTS}")
endif()
