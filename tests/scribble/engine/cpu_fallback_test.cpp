// The engine over the CPU device: frames too big for the device chosen
// first, and the fallback where that device cannot be made.
#include "gpu/cpu/cpu_api.hpp"
#include "gpu/device_request.hpp"
#include "scribble/engine/compute_engine.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"

#include "tests/support/fake_gpu.hpp"
#include "tests/scribble/engine/frame_call.hpp"
#include "tests/support/engine_image.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace lumeq::gpu::test {
namespace {

using namespace scribble::engine;

using scribble::kScribbleKernelSource;

// A small picture with edges, and the defaults' ink over paper.
struct SmallFrame {
    TestImage source = TestImage::make({0, 0, 48, 32});
    TestImage output = TestImage::make({0, 0, 48, 32});
    FrameCall call;
    // Fills the source with a checkerboard of 8-pixel squares, 6 across and 4 down, then builds
    // the call. Two instances hold equal pictures and controls, so their outputs can be compared
    // directly.
    SmallFrame() {
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 48; ++x) {
                float* p = source.pixel(x, y);
                // Integer division picks the square: (8, 0) gives 1 + 0, odd, so 0.9; (8, 8) gives
                // 1 + 1, even, so 0.1.
                const float l = (x / 8 + y / 8) % 2 ? 0.9f : 0.1f;
                p[0] = p[1] = p[2] = l;
                p[3] = 1.0f;
            }
        // The controls come after this assignment, which replaces the whole call and would discard
        // any set earlier.
        call = FrameCall::between(source, output);
        call.controls = scribble::settingsWithControls(
            {0.65f, 0.65f, 0.18f, 0.4f, 1.0f, 1.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f});
    }
};

// Draws one picture twice, directly on the CPU device and through an engine whose first device is
// too small, and expects equal pixels.
TEST(CpuDevice, AFrameBeyondTheFirstDevicesLimitsRendersOnTheCpuDevice) {
    SmallFrame direct;
    ComputeEngine onCpu(kScribbleKernelSource, cpu::cpuApi(), ComputeEngine::Timer::none);
    ASSERT_TRUE(direct.call.run(onCpu));

    FakeGpuApi small;
    small.settings.limits = {1024, 4096};  // 64 pixels per buffer
    // The choice holds no fallback for a device that cannot be made; the CPU device is passed
    // separately, as the one for frames the first cannot hold.
    ComputeEngine engine(kScribbleKernelSource, DeviceChoice{&small, nullptr}, &cpu::cpuApi(),
                         ComputeEngine::Timer::none);
    SmallFrame big;
    ASSERT_TRUE(big.call.run(engine));
    EXPECT_EQ(big.output.packed(), direct.output.packed());
    // No part of the frame may have started on the small device before the switch.
    EXPECT_EQ(small.log.count("dispatch"), 0);
    // Without this check, two outputs that were both left undrawn would pass the comparison above.
    EXPECT_NE(big.output.packed(), big.source.packed());  // ink was drawn
}

TEST(CpuDevice, AFrameNoDeviceCanHoldFailsNamingTheLimit) {
    FakeGpuApi small, smallToo;
    small.settings.limits = {1024, 4096};
    // Larger than the first device but still short of the frame; the differing limits show which
    // device the message names.
    smallToo.settings.limits = {2048, 8192};
    ComputeEngine engine(kScribbleKernelSource, DeviceChoice{&small, nullptr}, &smallToo, ComputeEngine::Timer::none);
    SmallFrame big;
    try {
        big.call.run(engine);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // 48 x 32 pixels of four 4-byte floats: 1536 x 16 = 24576 bytes.
        EXPECT_NE(std::string(e.what()).find("a frame of 48x32 pixels needs 24576 bytes per image buffer"),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("the Fake device allows 2048 per buffer and 8192 in all"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(big.output.packed(), TestImage::make({0, 0, 48, 32}).packed());  // untouched

    // The CPU device's own limit: the largest frame's image buffer passes 32 bits.
    ComputeEngine onCpu(kScribbleKernelSource, cpu::cpuApi(), ComputeEngine::Timer::none);
    try {
        FrameCall::untouchable(16384, 16383, 8, 8).run(onCpu);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("the CPU device allows 4294967295 per buffer"), std::string::npos)
            << e.what();
    }
}

// Here the fallback sits inside the choice and the device for oversized frames is null, so only
// the failed device creation can lead to the CPU device.
TEST(CpuDevice, AnEngineWhoseFirstDeviceCannotBeMadeRendersOnTheFallback) {
    FakeGpuApi missing;
    missing.settings.failStep = "device";
    ComputeEngine engine(kScribbleKernelSource, DeviceChoice{&missing, &cpu::cpuApi()}, nullptr,
                         ComputeEngine::Timer::none);
    EXPECT_EQ(&engine.deviceApi(), &cpu::cpuApi());
    SmallFrame frame;
    EXPECT_TRUE(frame.call.run(engine));

    // Without a fallback the failure is the caller's.
    EXPECT_THROW(
        ComputeEngine(kScribbleKernelSource, DeviceChoice{&missing, nullptr}, nullptr, ComputeEngine::Timer::none),
        std::runtime_error);
}

}  // namespace
}  // namespace lumeq::gpu::test
