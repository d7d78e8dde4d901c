// The CPU device's "trace" walks strokes side by side in SIMD lanes; every
// stroke must make the segment() calls the kernel text's trace makes, the same
// arguments bit for bit and in the same order, and the ink must be the same,
// at every vector width this processor runs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gpu/cpu/hlsl_prelude.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/trace_seams.hpp"
#include "simd/simd_seams.hpp"
#include "simd/simd_width.hpp"
#include "tests/scribble/kernel_fixtures.hpp"

namespace lumeq::gpu::cpu::hlsl {
namespace {

// The segment seam of the kernel text: its definition becomes segmentStamp
// and trace's call of it recordSegment, by the first token of the first
// argument ("float2" in the definition, "p" in the call). A text whose call
// or definition reads otherwise fails to compile here.
#define segment(first, ...) LUMEQ_SEGMENT_##first, __VA_ARGS__)
#define LUMEQ_SEGMENT_float2 segmentStamp(float2
#define LUMEQ_SEGMENT_p recordSegment(p

struct Call {
    uint32_t ax, ay, bx, by, strength, width;  // the float arguments' bits
    bool operator==(const Call&) const = default;
};
using Strokes = std::map<uint32_t, std::vector<Call>>;

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// The kernel text compiled as the CPU device compiles it, each segment()
// call recorded under the stroke being traced and then stamped.
struct RecordingKernels {
#include "scribble/kernels/scribble_kernels.hlsl"

