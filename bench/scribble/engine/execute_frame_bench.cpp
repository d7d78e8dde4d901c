// executeFrame at three frame sizes and each quality divisor, with the
// Scribble kernels on the Vulkan device found (lavapipe where there is no
// GPU) and on the CPU device, in the same run. Besides the frame time, each
// step is reported as a counter in milliseconds a frame: the three kernels
// (their bands, each ending with a full wait), upload, readback and window
// write, and the engine's overhead (upload + readback + write) as a share of
// the frame.
#include "bench/scribble/engine/bench_frame.hpp"
#include "gpu/cpu/cpu_api.hpp"
#include "gpu/vulkan/vulkan_api.hpp"
#include "scribble/engine/compute_engine.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

using lumeq::gpu::ComputeEngine;
using lumeq::gpu::FrameTimings;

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

double ms(FrameTimings::Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void executeFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const int divisor = int(state.range(2));
    ComputeEngine* const device = engine(int(state.range(3)));
    if (!device) {
        state.SkipWithError("no such device");
        return;
    }
    lumeq::scribble::bench::BenchFrame frame(w, h);
    if (!frame.drawOn(*device, divisor)) {  // makes the buffers for this size outside the timing
        state.SkipWithError("executeFrame refused the frame");
        return;
    }

    std::array<double, 8> sums{};
    for (auto _ : state) {
        frame.drawOn(*device, divisor);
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
