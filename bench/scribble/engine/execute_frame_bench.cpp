// executeFrame at three frame sizes and each quality divisor, with the
// Scribble kernels on the Vulkan device found (lavapipe where there is no
// GPU) and on the CPU device, in the same run. Besides the frame time, each
// step is reported as a counter in milliseconds a frame: the three kernels
// (their bands, each ending with a full wait), upload, readback and window
// write, and the engine's overhead (upload + readback + write) as a share of
// the frame.
#include "scribble/engine/compute_engine.hpp"
#include "gpu/cpu/cpu_api.hpp"
#include "gpu/vulkan/vulkan_api.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using lumeq::scribble::engine::ComputeEngine;
using lumeq::scribble::engine::FrameTimings;

enum Device { vulkanDevice = 0, cpuDevice = 1 };
const char* const kDeviceNames[] = {"vulkan", "cpu"};

// One engine per device for the whole run; null when the device is missing.
ComputeEngine* engine(int device) {
    static ComputeEngine* const engines[2] = {
        []() -> ComputeEngine* {
            lumeq::gpu::GpuApi* api = lumeq::gpu::findVulkanApi(lumeq::gpu::VulkanDeviceKinds::anyDevice);
            return api ? new ComputeEngine(lumeq::scribble::kScribbleKernelSource, *api) : nullptr;
        }(),
        new ComputeEngine(lumeq::scribble::kScribbleKernelSource, lumeq::gpu::cpu::cpuApi()),
    };
    return engines[device];
}

// A picture with edges in every direction and tones from dark to light.
std::vector<float> picture(int w, int h) {
    std::vector<float> pixels(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = float(x) / float(h), v = float(y) / float(h);
            const float rings = 0.5f + 0.5f * std::sin(40.0f * std::hypot(u - 0.6f, v - 0.45f));
            const float waves = 0.5f + 0.5f * std::sin(13.0f * u + 7.0f * std::sin(5.0f * v));
            float* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = 0.6f * rings + 0.4f * waves;
            p[1] = 0.3f * rings + 0.7f * waves;
            p[2] = waves;
            p[3] = 1.0f;
        }
    return pixels;
}

double ms(FrameTimings::Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void executeFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const int divisor = int(state.range(2));
    ComputeEngine* const device = engine(int(state.range(3)));
    if (!device) {
        state.SkipWithError("no such device");
        return;
    }
    const std::vector<float> source = picture(w, h);
    std::vector<float> output(source.size());
    const OfxRectI bounds{0, 0, w, h};
    // The defaults of the effect's controls.
    const std::array<float, 15> values{0.65f, 0.65f, 0.18f, 0.4f, 1.0f, 1.0f, 0.0f, 0.25f,
                                       1.0f,  1.0f,  1.0f,  1.0f, 0.0f, 0.0f, 0.0f};
    const lumeq::scribble::engine::FrameImages images{
        {reinterpret_cast<const std::byte*>(source.data()), bounds, static_cast<int32_t>(w * lumeq::kPixelBytes)},
        {reinterpret_cast<std::byte*>(output.data()), bounds, static_cast<int32_t>(w * lumeq::kPixelBytes)},
        bounds};
    const lumeq::scribble::Settings controls = lumeq::scribble::settingsWithControls(values);
    auto frame = [&] { return device->executeFrame(images, controls, {}, divisor); };
    if (!frame()) {  // makes the buffers for this size outside the timing
        state.SkipWithError("executeFrame refused the frame");
        return;
    }

    std::array<double, 8> sums{};
    for (auto _ : state) {
        frame();
        const FrameTimings t = device->lastFrameTimings();
        const double parts[8] = {ms(t.kernels[0]), ms(t.kernels[1]), ms(t.kernels[2]), ms(t.upload),
                                 ms(t.readback),   ms(t.write),      ms(t.buffers),    0.0};
        for (int i = 0; i < 7; ++i) sums[size_t(i)] += parts[i];
    }
    const double n = double(state.iterations());
    const char* names[] = {"flow_ms", "trace_ms", "finish_ms", "upload_ms", "readback_ms", "write_ms", "buffers_ms"};
    double total = 0.0;
    for (int i = 0; i < 7; ++i) {
        state.counters[names[i]] = sums[size_t(i)] / n;
        total += sums[size_t(i)] / n;
    }
    state.counters["overhead_pct"] = 100.0 * (sums[3] + sums[4] + sums[5]) / n / total;
    state.SetLabel(std::string(kDeviceNames[state.range(3)]) + ", divisor " + std::to_string(divisor));
}

void sizes(benchmark::internal::Benchmark* b) {
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{3840, 2160}})
        for (int divisor : {4, 2, 1})
            for (int device : {vulkanDevice, cpuDevice}) b->Args({w, h, divisor, device});
}

BENCHMARK(executeFrame)
    ->Apply(sizes)
    ->ArgNames({"w", "h", "divisor", "device"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
