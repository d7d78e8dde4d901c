// The CPU device's tiled stamps against the kernel text compiled as C++: the
// same ink, bit for bit, at every vector width, for random segments around
// the tiles' edges and the largest sides, and for whole frames on the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "gpu/cpu/cpu_api.hpp"
#include "gpu/cpu/hlsl_prelude.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/stamp_seams.hpp"
#include "scribble/kernels/tiled_stamps.hpp"
#include "tests/pixelsort/simd_widths.hpp"
#include "tests/scribble/engine_frame.hpp"
#include "tests/scribble/kernel_fixtures.hpp"

namespace lumeq::gpu::cpu::hlsl {
namespace {

// The kernel text compiled as the CPU device compiles it.
struct KernelText {
#include "scribble/kernels/scribble_kernels.hlsl"
};

struct Segment {
    float ax, ay, bx, by, strength, width;
};

// Segments around the tiles' edges (and the image's), of every length and
// width the kernels draw and some they never do, with faint, too faint,
// saturating and non-number strengths and positions.
std::vector<Segment> segmentsAroundTileEdges(uint32_t w, uint32_t h, int count, uint32_t seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto nearEdge = [&](uint32_t side) {
        const uint32_t edges = side / scribble::stamps::kTileSide + 1;
        const float edge = static_cast<float>(std::uniform_int_distribution<uint32_t>(0, edges)(rng) *
                                              static_cast<uint32_t>(scribble::stamps::kTileSide));
        return std::min(edge, static_cast<float>(side)) + uniform(-6.0f, 6.0f);
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<Segment> out;
    for (int i = 0; i < count; ++i) {
        Segment s;
        s.ax = nearEdge(w);
        s.ay = nearEdge(h);
        const float length = i % 7 == 0 ? 0.0f : uniform(0.0f, 14.0f), angle = uniform(0.0f, 6.2831853f);
        s.bx = s.ax + length * std::cos(angle);
        s.by = s.ay + length * std::sin(angle);
        const int widthKind = i % 11;
        s.width = widthKind == 0 ? 0.22f : widthKind == 1 ? uniform(8.0f, 40.0f) : uniform(0.22f, 3.5f);
        const float strengths[] = {0.99f / 4096.0f, 1.0f / 4096.0f, 0.5f / 4096.0f, 3.0f, inf, nan};
        s.strength = i % 13 == 0 ? strengths[(i / 13) % 6] : uniform(0.0f, 0.4f);
        if (i % 97 == 5) s.ax = nan;
        if (i % 97 == 6) s.by = inf;
        if (i % 97 == 7) s.bx = -inf;
        out.push_back(s);
    }
    return out;
}

// Short segments on and around the columns and rows of every width's blocks
// of lanes (multiples of 4 and 8 from a tile's edge), of widths from none to
// a few blocks, so that boxes just fit or just exceed a block; and segments
// at the limits of the boxes evaluated whole: widths below 0 and about 64,
// long segments from far outside whose boxes the image clips small, ends
// beyond 32,768 pixels, unbounded strength.
std::vector<Segment> segmentsAcrossTheBlocks(uint32_t w, uint32_t h, int count, uint32_t seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto onGrid = [&](uint32_t side) {
        const uint32_t steps = side / 4 + 1;
        const float at = static_cast<float>(std::uniform_int_distribution<uint32_t>(0, steps)(rng) * 4u);
        const float offsets[] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
        return std::min(at, static_cast<float>(side)) + offsets[std::uniform_int_distribution<int>(0, 4)(rng)] +
               (rng() % 2 ? uniform(-0.05f, 0.05f) : 0.0f);
    };
    std::vector<Segment> out;
    for (int i = 0; i < count; ++i) {
        Segment s;
        s.ax = onGrid(w);
        s.ay = onGrid(h);
        const float length = i % 5 == 0 ? 0.0f : uniform(0.0f, 4.0f), angle = uniform(0.0f, 6.2831853f);
        s.bx = s.ax + length * std::cos(angle);
        s.by = s.ay + length * std::sin(angle);
        s.width = uniform(0.0f, 9.0f);
        s.strength = uniform(0.0f, 0.4f);
        switch (i % 23) {
            case 0: s.width = uniform(-4.0f, 0.0f); break;
            case 1: s.width = uniform(60.0f, 70.0f); break;
            case 2: s.width = 64.0f; break;
            case 3: s.width = 0.0f; break;
            case 4:  // from far outside, across the image
                s.ax = -uniform(100.0f, 100000.0f);
                s.ay = uniform(-50.0f, static_cast<float>(h) + 50.0f);
                break;
            case 5:
                s.ay = static_cast<float>(h) + uniform(32768.0f, 1e6f);
                s.by = uniform(0.0f, static_cast<float>(h));
                break;
            case 6: s.strength = std::numeric_limits<float>::infinity(); break;
            case 7: s.strength = 3.0f; break;
            default: break;
        }
        out.push_back(s);
    }
    return out;
}

class TiledStampsAtEveryWidth : public pixelsort::test::AtEverySimdWidth {};

TEST_P(TiledStampsAtEveryWidth, RandomSegmentsAroundTileEdgesInkAsTheKernelText) {
    struct Frame {
        uint32_t w, h;
        bool proxy;  // rounds its stamps
        // A worker that files nothing (-1: none), so that a tile's chunks
        // skip its bins: first, between the others or last.
        int idleBins = -1;
    };
    const Frame frames[] = {{200, 130, false}, {200, 130, true}, {16384, 6, false},    {5, 16384, true},
                            {1, 300, false},   {300, 1, false},  {64, 64, false},      {65, 129, true},
                            {1, 1, false},     {3, 2, true},     {16384, 3, true},     {70, 16384, false},
                            {131, 67, false},  {131, 67, true},  {200, 130, false, 0}, {131, 67, true, 1},
                            {3, 2, false, 2}};
    constexpr unsigned kWorkers = 3;
    scribble::stamps::TiledStamps tiles;
    for (const Frame& f : frames) {
        SCOPED_TRACE(testing::Message() << f.w << " x " << f.h << (f.proxy ? ", a proxy" : "") << ", bins "
                                        << f.idleBins << " idle");
        std::vector<Segment> segments = segmentsAroundTileEdges(f.w, f.h, 3000, f.w * 31 + f.h);
        const std::vector<Segment> acrossBlocks = segmentsAcrossTheBlocks(f.w, f.h, 3000, f.w * 37 + f.h);
        segments.insert(segments.end(), acrossBlocks.begin(), acrossBlocks.end());
        const size_t n = size_t{f.w} * f.h;
        std::vector<uint32_t> textInk(n, 0), tiledInk(n, 0);
        KernelText k;
        k.inkBuffer = RWStructuredBuffer<uint>{textInk.data(), static_cast<uint>(n)};
        KernelText::Settings s{};
        s.w = f.w;
        s.h = f.h;
        s.scaleX = f.proxy ? 0.5f : 1.0f;
        s.scaleY = 1.0f;
        // Two dispatches on the same tiles, half the segments each: the bins
        // of the first must not draw again in the second.
        for (size_t half = 0; half < 2; ++half) {
            ASSERT_TRUE(tiles.begin(f.w, f.h, kWorkers, GetParam()));
            scribble::stamps::SegmentBins* bins[kWorkers];
            for (auto*& b : bins) ASSERT_NE(b = tiles.claimBins(), nullptr);
            for (size_t i = half * segments.size() / 2; i < (half + 1) * segments.size() / 2; ++i) {
                const Segment& g = segments[i];
                k.segment(float2(g.ax, g.ay), float2(g.bx, g.by), g.strength, g.width, s);
                scribble::stamps::StampRecord r;
                if (scribble::stamps::makeStampRecord(g.ax, g.ay, g.bx, g.by, g.strength, g.width, f.w, f.h,
                                                      f.proxy ? 0.5f : 0.0f, KernelText::kInkUnit, r)) {
                    const size_t to = f.idleBins < 0 ? i % kWorkers : (size_t(f.idleBins) + 1 + i % 2) % kWorkers;
                    ASSERT_TRUE(bins[to]->add(r));
                }
            }
            tiles.stampTiles(tiledInk.data(), n, KernelText::kInkUnit);
        }
        size_t differing = 0, inked = 0;
        for (size_t i = 0; i < n; ++i) {
            inked += textInk[i] != 0;
            if (tiledInk[i] != textInk[i] && differing++ < 5)
                ADD_FAILURE() << "pixel (" << i % f.w << ", " << i / f.w << "): tiled " << tiledInk[i]
                              << ", kernel text " << textInk[i];
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(inked, 0u);
    }
}

LUMEQ_AT_EVERY_SIMD_WIDTH(TiledStampsAtEveryWidth);

// A record's box against the text's own expressions for it, for ends and
// widths at every limit the box's rounding, conversions and clamps meet: not
// numbers, infinities, past int's range and float's whole numbers, signed
// zeros, the image's edges and just past them, on images up to the largest
// side (and none).
TEST(StampRecord, BoxAtTheLimitsIsTheKernelTexts) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const uint32_t sides[] = {0, 1, 64, 1920, 16384};
    const float widths[] = {0.0f, -0.0f, -1.6f, -1.7f, -40.0f, 0.22f, 3.0f, 1e9f, -1e9f, nan, inf, -inf};
    std::vector<float> ends = {nan,        -nan,       inf,           -inf,           3.4e38f,       -3.4e38f,
                               1e30f,      -1e30f,     2147483648.0f, -2147483648.0f, 2147483520.0f, -2147483520.0f,
                               8388608.0f, 8388607.5f, -8388607.5f,   16777216.0f,    0.0f,          -0.0f,
                               1e-30f,     -1e-30f,    0.4f,          -0.4f,          -0.8f,         -1.0f,
                               -1.2f,      0.8f,       1.0f};
    for (const uint32_t side : sides)
        for (const float past : {-1.0f, -0.8f, -0.5f, 0.0f, 0.2f, 0.8f, 1.0f, 1.5f})
            ends.push_back(static_cast<float>(side) + past);
    for (const uint32_t side : sides) {
        SCOPED_TRACE(testing::Message() << "side " << side);
        for (const float width : widths)
            for (const float p : ends)
                for (const float q : ends) {
                    // The text's segment() up to its box, as the x of one
                    // segment and the y of another.
                    const float2 a(p, 10.0f), b(q, 10.5f);
                    const float radius = 0.5f * width + 0.8f;
                    const int2 lo = max((int2)floor(min(a, b) - radius), int2(0, 0));
                    const int2 hi = min((int2)ceil(max(a, b) + radius), int2((int)side - 1, (int)1920 - 1));
                    scribble::stamps::StampRecord rx, ry;
                    const bool inX = scribble::stamps::makeStampRecord(p, 10.0f, q, 10.5f, 0.2f, width, side, 1920,
                                                                       0.0f, KernelText::kInkUnit, rx);
                    const bool inY = scribble::stamps::makeStampRecord(10.0f, p, 10.5f, q, 0.2f, width, 1920, side,
                                                                       0.0f, KernelText::kInkUnit, ry);
                    const bool in = lo.x <= hi.x && lo.y <= hi.y;
                    const bool same = inX == in && inY == in &&
                                      (!in || (rx.loX == lo.x && rx.hiX == hi.x && rx.loY == lo.y && rx.hiY == hi.y &&
                                               ry.loY == lo.x && ry.hiY == hi.x && ry.loX == lo.y && ry.hiX == hi.y));
                    if (!same) {
                        ADD_FAILURE() << "ends " << p << ", " << q << ", width " << width << ": box " << rx.loX << ".."
                                      << rx.hiX << " (" << inX << "), the text's " << lo.x << ".." << hi.x << " (" << in
                                      << ")";
                        return;
                    }
                }
    }
}

}  // namespace
}  // namespace lumeq::gpu::cpu::hlsl

namespace lumeq::scribble::test {
namespace {

class TiledTraceAtEveryWidth : public pixelsort::test::AtEverySimdWidth {
protected:
    void TearDown() override {
        detail::stampWithTheKernelText(false);
        AtEverySimdWidth::TearDown();
    }
};

TEST_P(TiledTraceAtEveryWidth, FramesOnTheCpuDeviceKeepTheKernelTextsInk) {
    const Values caneta = presetValues("Caneta");
    const Values linhasClaras = presetValues("Linhas claras");
    const Values rabiscoDenso = presetValues("Rabisco denso");
    const Values thickest = strokeValues(1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    struct Case {
        const char* name;
        uint32_t w, h;
        Values values;
        int32_t divisor;
        RenderScale scale;
    };
    const Case cases[] = {
        {"Caneta, Original", 160, 90, caneta, 1, {}},
        {"Linhas claras, Equilibrado", 160, 90, linhasClaras, 2, {}},
        {"Rabisco denso, Leve", 160, 90, rabiscoDenso, 4, {}},
        {"Rabisco denso, portrait, Original", 97, 203, rabiscoDenso, 1, {}},
        {"every control at its most", 150, 100, thickest, 2, {}},
        {"a proxy at a half and a quarter", 130, 70, rabiscoDenso, 1, {0.5f, 0.25f}},
        {"a proxy at a half", 200, 120, caneta, 4, {0.5f, 0.5f}},
        {"thin, one column", 1, 300, caneta, 1, {}},
        {"thin, one row", 300, 1, rabiscoDenso, 2, {}},
        {"thin, two rows", 2048, 2, caneta, 4, {}},
        {"tiny", 5, 3, rabiscoDenso, 1, {}},
        {"one pixel", 1, 1, caneta, 2, {}},
        {"just past a tile", 65, 65, rabiscoDenso, 4, {}},
    };
    scribble::engine::ComputeEngine engine(kScribbleKernelSource, gpu::cpu::cpuApi());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const reference::Image source = ringsImage(c.w, c.h);
        detail::stampWithTheKernelText(true);
        const FrameReadback text = renderFrame(engine, source, c.w, c.h, c.values, c.divisor, c.scale);
        detail::stampWithTheKernelText(false);
        const FrameReadback tiled = renderFrame(engine, source, c.w, c.h, c.values, c.divisor, c.scale);
        expectSameFrame(tiled, "tiled", text, "kernel text", c.w);
    }
}

LUMEQ_AT_EVERY_SIMD_WIDTH(TiledTraceAtEveryWidth);

}  // namespace
}  // namespace lumeq::scribble::test
