#include "gpu/cpu/cpu_api.hpp"
#include "gpu/device_request.hpp"
#include "gpu/vulkan/vulkan_api.hpp"

#include <stdexcept>
#include <string>

namespace lumeq::gpu {

DeviceChoice chooseDevices(DeviceRequest request) {
    using vulkan::VulkanDeviceKinds;
    switch (request) {
        case DeviceRequest::automatic:
            if (GpuApi* hardware = vulkan::findVulkanApi(VulkanDeviceKinds::hardwareOnly))
                return {hardware, &cpu::cpuApi()};
            return {&cpu::cpuApi(), nullptr, "no hardware Vulkan GPU was found"};
        case DeviceRequest::gpu:
            if (GpuApi* hardware = vulkan::findVulkanApi(VulkanDeviceKinds::hardwareOnly)) return {hardware, nullptr};
            throw std::runtime_error(std::string(kDeviceVariable) +
                                     "=gpu, but this machine has no hardware Vulkan GPU");
        case DeviceRequest::vulkan:
            if (GpuApi* any = vulkan::findVulkanApi(VulkanDeviceKinds::anyDevice)) return {any, nullptr};
            throw std::runtime_error(std::string(kDeviceVariable) + "=vulkan, but no Vulkan device can be opened");
        case DeviceRequest::cpu: break;
    }
    return {&cpu::cpuApi(), nullptr};
}

}  // namespace lumeq::gpu
