# Writes the C++ source of a lumeq_add_spirv_kernels library (SpirvKernels.cmake):
# the SPIR-V of each entry point and its registration with the Vulkan backend
# under the kernel text as the program holds it. Run with -DTEXT= -DTEXT_SYMBOL=
# -DTEXT_HEADER= -DENTRIES= -DSPIRV_DIR= -DOUTPUT=.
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
#include \"${TEXT_HEADER}\"

namespace {

${arrays}
constexpr lumeq::gpu::BuiltKernelEntry kEntries[] = {
${entries}};

lumeq::gpu::BuiltKernelText kBuilt{${TEXT_SYMBOL}, kEntries};
const lumeq::gpu::BuiltKernelRegistrar kRegistrar(kBuilt);

}  // namespace
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
