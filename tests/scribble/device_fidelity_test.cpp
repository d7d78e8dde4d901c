// The same frame on the CPU device and on the platform's GPU device (Vulkan
// on Linux, Direct3D 11 on Windows): stroke positions differ where the
// devices' sines and arc tangents differ in the last bits (Direct3D 11's DXBC
// has a polynomial atan2, off by about 1.2e-5), so the drawings are compared
// by coverage statistics within fixed tolerances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "gpu/cpu/cpu_api.hpp"
#include "scribble/engine/compute_engine.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "tests/scribble/engine_frame.hpp"
#include "tests/scribble/kernel_fixtures.hpp"
#ifdef _WIN32
#include "gpu/d3d11/d3d11_api.hpp"
#else
#include "gpu/vulkan/vulkan_api.hpp"
#endif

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

// The platform's GPU device, or null where it cannot be made.
gpu::GpuApi* platformGpu() {
#ifdef _WIN32
    gpu::GpuApi& api = gpu::d3d11::d3d11Api();
    gpu::GpuRef<gpu::GpuDevice> device;
    gpu::GpuRef<gpu::GpuContext> context;
    return gpu::gpuSucceeded(api.createDevice(device, context)) ? &api : nullptr;
#else
    return gpu::findVulkanApi(gpu::VulkanDeviceKinds::anyDevice);
#endif
}

TEST(DeviceFidelity, TheCpuDeviceDrawsAsTheGpuDoesByCoverage) {
    gpu::GpuApi* gpuApi = platformGpu();
    if (!gpuApi) GTEST_SKIP() << "no GPU device";
    gpu::ComputeEngine onGpu(kScribbleKernelSource, *gpuApi);
    gpu::ComputeEngine onCpu(kScribbleKernelSource, gpu::cpu::cpuApi());
    const reference::Image source = ringsImage(kWidth, kHeight);
    // The defaults ink nearly every pixel; sparse thin strokes leave most
    // paper bare, where a stroke moved elsewhere shows.
    Values sparse;
    sparse.density = 0.05f;
    sparse.length = 0.4f;
    sparse.thickness = 0.1f;
    const struct {
        const char* name;
        Values values;
    } drawings[] = {{"defaults", Values{}}, {"sparse", sparse}};
    for (const auto& drawing : drawings) {
        for (int32_t divisor : {1, 2, 4}) {
            SCOPED_TRACE(std::string(drawing.name) + ", quality divisor " + std::to_string(divisor));
            const FrameReadback a = renderFrame(onGpu, source, kWidth, kHeight, drawing.values, divisor);
            const FrameReadback b = renderFrame(onCpu, source, kWidth, kHeight, drawing.values, divisor);
            const std::vector<double> ca = coverage(a.ink), cb = coverage(b.ink);
            const double r = correlation(blurred(ca), blurred(cb));
            // The figures, for the record.
            std::printf(
                "%s vs CPU device, %s, divisor %d: mean coverage %.4f vs %.4f, inked share %.4f vs %.4f, "
                "blurred-coverage correlation %.4f\n",
                gpuApi->deviceStepName(), drawing.name, int(divisor), mean(ca), mean(cb), inkedShare(a.ink),
                inkedShare(b.ink), r);
            EXPECT_NEAR(mean(cb), mean(ca), 0.03 * mean(ca));
            EXPECT_NEAR(inkedShare(b.ink), inkedShare(a.ink), 0.03);
            EXPECT_GT(r, 0.9);
        }
    }
}

}  // namespace
}  // namespace lumeq::scribble::testing
