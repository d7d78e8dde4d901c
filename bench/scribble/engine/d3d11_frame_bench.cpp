// Windows: executeFrame with the real Scribble kernels on the Direct3D 11
// hardware device and on the CPU device, one row of each beside the other in
// the same run, at each quality divisor. Google Benchmark has no Windows
// build here, so this program times frames itself: after one untimed frame
// that makes the buffers, the median of several frames' wall-clock times,
// and its ratio to the CPU device's.
//
//   lumeq_d3d11_bench [WIDTH HEIGHT [FRAMES]]     (default 640 360 3: cheap enough for CI)
#include "bench/scribble/engine/bench_frame.hpp"
#include "gpu/cpu/cpu_api.hpp"
#include "gpu/d3d11/d3d11_api.hpp"
#include "scribble/engine/compute_engine.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

namespace {

using lumeq::scribble::engine::ComputeEngine;

// Median milliseconds a frame; negative when the frame is refused.
double medianFrameMs(ComputeEngine& engine, int w, int h, int divisor, int frames) {
    lumeq::scribble::bench::BenchFrame frame(w, h);
    if (!frame.drawOn(engine, divisor)) return -1.0;  // makes the buffers for this size, untimed
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        frame.drawOn(engine, divisor);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int w = argc > 2 ? std::atoi(argv[1]) : 640;
    const int h = argc > 2 ? std::atoi(argv[2]) : 360;
    const int frames = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    try {
        ComputeEngine onD3D11(lumeq::scribble::kScribbleKernelSource, lumeq::gpu::d3d11::d3d11Api());
        ComputeEngine onCpu(lumeq::scribble::kScribbleKernelSource, lumeq::gpu::cpu::cpuApi());
        std::printf("%-8s %-11s %7s %12s %10s\n", "device", "frame", "divisor", "ms a frame", "vs cpu");
        for (int divisor : {4, 2, 1}) {
            const double cpu = medianFrameMs(onCpu, w, h, divisor, frames);
            const double d3d11 = medianFrameMs(onD3D11, w, h, divisor, frames);
            std::printf("%-8s %5dx%-5d %7d %12.1f %10.2f\n", "d3d11", w, h, divisor, d3d11, d3d11 / cpu);
            std::printf("%-8s %5dx%-5d %7d %12.1f %10.2f\n", "cpu", w, h, divisor, cpu, 1.0);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumeq_d3d11_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
