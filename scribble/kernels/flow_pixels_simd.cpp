// "flow"'s tensor sums and output for a vector of pixels along a row, lane
// by lane the operations of the kernel text (and of flow_by_tables.cpp's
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

}  // namespace

extern const FlowPixelsAtWidth kFlowPixels = &flowPixels;

}  // namespace lumeq::scribble::LUMEQ_SIMD_TARGET
