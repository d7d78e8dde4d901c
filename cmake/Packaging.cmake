# The packages, made by `cmake --build build --target package` into
# build/packages:
#   lumeq-VERSION-ARCH.tar.gz   the two bundles at the top, ready to drop into
#                               an OFX folder (Linux-x86-64, or Win64 from the
#                               cross-build)
#   lumeq_VERSION_ARCH.deb      Linux: the bundles in /usr/OFX/Plugins and
#                               lumeq-render in /usr/bin, its dependencies
#                               computed by dpkg-shlibdeps; its binaries
#                               stripped, their debugging information kept
#   debug/.build-id/NN/REST.debug   beside (cmake/StripDebianBinaries.cmake)
# What goes into which is chosen per generator in PackagingGenerators.cmake.
set(CPACK_PACKAGE_NAME "lumeq")
set(CPACK_PACKAGE_VENDOR "QYX")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "OpenFX effects QYX - Scribble and QYX - Pixel Sort, with lumeq-render")
# Lines of at most 80 characters, as Debian's package tools show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Two OpenFX image-effect plug-ins for video and compositing hosts: a pen\n"
       "drawing of each frame on the GPU, and pixel sorting on the CPU; with\n"
       "lumeq-render, a command-line renderer for them.")
set(CPACK_PACKAGE_CONTACT "Lumeq developers <lumeq@qyx.invalid>")
set(CPACK_PACKAGE_FILE_NAME "lumeq-${PROJECT_VERSION}-${LUMEQ_OFX_ARCH}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/PackagingGenerators.cmake")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR "TGZ;DEB")
else()
  set(CPACK_GENERATOR "TGZ")
endif()
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Scribble opens the Vulkan loader at run time, which dpkg-shlibdeps cannot
# see, and draws on the CPU where there is none: the loader is recommended,
# not required, so the package installs on render nodes without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libvulkan1")
# Stripped binaries, what was stripped kept beside the packages. (CPack's own
# debug-symbol package, CPACK_DEBIAN_DEBUGINFO_PACKAGE, lists its files in
# md5sums by their staging paths in CMake 3.25: dpkg and lintian refuse it.)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/StripDebianBinaries.cmake")

# What Debian expects of a package beside its files: the copyright, the
# changelog (gzipped without name or time, as Debian keeps them) and the
# reasons for the lintian tags that the OFX folder raises. The Debian
# package's alone: cmake --install leaves them out.
set(ENV{SOURCE_DATE_EPOCH} ${LUMEQ_RELEASE_EPOCH})
string(TIMESTAMP LUMEQ_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
unset(ENV{SOURCE_DATE_EPOCH})
set(debian_docs "${CMAKE_BINARY_DIR}/debian")
configure_file(cmake/debian/changelog.in "${debian_docs}/changelog" @ONLY)
add_custom_command(OUTPUT "${debian_docs}/changelog.gz"
                   COMMAND gzip -9nkf "${debian_docs}/changelog"
                   DEPENDS "${debian_docs}/changelog" VERBATIM)
add_custom_target(lumeq_debian_changelog ALL DEPENDS "${debian_docs}/changelog.gz")
install(FILES cmake/debian/copyright "${debian_docs}/changelog.gz" DESTINATION share/doc/lumeq
        COMPONENT deb_docs EXCLUDE_FROM_ALL)
install(FILES cmake/debian/lintian-overrides DESTINATION share/lintian/overrides RENAME lumeq
        COMPONENT deb_docs EXCLUDE_FROM_ALL)
include(CPack)
