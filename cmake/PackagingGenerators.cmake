# Read by cpack for each generator it runs: the archive packs the `archive` install component, the
# Debian package the `deb` one, each as a single package.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL deb)
else()
  set(CPACK_COMPONENTS_ALL archive)
endif()
