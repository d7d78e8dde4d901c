// The Scribble bundle's use of the graphics device, seen from host processes
// of their own (scribble_device_child): when the device is made, that it is
// made once, and what a host without a usable driver, or without a Vulkan
// loader at all, gets: a picture from the CPU device, or with Vulkan asked
// for, a failed render and an untouched output.
#include <gtest/gtest.h>

#include "tests/support/child_process.hpp"

namespace lumeq::test {
namespace {

void expectChildPasses(const char* mode) {
    // Generous: a loaded two-core machine compiles the kernels slowly.
    const lumeq::test::ChildResult r =
        lumeq::test::runChild(LUMEQ_DEVICE_CHILD, {mode, LUMEQ_SCRIBBLE_BUNDLE}, std::chrono::seconds(240));
    ASSERT_TRUE(r.started) << mode;
    ASSERT_TRUE(r.finished) << mode << ": hung\n" << r.output;
    EXPECT_FALSE(r.signalled) << mode << ": killed by signal " << r.signal << "\n" << r.output;
    EXPECT_EQ(r.exitCode, 0) << mode << "\n" << r.output;
}

TEST(ScribbleDevice, MadeOnceAtTheFirstRenderWithUsableImages) { expectChildPasses("first-frames"); }

TEST(ScribbleDevice, WithoutADriverTheCpuDeviceRenders) { expectChildPasses("no-device"); }

TEST(ScribbleDevice, WithoutADriverEveryRenderOnVulkanFailsAndLeavesTheOutput) {
    expectChildPasses("no-device-vulkan");
}

TEST(ScribbleDevice, WithoutAVulkanLoaderTheBundleLoadsDescribesAndRendersOnTheCpu) { expectChildPasses("no-loader"); }

}  // namespace
}  // namespace lumeq::test
