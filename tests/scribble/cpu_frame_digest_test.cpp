// One small frame on the CPU device, the same bits on every system: the
// Linux build and the Win64 build (under Wine) check the same digest. Runs
// where the tests' device is the CPU device.
#include <gtest/gtest.h>

#include <cstdint>

#include "gpu/cpu/cpu_api.hpp"
#include "tests/scribble/byte_digest.hpp"
#include "tests/scribble/engine_frame.hpp"
#include "tests/scribble/kernel_fixtures.hpp"

namespace lumeq::scribble::test {
namespace {

TEST(CpuFrameDigest, ASmallFrameIsTheSameOnEverySystem) {
    if (&testEngine().deviceApi() != &gpu::cpu::cpuApi()) GTEST_SKIP() << "not on the CPU device";
    // The full quality walks the field by atan2, cos and sin; the tone by pow; the coverage by exp.
    constexpr uint32_t w = 96, h = 64;
    // Made by arithmetic alone: the C library's cos would give each system its own picture.
    const reference::Image source = greyImage(w, h, [](float x, float y) {
        const float dx = x - 41.0f, dy = y - 37.0f;
        const float d2 = dx * dx + dy * dy;
        const float checks = (int(x) / 12 + int(y) / 12) % 2 ? 0.15f : 0.0f;
        return 0.1f + 0.7f * d2 / (d2 + 400.0f) + checks;
    });
    const FrameReadback frame = renderFrame(source, w, h, Values{}, 1);
    const uint64_t d = byteDigest(frame.output, frame.ink);
    EXPECT_EQ(d, 0x2f4aca6b3adcee07ull) << std::hex << "0x" << d;
}

}  // namespace
}  // namespace lumeq::scribble::test
