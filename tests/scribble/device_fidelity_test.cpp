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
#include "tests/scribble/coverage_measures.hpp"
#include "tests/scribble/engine_frame.hpp"
#include "tests/scribble/kernel_fixtures.hpp"
#ifdef _WIN32
#include "gpu/d3d11/d3d11_api.hpp"
#else
#include "gpu/vulkan/vulkan_api.hpp"
#endif

namespace lumeq::scribble::test {
namespace {

constexpr uint32_t kWidth = 256, kHeight = 192;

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
    engine::ComputeEngine onGpu(kScribbleKernelSource, *gpuApi);
    engine::ComputeEngine onCpu(kScribbleKernelSource, gpu::cpu::cpuApi());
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
    // The full frame, and a proxy whose scale differs between the axes.
    for (const auto& drawing : drawings) {
        for (const RenderScale scale : {RenderScale{}, RenderScale{0.5f, 0.25f}}) {
            for (int32_t divisor : {1, 2, 4}) {
                const std::string what = std::string(drawing.name) + ", render scale " + std::to_string(scale.x) +
                                         " x " + std::to_string(scale.y) + ", quality divisor " +
                                         std::to_string(divisor);
                SCOPED_TRACE(what);
                const FrameReadback a = renderFrame(onGpu, source, kWidth, kHeight, drawing.values, divisor, scale);
                const FrameReadback b = renderFrame(onCpu, source, kWidth, kHeight, drawing.values, divisor, scale);
                const std::vector<double> ca = coverage(a.ink), cb = coverage(b.ink);
                const double r = correlation(blurred(ca, kWidth, kHeight), blurred(cb, kWidth, kHeight));
                // The figures, for the record.
                std::printf(
                    "%s vs CPU device, %s: mean coverage %.4f vs %.4f, inked share %.4f vs %.4f, "
                    "blurred-coverage correlation %.4f\n",
                    gpuApi->deviceStepName(), what.c_str(), mean(ca), mean(cb), inkedShare(a.ink), inkedShare(b.ink),
                    r);
                EXPECT_NEAR(mean(cb), mean(ca), 0.03 * mean(ca));
                EXPECT_NEAR(inkedShare(b.ink), inkedShare(a.ink), 0.03);
                EXPECT_GT(r, 0.9);
            }
        }
    }
}

}  // namespace
}  // namespace lumeq::scribble::test