    Strokes* strokes = nullptr;
    uint32_t stroke = 0;
    void recordSegment(float2 a, float2 b, float strength, float width, Settings s) {
        (*strokes)[stroke].push_back({bits(a.x), bits(a.y), bits(b.x), bits(b.y), bits(strength), bits(width)});
        segmentStamp(a, b, strength, width, s);
    }
};

#undef segment
#undef LUMEQ_SEGMENT_float2
#undef LUMEQ_SEGMENT_p

using scribble::test::Image;
using scribble::test::presetValues;
using scribble::test::strokeValues;
using scribble::test::Values;

// The field "flow" makes of a picture, by the kernel text.
Image flowField(const Image& picture, const scribble::Settings& settings) {
    Image field(picture.size());
    RecordingKernels k;
    static_assert(sizeof(RecordingKernels::Settings) == sizeof settings);
    k.inputImage = {reinterpret_cast<const float4*>(picture.data()), static_cast<uint>(picture.size())};
    k.settingsBuffer = {reinterpret_cast<const RecordingKernels::Settings*>(&settings), 1};
    k.outputImage = {reinterpret_cast<float4*>(field.data()), static_cast<uint>(field.size())};
    k.dispatchBase = 0;
    for (uint32_t y = 0; y < settings.h; ++y)
        for (uint32_t x = 0; x < settings.w; ++x) k.flow(uint3(x, y, 0));
    return field;
}

struct Traced {
    Strokes strokes;
    std::vector<uint32_t> ink;
    bool inLanes = true;  // false: the device ran the plain form and recorded nothing
};

uint32_t groupsOf(const scribble::Settings& s) {
    RecordingKernels k;
    RecordingKernels::Settings ks;
    std::memcpy(&ks, &s, sizeof ks);
    return (k.strokeCandidateCount(ks) + scribble::kTraceGroupSize - 1) / scribble::kTraceGroupSize;
}

// The kernel text's trace, thread by thread over whole groups.
Traced tracePlain(const Image& field, const scribble::Settings& s, uint32_t divisor) {
    Traced out;
    out.ink.assign(field.size(), 0);
    RecordingKernels k;
    k.inputImage = {reinterpret_cast<const float4*>(field.data()), static_cast<uint>(field.size())};
    k.settingsBuffer = {reinterpret_cast<const RecordingKernels::Settings*>(&s), 1};
    k.inkBuffer = {out.ink.data(), static_cast<uint>(out.ink.size())};
    k.dispatchBase = 0;
    k.qualityDivisor = divisor;
    k.strokes = &out.strokes;
    const uint32_t threads = groupsOf(s) * scribble::kTraceGroupSize;
    for (uint32_t id = 0; id < threads; ++id) {
        k.stroke = id;
        k.trace(uint3(id, 0, 0));
    }
    return out;
}

KernelBindings bindingsFor(const Image& field, const scribble::Settings& s, uint32_t divisor,
                           std::vector<uint32_t>& ink) {
    KernelBindings b;
    b.shaderResources[0] = {reinterpret_cast<std::byte*>(const_cast<scribble::test::Float4*>(field.data())),
                            static_cast<uint32_t>(field.size())};
    b.shaderResources[1] = {reinterpret_cast<std::byte*>(const_cast<scribble::Settings*>(&s)), 1};
    b.unorderedAccess[1] = {reinterpret_cast<std::byte*>(ink.data()), static_cast<uint32_t>(ink.size())};
    const scribble::DispatchRegion region{0, divisor, 0, 0};
    std::memcpy(b.constants.data(), &region, sizeof region);
    return b;
}

// What the CPU device runs for "trace": the segments recorded on one worker,
// and the ink stamped by two workers sharing the dispatch.
Traced traceOnDevice(const Image& field, const scribble::Settings& s, uint32_t divisor) {
    Traced out;
    std::vector<uint32_t> unused(field.size(), 0);
    {
        const KernelBindings b = bindingsFor(field, s, divisor, unused);
        GroupCounter groups(groupsOf(s), 1, 1, 16);
        const scribble::detail::SegmentRecorder recorder{
            &out.strokes, [](void* context, const scribble::LaneSegment& g, float width) {
                (*static_cast<Strokes*>(context))[g.stroke].push_back(
                    {bits(g.ax), bits(g.ay), bits(g.bx), bits(g.by), bits(g.strength), bits(width)});
            }};
        out.inLanes = scribble::detail::runTrace(b, groups, &recorder);
    }
    out.ink.assign(field.size(), 0);
    const KernelBindings b = bindingsFor(field, s, divisor, out.ink);
    GroupCounter groups(groupsOf(s), 1, 1, 16);
    std::thread other([&] { scribble::detail::runTrace(b, groups); });
    scribble::detail::runTrace(b, groups);
    other.join();
    return out;
}

std::string describe(const Call& c) {
    auto f = [](uint32_t v) { return std::to_string(std::bit_cast<float>(v)); };
    return "a (" + f(c.ax) + ", " + f(c.ay) + ") b (" + f(c.bx) + ", " + f(c.by) + ") strength " + f(c.strength) +
           " width " + f(c.width);
}

void expectSameSegments(const Traced& plain, const Traced& lanes);

// Stroke for stroke, call for call (where the lanes ran), then the whole ink.
void expectSameTrace(const Traced& plain, const Traced& lanes) {
    if (lanes.inLanes) expectSameSegments(plain, lanes);
    size_t differing = 0;
    for (size_t i = 0; i < plain.ink.size(); ++i) differing += plain.ink[i] != lanes.ink[i];
    EXPECT_EQ(differing, 0u) << "ink values that differ";
}

void expectSameSegments(const Traced& plain, const Traced& lanes) {
    EXPECT_EQ(lanes.strokes.size(), plain.strokes.size()) << "strokes that made segments";
    int reported = 0;
    for (const auto& [id, calls] : plain.strokes) {
        const auto found = lanes.strokes.find(id);
        if (found == lanes.strokes.end()) {
            if (reported++ < 5) ADD_FAILURE() << "stroke " << id << ": no segments from the lanes";
            continue;
        }
        const std::vector<Call>& got = found->second;
        if (got == calls) continue;
        if (reported++ >= 5) continue;
        size_t at = 0;
        while (at < calls.size() && at < got.size() && calls[at] == got[at]) ++at;
        ADD_FAILURE() << "stroke " << id << ": " << calls.size() << " calls, lanes " << got.size()
                      << "; first difference at call " << at << ": kernel "
                      << (at < calls.size() ? describe(calls[at]) : "none") << ", lanes "
                      << (at < got.size() ? describe(got[at]) : "none");
    }
}

struct Frame {
    const char* name;
    uint32_t w, h;
    Values values;
    uint32_t divisor;
    scribble::RenderScale scale;
    int picture;  // 0 rings, 1 noise, 2 premultiplied, 3 flat, 4 NaN pixels
    bool drawsNothing = false;  // every stroke leaves the frame at its first step
};

Image pictureFor(int picture, uint32_t w, uint32_t h) {
    switch (picture) {
        case 0: return scribble::test::ringsImage(w, h);
        case 1: return scribble::test::noiseImage(w, h, 7);
        case 2: return scribble::test::premultipliedImage(w, h);
        case 3: return scribble::test::greyImage(w, h, [](float, float) { return 0.4f; });
        default: {
            Image image = scribble::test::ringsImage(w, h);
            const float nan = std::numeric_limits<float>::quiet_NaN();
            for (size_t i = 0; i < image.size(); i += 3) image[i] = {nan, 0.5f, nan, 1.0f};
            return image;
        }
    }
}

class TraceLanes : public ::testing::Test {
protected:
    void TearDown() override { simd::detail::stopForcingSimdWidth(); }

