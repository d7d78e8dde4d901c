// The Vulkan API as found on this machine: CI has only Mesa's software
// driver, so any device is found and a hardware GPU may or may not be.
#include "gpu/vulkan/vulkan_api.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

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

// In a process of its own (the answers are kept for the process), with a
// loader library name that is not there.
int findWithoutALoader() {
    setenv("LUMEQ_TEST_VULKAN_LOADER", "liblumeq_no_such_vulkan_loader.so.1", 1);
    if (findVulkanApi(VulkanDeviceKinds::anyDevice) || findVulkanApi(VulkanDeviceKinds::hardwareOnly)) return 1;
    GpuRef<GpuDevice> device;
    GpuRef<GpuContext> context;
    const GpuResult made = vulkan::vulkanApi().createDevice(device, context);
    if (gpuSucceeded(made) || device || context) return 2;
    return 0;
}

TEST(FindVulkanApi, WithoutALoaderNothingIsFoundAndNoDeviceIsMade) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(findWithoutALoader()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumeq::gpu
