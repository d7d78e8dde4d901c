// The Vulkan API as found on this machine: CI has only Mesa's software
// driver, so any device is found and a hardware GPU may or may not be.
#include "gpu/vulkan/vulkan_api.hpp"

#include <gtest/gtest.h>

namespace lumeq::gpu {
namespace {

TEST(FindVulkanApi, EveryApiFoundMakesADeviceAndTheAnswerIsKept) {
    for (VulkanDeviceKinds kinds : {VulkanDeviceKinds::anyDevice, VulkanDeviceKinds::hardwareOnly}) {
        GpuApi* api = findVulkanApi(kinds);
        EXPECT_EQ(findVulkanApi(kinds), api);
        if (!api) continue;
        GpuRef<GpuDevice> device;
        GpuRef<GpuContext> context;
        EXPECT_EQ(api->createDevice(device, context), kGpuOk);
        EXPECT_TRUE(device && context);
    }
    // The software driver is always there for tests.
    EXPECT_NE(findVulkanApi(VulkanDeviceKinds::anyDevice), nullptr);
}

}  // namespace
}  // namespace lumeq::gpu