    // The frame traced by the kernel text once, then by the device at each width.
    static void expectAtEveryWidth(const Image& field, const scribble::Settings& s, uint32_t divisor,
                                   bool drawsNothing = false) {
        const Traced plain = tracePlain(field, s, divisor);
        EXPECT_EQ(plain.strokes.empty(), drawsNothing) << "strokes that made segments: " << plain.strokes.size();
        for (simd::SimdWidth width : simd::kAllSimdWidths) {
            if (!simd::detail::forceSimdWidth(width)) continue;
            SCOPED_TRACE(simd::simdWidthName(width));
            expectSameTrace(plain, traceOnDevice(field, s, divisor));
        }
        simd::detail::stopForcingSimdWidth();
    }
};

TEST_F(TraceLanes, EveryStrokeMakesTheKernelTextsSegments) {
    // Most frames seed few strokes, to keep the test cheap; the densest
    // preset keeps its density.
    const auto fewer = [](Values v) {
        v.density = 0.05f;
        return v;
    };
    const Values caneta = fewer(Values{});
    const Values linhasClaras = fewer(presetValues("Linhas claras"));
    const Values rabiscoDenso = presetValues("Rabisco denso");
    Values straight = strokeValues(0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    straight.seed = 3.5f;
    Values moving = caneta;
    moving.motion = 2.6f;
    // Past the float functions' small-argument reduction: the exact remainder.
    Values farMotion = caneta;
    farMotion.motion = 3.0e8f;
    Values sparse = strokeValues(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    const Frame frames[] = {
        {"rings, Caneta, divisor 4", 96, 64, caneta, 4, {}, 0},
        {"rings, Caneta, divisor 2", 96, 64, caneta, 2, {}, 0},
        {"rings, Caneta, divisor 1 (atan2, cos, sin)", 96, 64, caneta, 1, {}, 0},
        {"noise, Linhas claras (light style), divisor 1", 80, 60, linhasClaras, 1, {}, 1},
        {"noise, Linhas claras, divisor 4", 80, 60, linhasClaras, 4, {}, 1},
        {"rings, Rabisco denso, divisor 4", 64, 48, rabiscoDenso, 4, {}, 0},
        {"noise, Rabisco denso, divisor 1", 48, 40, rabiscoDenso, 1, {}, 1},
        {"premultiplied, long straight strokes, divisor 2", 100, 70, straight, 2, {}, 2},
        {"rings, motion, divisor 1", 64, 64, moving, 1, {}, 0},
        {"rings, motion far out, divisor 1", 64, 64, farMotion, 1, {}, 0},
        {"rings, motion far out, divisor 4", 64, 64, farMotion, 4, {}, 0},
        {"noise, sparse and short, light, divisor 2", 72, 40, sparse, 2, {}, 1},
        {"flat picture (an empty field), divisor 1", 48, 32, caneta, 1, {}, 3},
        {"flat picture, divisor 4", 48, 32, caneta, 4, {}, 3},
        {"NaN pixels, divisor 1", 64, 48, caneta, 1, {}, 4},
        {"NaN pixels, divisor 2", 64, 48, caneta, 2, {}, 4},
        {"proxy at half scale, divisor 1", 60, 40, caneta, 1, {0.5f, 0.5f}, 0},
        {"proxy at half by quarter scale, divisor 4", 60, 30, caneta, 4, {0.5f, 0.25f}, 1},
        {"a column, 1 x 40", 1, 40, caneta, 4, {}, 1, true},
        {"a row, 40 x 1", 40, 1, caneta, 1, {}, 1},
        {"two columns, 2 x 37", 2, 37, caneta, 2, {}, 0},
        {"two rows, 37 x 2", 37, 2, caneta, 1, {}, 0},
        {"tiny, 3 x 3", 3, 3, caneta, 1, {}, 1},
        {"one pixel", 1, 1, caneta, 4, {}, 0, true},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        const scribble::Settings s = scribble::test::makeSettings(f.w, f.h, f.values, f.scale);
        expectAtEveryWidth(flowField(pictureFor(f.picture, f.w, f.h), s), s, f.divisor, f.drawsNothing);
    }
}

// A field no "flow" makes: not-a-number and infinite directions, tones
// outside 0 to 1, zero vectors among strong ones.
TEST_F(TraceLanes, FieldsOfAnyValuesWalkAlike) {
    const uint32_t w = 64, h = 48;
    Image field = scribble::test::noiseImage(w, h, 11);
    Values values;
    values.density = 0.05f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < field.size(); ++i) {
        scribble::test::Float4& v = field[i];
        v = {2.0f * v.x - 1.0f, 2.0f * v.y - 1.0f, 1.5f * v.z, 1.6f * v.w - 0.3f};
        switch (i % 17) {
            case 0: v.x = nan; break;
            case 3: v.y = inf; break;
            case 5: v.x = v.y = 0.0f; break;
            case 8: v.x = -0.0f, v.y = -0.0f; break;
            case 11: v.x = -inf, v.y = inf; break;
            case 13: v.w = nan; break;
            default: break;
        }
    }
    for (uint32_t divisor : {1u, 2u, 4u}) {
        SCOPED_TRACE("divisor " + std::to_string(divisor));
        for (float style : {0.0f, 1.0f}) {
            values.style = style;
            const scribble::Settings s = scribble::test::makeSettings(w, h, values);
            expectAtEveryWidth(field, s, divisor);
        }
    }
}

}  // namespace
}  // namespace lumeq::gpu::cpu::hlsl
