// The Vulkan backend of the engine's GPU API (gpu_api.hpp). Kernels are
// compiled at run time from the HLSL source to SPIR-V for Vulkan 1.1; HLSL
// registers map to bindings of descriptor set 0: t0..t3 -> 0..3,
// u0, u1 -> 4, 5, b0 -> 6. Failures read " VkResult=" and the signed code.
#pragma once

#include "gpu/gpu_api.hpp"

namespace lumeq::gpu::vulkan {

GpuApi& vulkanApi();

enum class VulkanDeviceKinds { hardwareOnly, anyDevice };
// The process's Vulkan API over the best device of the given kinds: hardwareOnly takes a
// discrete GPU, then an integrated one; anyDevice also takes virtual and CPU implementations
// (lavapipe). nullptr when the loader cannot be opened or no such device exists. Never throws;
// thread-safe; probes once per kind and keeps the answer for the process.
GpuApi* findVulkanApi(VulkanDeviceKinds kinds);

// shaderc, HLSL source, compute stage, entryName as both source name and
// entry point. On failure diagnostics holds the compiler's text whole.
GpuResult compileHlslToSpirv(std::string_view source, const char* entryName, std::vector<std::byte>& spirv,
                             std::string& diagnostics);

}  // namespace lumeq::gpu::vulkan
