# Read by cpack once per generator (CPACK_PROJECT_CONFIG_FILE): what each
# package holds and under which prefix.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL archive_bundles)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
elseif(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL deb_bundles renderer deb_docs)
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
endif()
