// The CPU device has no watchdog, so a large frame's "trace" runs in fewer,
// larger bands than a GPU's. The ink is an integer sum over the candidates,
// whatever the banding: the CPU device's bands, a GPU's and larger still
// must give the same ink, bit for bit.
#include <gtest/gtest.h>

#include <cstdint>

#include "gpu/cpu/cpu_api.hpp"
#include "scribble/engine/band_plan.hpp"
#include "scribble/engine/compute_engine.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/stroke_candidates.hpp"
#include "tests/scribble/engine_frame.hpp"
#include "tests/scribble/kernel_fixtures.hpp"
#include "tests/scribble/kernel_runner.hpp"

namespace lumeq::scribble::test {
namespace {

Values withDensity(float density, float thickness = Values{}.thickness) {
    Values v;
    v.density = density;
    v.thickness = thickness;
    return v;
}

TEST(CpuTraceBands, TheCpuDevicesBandsGiveTheInkOfAGpusBands) {
    struct Case {
        const char* name;
        uint32_t w, h;
        Values values;
        int32_t divisor;
    };
    const Case cases[] = {
        {"default", 192, 108, Values{}, 2},
        {"densest, thickest", 160, 90, withDensity(1.0f, 1.0f), 4},
        {"thin, two rows", 512, 2, Values{}, 4},
        {"thin, one column", 1, 384, Values{}, 1},
        // Large enough that the two plans differ: 2 bands with a watchdog, 1 without.
        {"twice 1080p's pixels", 2880, 1440, withDensity(0.0f), 4},
    };
    engine::ComputeEngine engine(kScribbleKernelSource, gpu::cpu::cpuApi());
    ASSERT_FALSE(engine.deviceLimits().watchdog);
    KernelRunner runner(gpu::cpu::cpuApi());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameReadback frame = renderFrame(engine, ringsImage(c.w, c.h), c.w, c.h, c.values, c.divisor);
        const Settings s = makeSettings(c.w, c.h, c.values);
        const uint32_t n = strokeCandidateCount(s);
        const auto bandOf = [&](bool watchdog) {
            return engine::planKernelBands(engine::Kernel::trace, s, watchdog).bandSize;
        };
        const uint32_t divisor = static_cast<uint32_t>(c.divisor);
        const reference::Ink gpuBands = runner.trace(frame.field, s, divisor, 0, n, bandOf(true));
        EXPECT_EQ(frame.ink, gpuBands);
        EXPECT_EQ(runner.trace(frame.field, s, divisor, 0, n, bandOf(false)), gpuBands);
        EXPECT_EQ(runner.trace(frame.field, s, divisor, 0, n, 4 * bandOf(false)), gpuBands);
    }
}

}  // namespace
}  // namespace lumeq::scribble::test
