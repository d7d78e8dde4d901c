// "flow"'s tensor sums and output for a vector of pixels along a row, and
// the luminance of a source row's pixels, lane by lane the operations of the
// kernel text (and of flow_by_tables.cpp's
// scalar form), so each lane keeps their bits. Compiled once per width (see
// cmake/SimdSources.cmake); only plain records and constants come from other
// headers here (see simd/vectors.hpp).
#include "scribble/kernels/flow_pixels.hpp"
#include "simd/vector_math.hpp"
#include "simd/vectors.hpp"

namespace lumeq::scribble::LUMEQ_SIMD_TARGET {

namespace {

using namespace lumeq::simd::LUMEQ_SIMD_TARGET;

// The prelude's smoothstep(lo, hi, v).
LUMEQ_SIMD_INLINE Floats smoothstepLanes(float lo, float hi, Floats v) {
    const Floats t = clampToUnit((v - lo) / (hi - lo));
    return t * t * (3.0f - 2.0f * t);
}

LUMEQ_SIMD_INLINE Floats at(const float* row, int32_t column) { return load<Floats>(row + column); }

LUMEQ_SIMD_INLINE void pixels(const FlowPixelRun& run, uint32_t x) {
    const int32_t* columns = run.columnTaps + size_t{x} * kFlowEntries;
    Floats jxx = splat<Floats>(0.0f);
    Floats jxy = splat<Floats>(0.0f);
    Floats jyy = splat<Floats>(0.0f);
    for (int dy = 0; dy < 3; ++dy) {
        const float* across = run.rows[dy * 3 + kFlowTapAt];
        const float* above = run.rows[dy * 3 + kFlowTapLess];
        const float* below = run.rows[dy * 3 + kFlowTapMore];
        for (int dx = 0; dx < 3; ++dx) {
            const int32_t* c = columns + dx * 3;
            const Floats gx = at(across, c[kFlowTapMore]) - at(across, c[kFlowTapLess]);
            const Floats gy = at(below, c[kFlowTapAt]) - at(above, c[kFlowTapAt]);
            const float weight = (dx == 1 ? 2.0f : 1.0f) * (dy == 1 ? 2.0f : 1.0f);
            jxx += gx * gx * weight;
            jxy += gx * gy * weight;
            jyy += gy * gy * weight;
        }
    }
    const Floats vx = jyy - jxx;
    const Floats vy = -2.0f * jxy;
    const Floats m = sqrtLanes(vx * vx + vy * vy);
    const Floats energy = jxx + jyy;
    const Floats anisotropy = clampToUnit(m / (energy + 1e-5f)) * smoothstepLanes(0.0001f, 0.01f, energy);
    // The prelude's max(m, 1e-7f): m where m > 1e-7f, else 1e-7f (m is a number).
    const Floats floor = m > splat<Floats>(1e-7f) ? m : splat<Floats>(1e-7f);
    const Floats ox = vx / floor, oy = vy / floor;
    const Floats own = at(run.rows[kFlowOwnEntry], columns[kFlowOwnEntry]);
    for (int i = 0; i < kLanes; ++i) {
        float* out = run.output + (size_t{x} + size_t(i)) * 4;
        out[0] = ox[i];
        out[1] = oy[i];
        out[2] = anisotropy[i];
        out[3] = own[i];
    }
}

uint32_t flowPixels(const FlowPixelRun& run) {
    uint32_t x = run.first;
    while (run.end - x >= static_cast<uint32_t>(kLanes) && run.steadyColumns[x] >= static_cast<uint32_t>(kLanes)) {
        pixels(run, x);
        x += kLanes;
    }
    return x;
}

// lum() once it has the pixels: their colour, divided by alpha where
// premultiplied and alpha is above 1e-6, weighted in the text's order, 0 for
// a sum that is not a number, clamped to 0 to 1.
template <bool Premultiplied>
uint32_t luminanceRun(const FlowLuminanceRun& run) {
    uint32_t x = 0;
    for (; run.count - x >= static_cast<uint32_t>(kLanes); x += kLanes) {
        Floats pixelsRGBA[4];
        for (int q = 0; q < 4; ++q) pixelsRGBA[q] = load<Floats>(run.source + (size_t{x} * 4 + size_t(q) * kLanes));
        const Channels c = splitChannels(pixelsRGBA);
        Floats r = c.r, g = c.g, b = c.b;
        if constexpr (Premultiplied) {
            const Ints divided = c.a > 1e-6f;
            r = divided ? c.r / c.a : c.r;
            g = divided ? c.g / c.a : c.g;
            b = divided ? c.b / c.a : c.b;
        }
        const Floats y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        store(run.luminance + x, clampToUnit(nanLanes(y) ? splat<Floats>(0.0f) : y));
    }
    return x;
}

uint32_t flowLuminance(const FlowLuminanceRun& run) {
    return run.premultiplied ? luminanceRun<true>(run) : luminanceRun<false>(run);
}

}  // namespace

extern const FlowPixelsAtWidth kFlowPixels = &flowPixels;
extern const FlowLuminanceAtWidth kFlowLuminance = &flowLuminance;

}  // namespace lumeq::scribble::LUMEQ_SIMD_TARGET
