// One kernel on a device: from the bytecode built with the project where the
// API has some for the text and the device takes it, else compiled from the
// text at run time.
#pragma once

#include "gpu/gpu_api.hpp"

#include <string_view>

namespace lumeq::gpu {

// Throws std::runtime_error: the compiler's diagnostics (or "Shader
// compilation failed") when compiling fails, "CreateComputeShader" and the
// API's result text when the device refuses the compiled bytecode; either
// follows the device's refusal of the built bytecode, when there was one.
GpuRef<ComputeShader> makeKernel(GpuApi& api, GpuDevice& device, std::string_view source, const char* entryName);

}  // namespace lumeq::gpu
