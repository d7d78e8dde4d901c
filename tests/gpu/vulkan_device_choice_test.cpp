// Which Vulkan device renders, for either kind of request.
#include "gpu/vulkan/device_choice.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumeq::gpu {
namespace {

TEST(DeviceChoice, PrefersDiscreteThenIntegratedAndTakesSoftwareOnlyWhenAnyDeviceWillDo) {
    using vulkan::DeviceCandidate;
    constexpr uint32_t v11 = VK_API_VERSION_1_1, v10 = VK_API_VERSION_1_0;
    constexpr auto cpu = VK_PHYSICAL_DEVICE_TYPE_CPU, gpu = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU,
                   igpu = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, vgpu = VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU,
                   other = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    struct Case {
        const char* name;
        std::vector<DeviceCandidate> candidates;
        int anyDevice;  // expected index when any kind will do
        int hardwareOnly;  // expected index when only a hardware GPU will do
    };
    const Case cases[] = {
        {"none", {}, -1, -1},
        {"only the CPU", {{cpu, v11, true}}, 0, -1},
        {"only a virtual GPU", {{vgpu, v11, true}}, 0, -1},
        {"only a device of no known type", {{other, v11, true}}, 0, -1},
        {"discrete over CPU", {{cpu, v11, true}, {gpu, v11, true}}, 1, 1},
        {"discrete over integrated", {{igpu, v11, true}, {gpu, v11, true}}, 1, 1},
        {"integrated over virtual", {{vgpu, v11, true}, {igpu, v11, true}}, 1, 1},
        {"integrated over CPU", {{cpu, v11, true}, {igpu, v11, true}}, 1, 1},
        {"virtual over CPU", {{cpu, v11, true}, {vgpu, v11, true}}, 1, -1},
        {"first of equals", {{igpu, v11, true}, {igpu, v11, true}}, 0, 0},
        {"discrete without compute skipped", {{gpu, v11, false}, {cpu, v11, true}}, 1, -1},
        {"Vulkan 1.0 skipped", {{gpu, v10, true}, {igpu, v11, true}}, 1, 1},
        {"nothing suitable", {{gpu, v10, true}, {cpu, v11, false}}, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vulkan::chooseDevice(c.candidates, VulkanDeviceKinds::anyDevice), c.anyDevice) << c.name;
        EXPECT_EQ(vulkan::chooseDevice(c.candidates, VulkanDeviceKinds::hardwareOnly), c.hardwareOnly) << c.name;
    }
}

}  // namespace
}  // namespace lumeq::gpu
