// "trace" on the CPU device at 1920x1080: the kernel text's trace compiled as
// C++ against the strokes walked in SIMD lanes, on one worker and on every
// core, the walk alone (segment() a cheap recorder) and with the stamps.
//
//   form:0  the kernel text's trace        form:1  strokes in lanes
//   stamps:0  segment() only counted       stamps:1  segment() stamps the ink
//   preset:0  "Linhas claras", divisor 4   preset:1  "Rabisco denso", divisor 4
//   workers:1 or every core
//   width: the SIMD width the lanes run at (3 AVX-512, 2 AVX2, 1 SSE4.1)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "gpu/cpu/buffer_bytes.hpp"
#include "gpu/cpu/hlsl_prelude.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/scribble_settings.hpp"
#include "scribble/kernels/trace_seams.hpp"
#include "simd/simd_seams.hpp"
#include "simd/simd_width.hpp"

namespace lumeq::gpu::cpu::hlsl {
namespace {

// The kernel text with its segment() call counted instead of stamped, as
// tests/scribble/trace_lanes_test.cpp records it.
#define segment(first, ...) LUMEQ_SEGMENT_##first, __VA_ARGS__)
#define LUMEQ_SEGMENT_float2 segmentStamp(float2
#define LUMEQ_SEGMENT_p countSegment(p
struct CountingKernels {
#include "scribble/kernels/scribble_kernels.hlsl"

