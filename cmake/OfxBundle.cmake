# lumeq_add_ofx_bundle(NAME [SOURCES...]): builds NAME.ofx inside a standard OFX
# bundle in the build tree (bundles/NAME.ofx.bundle/Contents/<arch>/NAME.ofx)
# and installs the bundle into LUMEQ_OFX_INSTALL_DIR (and into the packages).
#
# lumeq_add_effect_library(NAME SOURCES...): an effect without its entry points,
# as a static library for its bundle, its tests and its fuzzer.
#
# lumeq_add_bundle_icon(NAME IDENTIFIER): puts tools/icons/IDENTIFIER.png (and
# .svg when there is one) into Contents/Resources, where hosts look for the
# icon of their effect browser.
#
# LUMEQ_OFX_ARCH, the folder under Contents for the target platform, is the one
# definition of that name: the host library and the renderer read it from the
# header host/CMakeLists.txt writes with it.
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(LUMEQ_OFX_ARCH "Win64")
  else()
    set(LUMEQ_OFX_ARCH "Win32")
  endif()
  set(_lumeq_default_ofx_dir "C:/Program Files/Common Files/OFX/Plugins")
elseif(APPLE)
  set(LUMEQ_OFX_ARCH "MacOS")
  set(_lumeq_default_ofx_dir "/Library/OFX/Plugins")
else()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(LUMEQ_OFX_ARCH "Linux-x86-64")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
    set(LUMEQ_OFX_ARCH "Linux-x86")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(LUMEQ_OFX_ARCH "Linux-aarch64")
  else()
    set(LUMEQ_OFX_ARCH "Linux")
  endif()
  set(_lumeq_default_ofx_dir "/usr/OFX/Plugins")
endif()
set(LUMEQ_OFX_INSTALL_DIR "${_lumeq_default_ofx_dir}" CACHE PATH "Where cmake --install puts the OFX bundles")
set(LUMEQ_BUNDLE_DIR "${CMAKE_BINARY_DIR}/bundles" CACHE INTERNAL "")

function(lumeq_add_ofx_bundle name)
  add_library(${name} MODULE ${ARGN})
  set(contents "${LUMEQ_BUNDLE_DIR}/${name}.ofx.bundle/Contents")
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".ofx"
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY "${contents}/${LUMEQ_OFX_ARCH}"
    RUNTIME_OUTPUT_DIRECTORY "${contents}/${LUMEQ_OFX_ARCH}")
  foreach(cfg Debug Release RelWithDebInfo MinSizeRel)
    string(TOUPPER ${cfg} CFG)
    set_target_properties(${name} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY_${CFG} "${contents}/${LUMEQ_OFX_ARCH}"
      RUNTIME_OUTPUT_DIRECTORY_${CFG} "${contents}/${LUMEQ_OFX_ARCH}")
  endforeach()
  if(NOT WIN32 AND NOT APPLE)
    # Only the two OFX entry points leave the library; the version script also
    # hides standard-library template instances that visibility flags miss.
    # --exclude-libs keeps the effect's static libraries' symbols local too.
    target_link_options(${name} PRIVATE
      "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/ofx_exports.map" "-Wl,--no-undefined"
      "LINKER:--exclude-libs,ALL")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/ofx_exports.map")
  endif()
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # Before glibc 2.34 the thread and dl functions (bound to their old versions
    # by cmake/glibc_floor.h) live in libpthread and libdl; naming them makes an
    # old system load them with the bundle. On newer systems they are empty.
    target_link_libraries(${name} PRIVATE "-Wl,--push-state,--no-as-needed" -l:libpthread.so.0 -l:libdl.so.2
                                          "-Wl,--pop-state")
  endif()
  # cmake --install: straight into the OFX folder, whatever the prefix.
  install(DIRECTORY "${LUMEQ_BUNDLE_DIR}/${name}.ofx.bundle" DESTINATION "${LUMEQ_OFX_INSTALL_DIR}"
          USE_SOURCE_PERMISSIONS COMPONENT plugins)
  # The packages (cmake/Packaging.cmake): the archive holds the bundles at its
  # top, ready to drop into an OFX folder; the Debian package puts them under
  # its prefix, /usr.
  install(DIRECTORY "${LUMEQ_BUNDLE_DIR}/${name}.ofx.bundle" DESTINATION .
          USE_SOURCE_PERMISSIONS COMPONENT archive_bundles EXCLUDE_FROM_ALL)
  install(DIRECTORY "${LUMEQ_BUNDLE_DIR}/${name}.ofx.bundle" DESTINATION OFX/Plugins
          USE_SOURCE_PERMISSIONS COMPONENT deb_bundles EXCLUDE_FROM_ALL)
endfunction()

function(lumeq_add_effect_library name)
  lumeq_add_library(${name} ${ARGN})
  if(MSVC)
    # Labels are UTF-8 in the source and must stay UTF-8 in the library.
    target_compile_options(${name} PRIVATE /utf-8)
  endif()
endfunction()

function(lumeq_add_bundle_icon name identifier)
  set(resources "${LUMEQ_BUNDLE_DIR}/${name}.ofx.bundle/Contents/Resources")
  foreach(ext png svg)
    set(icon "${PROJECT_SOURCE_DIR}/tools/icons/${identifier}.${ext}")
    if(EXISTS "${icon}")
      configure_file("${icon}" "${resources}/${identifier}.${ext}" COPYONLY)
    endif()
  endforeach()
endfunction()
