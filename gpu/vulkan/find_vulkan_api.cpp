// Which kinds of Vulkan device this machine has, asked once per kind.
#include "gpu/vulkan/vulkan_api.hpp"

#include <vulkan/vulkan.h>

#include <vector>

namespace lumeq::gpu::vulkan {

namespace {

bool hasDevice(VulkanDeviceKinds kinds) {
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) return false;
    uint32_t count = 0;
    bool found = false;
    if (vkEnumeratePhysicalDevices(instance, &count, nullptr) >= 0 && count > 0) {
        std::vector<VkPhysicalDevice> devices(count);
        if (vkEnumeratePhysicalDevices(instance, &count, devices.data()) >= 0) {
            for (uint32_t i = 0; i < count; ++i) {
                VkPhysicalDeviceProperties p{};
                vkGetPhysicalDeviceProperties(devices[i], &p);
                const bool hardware = p.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU ||
                                      p.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
                if (p.apiVersion >= VK_API_VERSION_1_1 && (hardware || kinds == VulkanDeviceKinds::anyDevice))
                    found = true;
            }
        }
    }
    vkDestroyInstance(instance, nullptr);
    return found;
}

}  // namespace

GpuApi* findVulkanApi(VulkanDeviceKinds kinds) {
    if (kinds == VulkanDeviceKinds::hardwareOnly) {
        static GpuApi* const hardware = hasDevice(kinds) ? &vulkanApi() : nullptr;
        return hardware;
    }
    static GpuApi* const any = hasDevice(kinds) ? &vulkanApi() : nullptr;
    return any;
}

}  // namespace lumeq::gpu::vulkan
