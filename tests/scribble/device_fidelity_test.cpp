// The same frame on the CPU device and on the Vulkan device: stroke positions
// differ where the two devices' sines differ in the last bits, so the
// drawings are compared by coverage statistics within fixed tolerances.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "scribble/engine/compute_engine.hpp"
#include "gpu/cpu/cpu_api.hpp"
#include "gpu/vulkan/vulkan_api.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "tests/scribble/engine_frame.hpp"
#include "tests/scribble/kernel_fixtures.hpp"

namespace lumeq::scribble::testing {
namespace {

constexpr uint32_t kWidth = 256, kHeight = 192;

// Coverage of each pixel, 1 - e^(-ink), as "finish" makes it.
std::vector<double> coverage(const reference::Ink& ink) {
    std::vector<double> c(ink.size());
    for (size_t i = 0; i < ink.size(); ++i) c[i] = 1.0 - std::exp(-double(ink[i]) / 4096.0);
    return c;
}

// Mean over boxes of 9 x 9 pixels, where stroke positions no longer matter.
std::vector<double> blurred(const std::vector<double>& c) {
    constexpr int r = 4;
    std::vector<double> out(c.size());
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            double sum = 0.0;
            int n = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u < 0 || v < 0 || u >= int(kWidth) || v >= int(kHeight)) continue;
                    sum += c[size_t(v) * kWidth + size_t(u)];
                    ++n;
                }
            out[size_t(y) * kWidth + size_t(x)] = sum / n;
        }
    return out;
}

double mean(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x;
    return s / double(v.size());
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const double ma = mean(a), mb = mean(b);
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

double inkedShare(const reference::Ink& ink) {
    size_t n = 0;
    for (uint32_t v : ink) n += v != 0;
    return double(n) / double(ink.size());
}

TEST(DeviceFidelity, TheCpuDeviceDrawsAsVulkanDoesByCoverage) {
    gpu::GpuApi* vulkan = gpu::findVulkanApi(gpu::VulkanDeviceKinds::anyDevice);
    if (!vulkan) GTEST_SKIP() << "no Vulkan device";
    gpu::ComputeEngine onVulkan(kScribbleKernelSource, *vulkan);
    gpu::ComputeEngine onCpu(kScribbleKernelSource, gpu::cpu::cpuApi());
    const reference::Image source = ringsImage(kWidth, kHeight);
    for (int32_t divisor : {1, 2, 4}) {
        SCOPED_TRACE("quality divisor " + std::to_string(divisor));
        const FrameReadback a = renderFrame(onVulkan, source, kWidth, kHeight, Values{}, divisor);
        const FrameReadback b = renderFrame(onCpu, source, kWidth, kHeight, Values{}, divisor);
        const std::vector<double> ca = coverage(a.ink), cb = coverage(b.ink);
        EXPECT_NEAR(mean(cb), mean(ca), 0.03 * mean(ca));
        EXPECT_NEAR(inkedShare(b.ink), inkedShare(a.ink), 0.03);
        EXPECT_GT(correlation(blurred(ca), blurred(cb)), 0.9);
    }
}

}  // namespace
}  // namespace lumeq::scribble::testing
