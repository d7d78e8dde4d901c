// Which Vulkan device renders: a discrete GPU first, then an integrated one,
// a virtual one, then a CPU implementation; any with Vulkan 1.1 and a queue
// that can compute. Virtual and CPU implementations (and devices of no known
// type) only when any kind of device will do. Ties go to the first one the
// loader lists.
#pragma once

#include "gpu/vulkan/vulkan_api.hpp"

#include <vulkan/vulkan.h>

#include <span>

namespace lumeq::gpu::vulkan {

struct DeviceCandidate {
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    uint32_t apiVersion = 0;
    bool hasComputeQueue = false;
};

// Index of the chosen candidate, or -1 when none will do.
int chooseDevice(std::span<const DeviceCandidate> candidates, VulkanDeviceKinds kinds);

}  // namespace lumeq::gpu::vulkan
