// executeFrame at three frame sizes and each quality divisor, with the
// Scribble kernels on the Vulkan device found (lavapipe where there is no
// GPU) and on the CPU device, in the same run. Besides the frame time, each
// step is reported as a counter in milliseconds a frame: the three kernels
// (their bands, each ending with a full wait), upload, readback and window
// write, and the engine's overhead (upload + readback + write) as a share of
// the frame. Then the CPU device's frames with "finish" by the kernel text
// compiled as C++ and in vector lanes, in the same run.
#include "bench/scribble/engine/bench_frame.hpp"
#include "gpu/cpu/cpu_api.hpp"
#include "gpu/vulkan/vulkan_api.hpp"
#include "scribble/engine/compute_engine.hpp"
#include "scribble/kernels/cpu_finish_seams.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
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

double ms(FrameTimings::Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Frames of w x h at divisor on device; false, with the benchmark skipped, where there are none.
bool timeFrames(benchmark::State& state, int w, int h, int divisor, int deviceIndex) {
    ComputeEngine* const device = engine(deviceIndex);
    if (!device) {
        state.SkipWithError("no such device");
        return false;
    }
    lumeq::scribble::bench::BenchFrame frame(w, h);
    if (!frame.drawOn(*device, divisor)) {  // makes the buffers for this size outside the timing
        state.SkipWithError("executeFrame refused the frame");
        return false;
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
    return true;
}

void executeFrame(benchmark::State& state) {
    const int divisor = int(state.range(2));
    if (timeFrames(state, int(state.range(0)), int(state.range(1)), divisor, int(state.range(3))))
        state.SetLabel(std::string(kDeviceNames[state.range(3)]) + ", divisor " + std::to_string(divisor));
}

// The CPU device's frame with "finish" by the kernel text (0) or in lanes (1).
void cpuFinishForms(benchmark::State& state) {
    using lumeq::scribble::detail::CpuFinishForm;
    const bool inLanes = state.range(3) != 0;
    lumeq::scribble::detail::useCpuFinishForm(inLanes ? CpuFinishForm::inLanes : CpuFinishForm::kernelText);
    const int divisor = int(state.range(2));
    if (timeFrames(state, int(state.range(0)), int(state.range(1)), divisor, cpuDevice))
        state.SetLabel(std::string("cpu, divisor ") + std::to_string(divisor) +
                       (inLanes ? ", finish in lanes" : ", finish by the kernel text"));
    lumeq::scribble::detail::useCpuFinishForm(CpuFinishForm::inLanes);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{3840, 2160}})
        for (int divisor : {4, 2, 1})
            for (int device : {vulkanDevice, cpuDevice}) b->Args({w, h, divisor, device});
}

// The frame's copies alone (upload, readback, window write) on the CPU
// device, by the host's row layout: tight rows bottom-up (read in place),
// tight rows top-down (as many hosts hand them) and padded rows off float
// alignment; the kernels run but are not counted.
enum Layout { tightLayout = 0, topDownLayout = 1, paddedLayout = 2 };
const char* const kLayoutNames[] = {"tight", "top-down", "padded, unaligned"};

void frameCopies(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const auto layout = Layout(state.range(2));
    ComputeEngine* const device = engine(cpuDevice);
    const int64_t tight = int64_t{w} * 16;
    const int64_t rowBytes = layout == paddedLayout ? tight + 20 : tight;
    const std::vector<float> pixels = lumeq::scribble::bench::BenchFrame::picture(w, h);
    // Room for the rows and for an origin 4 bytes off float4 alignment.
    std::vector<std::byte> sourceBytes(size_t(rowBytes) * size_t(h) + 16), outputBytes(sourceBytes.size());
    const size_t offset = layout == paddedLayout ? 4 : 0;
    for (int y = 0; y < h; ++y) {
        const int64_t row = layout == topDownLayout ? h - 1 - y : y;
        std::memcpy(&sourceBytes[offset + size_t(row * rowBytes)], &pixels[size_t(y) * size_t(w) * 4], size_t(tight));
    }
    const int64_t firstRow = layout == topDownLayout ? int64_t{h - 1} * rowBytes : 0;
    const int32_t stride = int32_t(layout == topDownLayout ? -rowBytes : rowBytes);
    const void* source = &sourceBytes[offset + size_t(firstRow)];
    void* output = &outputBytes[offset + size_t(firstRow)];
    const OfxRectI bounds{0, 0, w, h};
    // Density 0: the fewest strokes, so that a row takes little time.
    const std::array<float, 15> values{0.0f, 0.65f, 0.18f, 0.4f, 1.0f, 1.0f, 0.0f, 0.25f,
                                       1.0f, 1.0f,  1.0f,  1.0f, 0.0f, 0.0f, 0.0f};
    const lumeq::scribble::engine::FrameImages images{{static_cast<const std::byte*>(source), bounds, stride},
                                                      {static_cast<std::byte*>(output), bounds, stride},
                                                      bounds};
    const lumeq::scribble::Settings controls = lumeq::scribble::settingsWithControls(values);
    auto frame = [&] { return device->executeFrame(images, controls, {}, 4); };
    if (!frame()) {
        state.SkipWithError("executeFrame refused the frame");
        return;
    }
    std::array<double, 3> sums{};
    for (auto _ : state) {
        frame();
        const FrameTimings t = device->lastFrameTimings();
        sums[0] += ms(t.upload);
        sums[1] += ms(t.readback);
        sums[2] += ms(t.write);
    }
    const double n = double(state.iterations());
    state.counters["upload_ms"] = sums[0] / n;
    state.counters["readback_ms"] = sums[1] / n;
    state.counters["write_ms"] = sums[2] / n;
    state.counters["copies_ms"] = (sums[0] + sums[1] + sums[2]) / n;
    state.SetLabel(std::string("cpu, ") + kLayoutNames[layout]);
}

BENCHMARK(frameCopies)
    ->ArgsProduct({{1920}, {1080}, {tightLayout, topDownLayout, paddedLayout}})
    ->Args({3840, 2160, tightLayout})
    ->Args({3840, 2160, topDownLayout})
    ->ArgNames({"w", "h", "layout"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(executeFrame)
    ->Apply(sizes)
    ->ArgNames({"w", "h", "divisor", "device"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(cpuFinishForms)
    ->ArgsProduct({{1920}, {1080}, {4}, {0, 1}})
    ->ArgsProduct({{3840}, {2160}, {4}, {0, 1}})
    ->ArgNames({"w", "h", "divisor", "finish"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
