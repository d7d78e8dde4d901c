# Writes the C++ source of a lumeq_add_spirv_kernels library (SpirvKernels.cmake):
# the kernel text, the SPIR-V of each entry point, and their registration with
# the Vulkan backend. Run with -DTEXT= -DENTRIES= -DSPIRV_DIR= -DOUTPUT=.
file(READ "${TEXT}" text)
set(delimiter "lumeq_kernel")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${TEXT} holds the raw string delimiter ${delimiter}")
endif()

set(arrays "")
set(entries "")
set(index 0)
foreach(entry IN LISTS ENTRIES)
  file(READ "${SPIRV_DIR}/${entry}.spv" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "alignas(4) constexpr unsigned char kSpirv${index}[] = {${bytes}};\n")
  string(APPEND entries "    {\"${entry}\", kSpirv${index}, sizeof kSpirv${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.new"
"// Generated at build time from ${TEXT} by cmake/embed_spirv.cmake.
#include \"gpu/built_kernels.hpp\"

namespace {

constexpr char kText[] = R\"${delimiter}(${text})${delimiter}\";

${arrays}
constexpr lumeq::gpu::BuiltKernelEntry kEntries[] = {
${entries}};

lumeq::gpu::BuiltKernelText kBuilt{{kText, sizeof kText - 1}, kEntries};
const lumeq::gpu::BuiltKernelRegistrar kRegistrar(kBuilt);

}  // namespace
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
