// The kernels' segment visits only part of each capsule's box; the ink must
// be that of the whole box, pixel for pixel, as the reference computes it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "gpu/cpu/hlsl_prelude.hpp"
#include "tests/scribble/scribble_reference.hpp"

namespace lumeq::gpu::cpu::hlsl {
namespace {

// The kernel text compiled as the CPU device compiles it.
struct KernelText {
#include "scribble/kernels/scribble_kernels.hlsl"
};

struct Frame {
    uint32_t w, h;
};

struct Stamp {
    const char* name;
    float ax, ay, bx, by, strength, width;
};

// The kernels' ink and the reference's for the same stamps.
void expectSameInk(const Frame& f, const std::vector<Stamp>& stamps, scribble::RenderScale scale = {}) {
    std::vector<uint32_t> kernelInk(size_t{f.w} * f.h, 0);
    scribble::reference::Ink referenceInk(kernelInk.size(), 0);
    KernelText k;
    k.inkBuffer = RWStructuredBuffer<uint>{kernelInk.data(), static_cast<uint>(kernelInk.size())};
    KernelText::Settings ks{};
    ks.w = f.w;
    ks.h = f.h;
    ks.scaleX = scale.x;
    ks.scaleY = scale.y;
    scribble::Settings rs{};
    rs.w = f.w;
    rs.h = f.h;
    scribble::setRenderScale(rs, scale);
    for (const Stamp& s : stamps) {
        k.segment(float2(s.ax, s.ay), float2(s.bx, s.by), s.strength, s.width, ks);
        scribble::reference::segment(referenceInk, rs, {s.ax, s.ay}, {s.bx, s.by}, s.strength, s.width);
    }
    size_t differing = 0;
    for (size_t i = 0; i < kernelInk.size(); ++i) {
        if (kernelInk[i] != referenceInk[i] && differing++ < 5) {
            ADD_FAILURE() << "pixel (" << i % f.w << ", " << i / f.w << "): kernel " << kernelInk[i] << ", reference "
                          << referenceInk[i];
        }
    }
    EXPECT_EQ(differing, 0u);
}

TEST(SegmentPixels, ChosenStampsInkAsTheWholeBox) {
    // Directions at and around the rows and columns (where one pair of the
    // rectangle's sides stops bounding), degenerate and faint stamps, stamps
    // over the image's edges.
    const std::vector<Stamp> stamps = {
        {"horizontal", 10.25f, 20.5f, 15.25f, 20.5f, 0.2f, 0.5f},
        {"vertical", 30.5f, 10.0f, 30.5f, 15.0f, 0.2f, 0.5f},
        {"diagonal", 40.0f, 40.0f, 43.5f, 43.5f, 0.25f, 1.0f},
        {"just steeper than the column bound", 50.0f, 10.0f, 50.04f, 15.0f, 0.25f, 1.0f},
        {"just flatter than the row bound", 10.0f, 50.0f, 15.0f, 50.04f, 0.25f, 1.0f},
        {"exactly at the bound", 60.0f, 60.0f, 60.05f, 65.0f, 0.25f, 0.22f},
        {"a point", 70.3f, 20.7f, 70.3f, 20.7f, 0.26f, 1.8f},
        {"thick and long", 20.0f, 80.0f, 60.0f, 95.0f, 0.26f, 6.0f},
        {"over the left and top edges", -0.5f, -0.5f, 3.0f, 2.0f, 0.26f, 2.0f},
        {"over the right and bottom edges", 126.0f, 126.0f, 128.0f, 127.9f, 0.26f, 2.0f},
        {"just strong enough for one unit", 90.0f, 90.0f, 95.0f, 92.0f, 1.0f / 4096.0f, 1.0f},
        {"just too faint", 90.0f, 100.0f, 95.0f, 102.0f, 0.99f / 4096.0f, 1.0f},
        {"too strong (held to one)", 100.0f, 30.0f, 104.0f, 33.0f, 3.0f, 1.0f},
    };
    for (const Stamp& s : stamps) {
        SCOPED_TRACE(s.name);
        expectSameInk({128, 128}, {s});
    }
}

TEST(SegmentPixels, RandomStampsInkAsTheWholeBox) {
    struct Case {
        const char* name;
        Frame frame;
        float origin;  // where the stamps lie: far from 0, the coordinates' rounding is coarser
        float maxStep;
        float maxWidth;
        float maxStrength = 0.26f;
        scribble::RenderScale scale{};
    };
    const Case cases[] = {
        {"1080p-sized steps", {160, 160}, 0.0f, 6.0f, 2.0f},
        {"4K-sized steps and widths", {160, 160}, 0.0f, 12.0f, 4.0f},
        {"near the largest side", {16384, 48}, 16200.0f, 80.0f, 8.0f},
        // A proxy's stamps: thin, faint, rounded to the nearest unit.
        {"a proxy's", {160, 160}, 0.0f, 2.0f, 0.3f, 0.02f, {0.25f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<Stamp> stamps;
        const float span = static_cast<float>(c.frame.w) - c.origin;
        for (int i = 0; i < 4000; ++i) {
            const float ax = c.origin + unit(random) * span;
            const float ay = unit(random) * static_cast<float>(c.frame.h);
            const float angle = unit(random) * 6.2831853f;
            const float step = unit(random) * c.maxStep;
            stamps.push_back({"random", ax, ay, ax + step * std::cos(angle), ay + step * std::sin(angle),
                              unit(random) * c.maxStrength, 0.22f + unit(random) * c.maxWidth});
        }
        expectSameInk(c.frame, stamps, c.scale);
    }
}

// A proxy's stamps are weighted by stampInk, so it must be the ink a stamp
// lays: the sum over pixels, averaged over start points and directions, for
// widths below, at and above the point where the soft edge stops reaching the
// line's middle (0.8 pixels), and for the ends alone (length 0).
TEST(SegmentPixels, StampInkIsTheInkAStampLaysOverThePlane) {
    struct Case {
        float len, width;
    };
    const Case cases[] = {{0.0f, 0.05f}, {0.0f, 1.0f}, {0.0f, 5.0f}, {0.6f, 0.1f}, {1.25f, 0.22f},
                          {2.5f, 0.5f},  {2.5f, 0.8f}, {5.0f, 1.5f}, {1.0f, 3.0f}, {20.0f, 0.3f}};
    KernelText k;
    for (const Case& c : cases) {
        std::vector<uint32_t> ink(64 * 64);
        k.inkBuffer = RWStructuredBuffer<uint>{ink.data(), static_cast<uint>(ink.size())};
        KernelText::Settings ks{};
        ks.w = ks.h = 64;
        ks.scaleX = ks.scaleY = 1.0f;
        // Start points evenly over one pixel, each with another direction.
        constexpr int kSide = 24, kPlacements = kSide * kSide;
        for (int i = 0; i < kPlacements; ++i) {
            const float ax = 22.0f + (static_cast<float>(i % kSide) + 0.5f) / kSide;
            const float ay = 22.0f + (static_cast<float>(i / kSide) + 0.5f) / kSide;
            const float angle = static_cast<float>((i * 37) % kPlacements) * 6.2831853f / kPlacements;
            k.segment(float2(ax, ay), float2(ax + c.len * std::cos(angle), ay + c.len * std::sin(angle)), 1.0f, c.width,
                      ks);
        }
        double total = 0.0;
        for (uint32_t v : ink) total += v;
        const double laid = total / 4096.0 / kPlacements;
        EXPECT_NEAR(laid, k.stampInk(c.len, c.width), 0.01 * laid) << "length " << c.len << ", width " << c.width;
    }
}

}  // namespace
}  // namespace lumeq::gpu::cpu::hlsl
