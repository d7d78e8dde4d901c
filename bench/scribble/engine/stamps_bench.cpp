// "trace"'s stamps on the CPU device: the kernel text's segment() (today's:
// a locked add a pixel through the worker's combiner) against the tiles at
// each vector width, on the real segment stream of a 1920x1080 frame
// ("Linhas claras", the default, and "Rabisco denso"; divisor 4).
//
// stampStream: the stream alone on the calling thread (one core): ms to
// stamp every segment of the frame, in bands of about a dispatch's segments.
// cpuFrame: whole frames through the engine on the CPU device (all its
// workers; run under taskset -c N for one core), with the trace's and the
// frame's ms.
#include "gpu/cpu/cpu_api.hpp"
#include "gpu/cpu/hlsl_prelude.hpp"
#include "scribble/engine/compute_engine.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/stamp_seams.hpp"
#include "scribble/kernels/tiled_stamps.hpp"
#include "simd/simd_seams.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace lumeq::gpu::cpu::hlsl {
namespace {

using scribble::engine::ComputeEngine;
using scribble::engine::FrameTimings;

struct Segment {
    float2 a, b;
    float strength, width;
};

// The kernel text with its segment() calls captured instead of stamped (the
// same two-argument-forms route the device's build uses).
struct Captured {};
struct StreamKernels {
#define segment(a, b, strength, width, s) segment(a, b, strength, width, s, Captured())
#include "scribble/kernels/scribble_kernels.hlsl"
#undef segment
    std::vector<Segment>* stream = nullptr;
    void segment(float2 a, float2 b, float strength, float width, Settings, Captured) {
        stream->push_back({a, b, strength, width});
    }
};

constexpr uint32_t kW = 1920, kH = 1080, kDivisor = 4;
// "Linhas claras" (the defaults) and "Rabisco denso".
const std::array<float, 15> kPresets[2] = {
    {0.65f, 0.65f, 0.18f, 0.4f, 1.0f, 1.0f, 0.0f, 0.25f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {0.85f, 0.8f, 0.3f, 0.85f, 1.0f, 0.0f, 0.0f, 0.25f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}};
const char* const kPresetNames[2] = {"Linhas claras", "Rabisco denso"};

// A picture with edges in every direction and tones from dark to light.
std::vector<float4> picture(uint32_t w, uint32_t h) {
    std::vector<float4> pixels(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float u = float(x) / float(h), v = float(y) / float(h);
            const float rings = 0.5f + 0.5f * std::sin(40.0f * std::hypot(u - 0.6f, v - 0.45f));
            const float waves = 0.5f + 0.5f * std::sin(13.0f * u + 7.0f * std::sin(5.0f * v));
            pixels[size_t{y} * w + x] = {0.6f * rings + 0.4f * waves, 0.3f * rings + 0.7f * waves, waves, 1.0f};
        }
    return pixels;
}

StreamKernels::Settings settingsOf(int preset) {
    StreamKernels::Settings s{};
    s.w = kW;
    s.h = kH;
    std::memcpy(&s.density, kPresets[preset].data(), sizeof(float) * 15);
    s.scaleX = s.scaleY = 1.0f;
    s.frameW = float(kW);
    s.frameH = float(kH);
    return s;
}

// The frame's segments, in the order one thread walks them.
const std::vector<Segment>& streamOf(int preset) {
    static std::unique_ptr<std::vector<Segment>> streams[2];
    if (streams[preset]) return *streams[preset];
    streams[preset] = std::make_unique<std::vector<Segment>>();
    const std::vector<float4> source = picture(kW, kH);
    std::vector<float4> field(source.size());
    const StreamKernels::Settings s = settingsOf(preset);
    StreamKernels k{};
    k.dispatchBase = 0;
    k.settingsBuffer = {&s, 1};
    k.inputImage = {source.data(), uint(source.size())};
    k.outputImage = {field.data(), uint(field.size())};
    k.qualityDivisor = kDivisor;
    for (uint y = 0; y < kH; ++y)
        for (uint x = 0; x < kW; ++x) k.flow(uint3(x, y, 0));
    k.inputImage = {field.data(), uint(field.size())};
    k.stream = streams[preset].get();
    const uint candidates = k.strokeCandidateCount(s);
    for (uint id = 0; id < candidates; ++id) k.trace(uint3(id, 0, 0));
    return *streams[preset];
}

// About one dispatch's segments (2048 candidates).
constexpr size_t kBandSegments = 130000;

// way 0: the kernel text's segment(); 1 + width: the tiles at that width.
void stampStream(benchmark::State& state) {
    const int preset = int(state.range(0)), way = int(state.range(1));
    const simd::SimdWidth width = simd::SimdWidth(way > 0 ? way - 1 : 0);
    if (way > 0 && int(width) > int(simd::supportedSimdWidth())) {
        state.SkipWithError("width not available");
        return;
    }
    const std::vector<Segment>& stream = streamOf(preset);
    const StreamKernels::Settings s = settingsOf(preset);
    std::vector<uint> ink(size_t{kW} * kH);
    StreamKernels k;
    k.inkBuffer = {ink.data(), uint(ink.size())};
    auto combiner = std::make_unique<AddCombiner>();
    scribble::stamps::TiledStamps tiles;
    for (auto _ : state) {
        if (way == 0) {
            k.inkBuffer.combiner = combiner.get();
            for (const Segment& g : stream) k.segment(g.a, g.b, g.strength, g.width, s, nullptr);
            combiner->flush();
        } else {
            for (size_t band = 0; band < stream.size(); band += kBandSegments) {
                tiles.begin(kW, kH, 1, width);
                scribble::stamps::SegmentBins* bins = tiles.claimBins();
                const size_t end = std::min(stream.size(), band + kBandSegments);
                for (size_t i = band; i < end; ++i) {
                    const Segment& g = stream[i];
                    bins->addSegment(g.a.x, g.a.y, g.b.x, g.b.y, g.strength, g.width, kW, kH, 0.0f,
                                     StreamKernels::kInkUnit);
                }
                tiles.stampTiles(ink.data(), ink.size(), StreamKernels::kInkUnit);
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["segments"] = double(stream.size());
    state.SetLabel(std::string(kPresetNames[preset]) + ", " +
                   (way == 0 ? "kernel text" : std::string("tiles, ") + simd::simdWidthName(width)));
}

double ms(FrameTimings::Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void cpuFrame(benchmark::State& state) {
    const int preset = int(state.range(0)), way = int(state.range(1));
    const simd::SimdWidth width = simd::SimdWidth(way > 0 ? way - 1 : 0);
    if (way > 0 && !simd::detail::forceSimdWidth(width)) {
        state.SkipWithError("width not available");
        return;
    }
    scribble::detail::stampWithTheKernelText(way == 0);
    static ComputeEngine engine(scribble::kScribbleKernelSource, cpuApi());
    const std::vector<float4> source = picture(kW, kH);
    std::vector<float4> output(source.size());
    const OfxRectI bounds{0, 0, int(kW), int(kH)};
    const int32_t rowBytes = static_cast<int32_t>(kW * kPixelBytes);
    const scribble::engine::FrameImages images{{reinterpret_cast<const std::byte*>(source.data()), bounds, rowBytes},
                                               {reinterpret_cast<std::byte*>(output.data()), bounds, rowBytes},
                                               bounds};
    const scribble::Settings controls = scribble::settingsWithControls(kPresets[preset]);
    auto frame = [&] { return engine.executeFrame(images, controls, {}, int(kDivisor)); };
    if (!frame()) state.SkipWithError("executeFrame refused the frame");
    double trace = 0.0;
    for (auto _ : state) {
        frame();
        trace += ms(engine.lastFrameTimings().kernels[1]);
    }
    state.counters["trace_ms"] = trace / double(state.iterations());
    scribble::detail::stampWithTheKernelText(false);
    simd::detail::stopForcingSimdWidth();
    state.SetLabel(std::string(kPresetNames[preset]) + ", " +
                   (way == 0 ? "kernel text" : std::string("tiles, ") + simd::simdWidthName(width)));
}

void presetsAndWays(benchmark::internal::Benchmark* b) {
    for (int preset : {0, 1})
        for (int way = 0; way <= 4; ++way) b->Args({preset, way});
}

BENCHMARK(stampStream)->Apply(presetsAndWays)->ArgNames({"preset", "way"})->Unit(benchmark::kMillisecond);
BENCHMARK(cpuFrame)->Apply(presetsAndWays)->ArgNames({"preset", "way"})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lumeq::gpu::cpu::hlsl

BENCHMARK_MAIN();
