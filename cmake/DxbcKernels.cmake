# Kernels for the Direct3D 11 backend as DXBC compiled ahead: the HLSL
# compiler that can compile the Scribble kernels (vkd3d-shader 2.1) is not in
# the Debian release the project builds on, so scripts/make-dxbc.sh makes the
# DXBC in a Debian unstable tree of its own and writes it, with the SHA-256
# of the kernel text it was made from, into <kernel folder>/dxbc/ (committed).
#
# lumeq_check_dxbc(<problem var> KERNEL_DIR <dir> TEXT <file in dir> ENTRIES <entry>...)
#   Sets the variable to an empty string when dxbc/kernels.sha256 holds the
#   digest of the text as it is now, and one of a DXBC file per entry that
#   matches its file; else to what does not match and the command to run.
#   Used when configuring the Windows build and by the Linux suite's test
#   (cmake/check_dxbc.cmake).
#
# lumeq_embed_dxbc(<target> KERNEL_DIR <dir> ENTRIES <entry>... TEXT_SYMBOL <name>
#                  TEXT_HEADER <header> FUNCTION <name> FUNCTION_HEADER <header>)
#   Adds to <target> a source that defines FUNCTION (declared in
#   FUNCTION_HEADER): it registers the DXBC of each entry with the backend
#   (gpu/built_kernels.hpp) under the text TEXT_SYMBOL (declared in
#   TEXT_HEADER), once, however often it is called. Reconfiguring follows
#   every change of the DXBC files.

set(LUMEQ_MAKE_DXBC_COMMAND "bash scripts/make-dxbc.sh")

function(lumeq_check_dxbc problem_var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "KERNEL_DIR;TEXT" "ENTRIES")
  set(manifest "${arg_KERNEL_DIR}/dxbc/kernels.sha256")
  set(fix "run ${LUMEQ_MAKE_DXBC_COMMAND} and commit what it writes into scribble/kernels/dxbc/")
  if(NOT EXISTS "${manifest}")
    set(${problem_var} "${manifest} is missing: ${fix}" PARENT_SCOPE)
    return()
  endif()
  file(STRINGS "${manifest}" lines)
  set(listed "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
      set(${problem_var} "${manifest} holds a line that is no digest (\"${line}\"): ${fix}" PARENT_SCOPE)
      return()
    endif()
    set(digest "${CMAKE_MATCH_1}")
    set(file "${CMAKE_MATCH_2}")
    list(APPEND listed "${file}")
    if(NOT EXISTS "${arg_KERNEL_DIR}/${file}")
      set(${problem_var} "${file} is missing from ${arg_KERNEL_DIR}: ${fix}" PARENT_SCOPE)
      return()
    endif()
    file(SHA256 "${arg_KERNEL_DIR}/${file}" actual)
    if(NOT actual STREQUAL digest)
      set(${problem_var}
          "${file} is not what the Direct3D 11 kernels (DXBC) were made from (SHA-256 ${actual}, made from ${digest}): ${fix}"
          PARENT_SCOPE)
      return()
    endif()
  endforeach()
  foreach(file IN ITEMS "${arg_TEXT}" LISTS arg_ENTRIES)
    if(NOT file STREQUAL arg_TEXT)
      set(file "dxbc/${file}.dxbc")
    endif()
    if(NOT file IN_LIST listed)
      set(${problem_var} "${manifest} has no digest of ${file}: ${fix}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${problem_var} "" PARENT_SCOPE)
endfunction()

function(lumeq_embed_dxbc target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "KERNEL_DIR;TEXT_SYMBOL;TEXT_HEADER;FUNCTION;FUNCTION_HEADER" "ENTRIES")
  set(arrays "")
  set(entries "")
  set(index 0)
  foreach(entry IN LISTS arg_ENTRIES)
    set(file "${arg_KERNEL_DIR}/dxbc/${entry}.dxbc")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    file(READ "${file}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND arrays "alignas(4) constexpr unsigned char kDxbc${index}[] = {${bytes}};\n")
    string(APPEND entries "    {\"${entry}\", kDxbc${index}, sizeof kDxbc${index}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${arg_KERNEL_DIR}/dxbc/kernels.sha256")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}_dxbc.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT
"// Generated when configuring, from ${arg_KERNEL_DIR}/dxbc/ by cmake/DxbcKernels.cmake.
#include \"gpu/built_kernels.hpp\"
#include \"${arg_FUNCTION_HEADER}\"
#include \"${arg_TEXT_HEADER}\"

namespace {

${arrays}
constexpr lumeq::gpu::BuiltKernelEntry kEntries[] = {
${entries}};

}  // namespace

void ${arg_FUNCTION}() {
    static lumeq::gpu::BuiltKernelText built{${arg_TEXT_SYMBOL}, kEntries};
    static const lumeq::gpu::BuiltKernelRegistrar registrar(built);
}
" @ONLY)
  target_sources(${target} PRIVATE "${source}")
endfunction()