    bool stamps = true;
    uint64_t calls = 0;
    void countSegment(float2 a, float2 b, float strength, float width, Settings s) {
        if (stamps)
            segmentStamp(a, b, strength, width, s);
        else
            calls +=
                (std::bit_cast<uint32_t>(a.x) ^ std::bit_cast<uint32_t>(b.y) ^ std::bit_cast<uint32_t>(strength)) & 1u;
    }
};
#undef segment
#undef LUMEQ_SEGMENT_float2
#undef LUMEQ_SEGMENT_p

constexpr uint32_t kWidth = 1920, kHeight = 1080;

struct Preset {
    float density, length, thickness, curve, style;
};
constexpr Preset kPresets[] = {{0.65f, 0.65f, 0.18f, 0.4f, 1.0f}, {0.85f, 0.8f, 0.3f, 0.85f, 0.0f}};

scribble::Settings settingsFor(const Preset& p) {
    scribble::Settings s{};
    s.w = kWidth;
    s.h = kHeight;
    s.density = p.density;
    s.length = p.length;
    s.thickness = p.thickness;
    s.curve = p.curve;
    s.amount = 1.0f;
    s.style = p.style;
    s.seed = 0.25f;
    s.br = s.bg = s.bb = 1.0f;
    scribble::setRenderScale(s, {});
    return s;
}

// The field "flow" makes of a picture with edges in every direction and
// every tone.
std::vector<float4> flowField() {
    std::vector<float4> picture(size_t{kWidth} * kHeight), out(picture.size());
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const float dx = static_cast<float>(x) - 700.0f, dy = static_cast<float>(y) - 500.0f;
            const float rings = 0.5f + 0.5f * std::sin(std::sqrt(dx * dx + dy * dy) * 0.05f);
            const float v = 0.6f * rings + 0.4f * static_cast<float>(x) / kWidth;
            picture[size_t{y} * kWidth + x] = float4(v, v, v, 1.0f);
        }
    const scribble::Settings s = settingsFor(kPresets[0]);
    CountingKernels k;
    k.inputImage = {picture.data(), static_cast<uint>(picture.size())};
    k.settingsBuffer = {reinterpret_cast<const CountingKernels::Settings*>(&s), 1};
    k.outputImage = {out.data(), static_cast<uint>(out.size())};
    k.dispatchBase = 0;
    std::vector<std::thread> workers;
    const uint32_t n = std::max(1u, std::thread::hardware_concurrency());
    for (uint32_t t = 0; t < n; ++t)
        workers.emplace_back([&, t, k]() mutable {
            for (uint32_t y = t; y < kHeight; y += n)
                for (uint32_t x = 0; x < kWidth; ++x) k.flow(uint3(x, y, 0));
        });
    for (std::thread& w : workers) w.join();
    return out;
}

// That field, made once, in memory of the kind the CPU device gives its
// buffers (the walk's reads depend on its pages).
struct Field {
    gpu::cpu::BufferBytes bytes;
    size_t count = 0;
    const float4* data() const { return reinterpret_cast<const float4*>(bytes.get()); }
    size_t size() const { return count; }
};
const Field& field() {
    static const Field held = [] {
        const std::vector<float4> made = flowField();
        Field f{gpu::cpu::allocateBufferBytes(made.size() * sizeof(float4)), made.size()};
        if (!f.bytes) throw std::bad_alloc();
        std::memcpy(f.bytes.get(), made.data(), made.size() * sizeof(float4));
        return f;
    }();
    return held;
}

uint32_t candidateGroups(const scribble::Settings& s) {
    CountingKernels k;
    CountingKernels::Settings ks;
    std::memcpy(&ks, &s, sizeof ks);
    return (k.strokeCandidateCount(ks) + scribble::kTraceGroupSize - 1) / scribble::kTraceGroupSize;
}

// Runs body(worker) on `workers` threads (the calling one among them).
template <class F>
void onWorkers(int workers, F body) {
    std::vector<std::thread> others;
    for (int w = 1; w < workers; ++w) others.emplace_back(body);
    body();
    for (std::thread& t : others) t.join();
}

void traceFrame(benchmark::State& state) {
    const bool lanes = state.range(0) == 1;
    const bool stamps = state.range(1) == 1;
    const scribble::Settings s = settingsFor(kPresets[state.range(2)]);
    const int workers = static_cast<int>(state.range(3));
    const auto width = static_cast<simd::SimdWidth>(state.range(4));
    if (lanes && !simd::detail::forceSimdWidth(width)) {
        state.SkipWithError("width not available here");
        return;
    }
    const Field& f = field();
    std::vector<uint32_t> ink(f.size());
    const uint32_t divisor = 4;
    const uint32_t groupCount = candidateGroups(s);
    gpu::cpu::KernelBindings b;
    b.shaderResources[0] = {reinterpret_cast<std::byte*>(const_cast<float4*>(f.data())),
                            static_cast<uint32_t>(f.size())};
    b.shaderResources[1] = {reinterpret_cast<std::byte*>(const_cast<scribble::Settings*>(&s)), 1};
    b.unorderedAccess[1] = {reinterpret_cast<std::byte*>(ink.data()), static_cast<uint32_t>(ink.size())};
    const scribble::DispatchRegion region{0, divisor, 0, 0};
    std::memcpy(b.constants.data(), &region, sizeof region);
    std::atomic<uint64_t> counted{0};
    const scribble::detail::SegmentRecorder recorder{&counted, [](void* c, const scribble::LaneSegment& g, float) {
                                                         if (std::bit_cast<uint32_t>(g.strength) & 1u)
                                                             static_cast<std::atomic<uint64_t>*>(c)->fetch_add(
                                                                 1, std::memory_order_relaxed);
                                                     }};
    for (auto _ : state) {
        std::fill(ink.begin(), ink.end(), 0u);
        gpu::cpu::GroupCounter groups(groupCount, 1, 1, 16);
        if (lanes) {
            onWorkers(workers, [&] { scribble::detail::runTrace(b, groups, stamps ? nullptr : &recorder); });
        } else if (stamps) {
            onWorkers(workers, [&] { scribble::detail::runTracePlain(b, groups); });
        } else {
            // The kernel text thread by thread, pieces claimed as the device
            // claims them, its segment() calls only counted.
            onWorkers(workers, [&] {
                CountingKernels k;
                k.inputImage = {f.data(), static_cast<uint>(f.size())};
                k.settingsBuffer = {reinterpret_cast<const CountingKernels::Settings*>(&s), 1};
                AddCombiner combiner;
                k.inkBuffer = {ink.data(), static_cast<uint>(ink.size()), &combiner};
                k.dispatchBase = 0;
                k.qualityDivisor = divisor;
                k.stamps = false;
                uint32_t gx, gy, gz, slice;
                constexpr uint32_t kPiece = scribble::kTraceGroupSize / 16;
                while (groups.claim(gx, gy, gz, slice))
                    for (uint32_t t = 0; t < kPiece; ++t)
                        k.trace(uint3(gx * scribble::kTraceGroupSize + slice * kPiece + t, 0, 0));
                combiner.flush();
                counted.fetch_add(k.calls, std::memory_order_relaxed);
            });
        }
    }
    benchmark::DoNotOptimize(counted.load());
    simd::detail::stopForcingSimdWidth();
}

void traceArguments(benchmark::internal::Benchmark* b) {
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int preset : {0, 1})
        for (int stamps : {0, 1})
            for (int workers : {1, all}) {
                b->Args({0, stamps, preset, workers, 0});
                for (int width : {1, 2, 3}) b->Args({1, stamps, preset, workers, width});
            }
    b->ArgNames({"form", "stamps", "preset", "workers", "width"});
}

BENCHMARK(traceFrame)->Apply(traceArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lumeq::gpu::cpu::hlsl

BENCHMARK_MAIN();
