// The Vulkan backend of the engine's GPU API (gpu_api.hpp). Kernels are
// compiled by the build from the HLSL text to SPIR-V for Vulkan 1.1
// (gpu/built_kernels.hpp); compileKernel takes only those texts. HLSL registers
// map to bindings of descriptor set 0: t0..t3 -> 0..3, u0, u1 -> 4, 5,
// b0 -> 6. Failures read " VkResult=" and the signed code.
#pragma once

#include "gpu/gpu_api.hpp"

namespace lumeq::gpu::vulkan {

// The Vulkan API over any device (the software one included); its device
// creation fails where there is none.
GpuApi& vulkanApi();

enum class VulkanDeviceKinds { hardwareOnly, anyDevice };
// The process's Vulkan API over the best device of the given kinds: hardwareOnly takes a
// discrete GPU, then an integrated one; anyDevice also takes virtual and CPU implementations
// (lavapipe). nullptr when the loader cannot be opened or no such device exists. Never throws;
// thread-safe; probes once per kind and keeps the answer for the process.
GpuApi* findVulkanApi(VulkanDeviceKinds kinds);

}  // namespace lumeq::gpu::vulkan

namespace lumeq::gpu {
// Spelled from the engine's namespace too, for the code that picks a device.
using vulkan::findVulkanApi;
using vulkan::VulkanDeviceKinds;
}  // namespace lumeq::gpu
