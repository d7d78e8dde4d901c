#include "gpu/vulkan/device_choice.hpp"

namespace lumeq::gpu::vulkan {

namespace {
int preference(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 0;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 1;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return 3;
        default: return 4;
    }
}

bool isHardware(VkPhysicalDeviceType type) {
    return type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU || type == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
}
}  // namespace

int chooseDevice(std::span<const DeviceCandidate> candidates, VulkanDeviceKinds kinds) {
    int best = -1;
    for (int i = 0; i < static_cast<int>(candidates.size()); ++i) {
        const DeviceCandidate& c = candidates[i];
        if (!c.hasComputeQueue || c.apiVersion < VK_API_VERSION_1_1) continue;
        if (kinds == VulkanDeviceKinds::hardwareOnly && !isHardware(c.type)) continue;
        if (best < 0 || preference(c.type) < preference(candidates[best].type)) best = i;
    }
    return best;
}

}  // namespace lumeq::gpu::vulkan
