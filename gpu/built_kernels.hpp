// Kernel texts compiled with the project, for backends that run bytecode
// made ahead rather than (or before) compiling at run time: SPIR-V for Vulkan
// (cmake/SpirvKernels.cmake), DXBC for Direct3D 11 (cmake/DxbcKernels.cmake).
// Each registration holds the exact text its bytecode was made from, so a
// backend hands out bytecode only for that text. A program holds the
// bytecode of one backend only: its own platform's.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace lumeq::gpu {

struct BuiltKernelEntry {
    const char* name;
    const unsigned char* bytecode;  // 4-byte aligned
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

}  // namespace lumeq::gpu
