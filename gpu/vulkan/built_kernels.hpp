// Kernel texts compiled to SPIR-V by the build (cmake/SpirvKernels.cmake):
// the Vulkan backend compiles nothing at run time and hands out the SPIR-V
// built from exactly the text it is given. Each generated kernel library
// registers its texts while the program or module it is linked into loads.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace lumeq::gpu::vulkan {

struct BuiltKernelEntry {
    const char* name;
    const unsigned char* spirv;  // 4-byte aligned words
    size_t bytes;
};

struct BuiltKernelText {
    std::string_view text;
    std::span<const BuiltKernelEntry> entries;
    const BuiltKernelText* next = nullptr;
};

// Adds a text to the ones known; text must live as long as the module.
class BuiltKernelRegistrar {
public:
    explicit BuiltKernelRegistrar(BuiltKernelText& text);
};

// The text registered with exactly these characters, or nullptr.
const BuiltKernelText* findBuiltKernelText(std::string_view text);

// Its entry point of that name, or nullptr.
const BuiltKernelEntry* findBuiltEntry(const BuiltKernelText& text, std::string_view entryName);

}  // namespace lumeq::gpu::vulkan
