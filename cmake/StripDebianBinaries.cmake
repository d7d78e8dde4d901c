# Run by cpack once it has put a package's files in its staging folder
# (CPACK_PRE_BUILD_SCRIPTS), for the Debian package only: strips every ELF
# binary as Debian's own packages are stripped (the dynamic symbols, the OFX
# entry points among them, stay) and keeps what was stripped beside the
# packages, in packages/debug/.build-id/NN/REST.debug, where debuggers find
# it by the binary's build ID (gdb: set debug-file-directory .../debug).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(LUMEQ_OBJCOPY objcopy REQUIRED)
find_program(LUMEQ_READELF readelf REQUIRED)
# Only this build's binaries: the files of an earlier one are gone.
file(REMOVE_RECURSE "${CPACK_PACKAGE_DIRECTORY}/debug")
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(binary IN LISTS staged)
  if(IS_SYMLINK "${binary}")
    continue()
  endif()
  file(READ "${binary}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND "${LUMEQ_READELF}" -n "${binary}" OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
  if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${binary} has no build ID to find its debugging information by")
  endif()
  set(debug "${CPACK_PACKAGE_DIRECTORY}/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
  get_filename_component(debug_folder "${debug}" DIRECTORY)
  file(MAKE_DIRECTORY "${debug_folder}")
  execute_process(COMMAND "${LUMEQ_OBJCOPY}" --only-keep-debug "${binary}" "${debug}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${LUMEQ_OBJCOPY}" --strip-unneeded --remove-section=.comment
                          "--add-gnu-debuglink=${debug}" "${binary}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
