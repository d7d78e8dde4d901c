// "finish" for a vector's lanes of pixels along a row, lane by lane the
// operations of the kernel text's finish compiled as C++ (the prelude's
// lerp, the project's float exp), so each lane keeps their bits. The
// pixels stay in their R, G, B, A layout, kPixelsPerVector to a vector:
// every lane of a pixel computes the colour formula, and the alpha lanes then
// take the source's alpha, as the text writes it. Only the ink's coverage,
// one value a pixel, is computed a pixel a lane and then spread over the
// pixels' lanes. Compiled once per width (see cmake/SimdSources.cmake); only
// plain records come from other headers here (see simd/vectors.hpp).
#include "scribble/kernels/finish_pixels.hpp"
#include "simd/vector_math.hpp"
#include "simd/vectors.hpp"

namespace lumeq::scribble::LUMEQ_SIMD_TARGET {

namespace {

using namespace lumeq::simd::LUMEQ_SIMD_TARGET;

using Uints = Vector<uint32_t>;

// Lanes of the pixels of vector Quarter of four get their pixel's value
// from values, one a pixel.
template <int Quarter>
struct PixelValueOf {
    static constexpr int at(int i) { return Quarter * kPixelsPerVector + i / 4; }
};
template <int Quarter>
LUMEQ_SIMD_INLINE Floats spread(Floats values) {
    return shuffle<PixelValueOf<Quarter>, kLanes>(values, values);
}

// c[0], c[1], c[2] in each pixel's colour lanes, 0 in its alpha lane.
LUMEQ_SIMD_INLINE Floats colourLanes(const float (&c)[3]) {
    Floats v;
    for (int i = 0; i < kLanes; ++i) v[i] = (i & 3) == 3 ? 0.0f : c[i & 3];
    return v;
}

template <bool OverFrame, bool Premultiplied>
LUMEQ_SIMD_INLINE void pixels(const FinishPixelRun& run, uint32_t first, Floats paper, Floats line, Ints alpha) {
    Floats source[4];
    for (int q = 0; q < 4; ++q) source[q] = load<Floats>(run.source + (size_t{first} * 4 + size_t(q) * kLanes));
    // 1 - exp(-(float)ink / kInkUnit)
    const Floats ink = __builtin_convertvector(load<Uints>(run.ink + first), Floats);
    const Floats coverage = 1.0f - expLanes(-ink / run.inkUnit);
    const Floats covered[4] = {spread<0>(coverage), spread<1>(coverage), spread<2>(coverage), spread<3>(coverage)};
    for (int q = 0; q < 4; ++q) {
        const Floats src = source[q];
        const Floats w = broadcastChannel<3>(src);
        Floats base = paper;
        if constexpr (OverFrame) {
            base = src;
            if constexpr (Premultiplied) base = w > 1e-6f ? src / w : src;
        }
        Floats rgb = base + covered[q] * (line - base);
        if constexpr (Premultiplied) rgb = rgb * w;
        const Floats moved = run.amount * (rgb - src);
        // Where both terms are NaN, which one's sign and payload a sum keeps
        // is the order the compiler gave its operands. The kernel text's
        // ordinary build keeps the second's, so here too, at every width (its
        // sanitizer builds keep the other: no build promises either).
        const Floats out = (nanLanes(src) & nanLanes(moved)) ? moved : src + moved;
        store(run.output + (size_t{first} * 4 + size_t(q) * kLanes), alpha ? src : out);
    }
}

template <bool OverFrame, bool Premultiplied>
uint32_t finishRun(const FinishPixelRun& run) {
    const Floats paper = colourLanes(run.paper);
    const Floats line = colourLanes(run.line);
    const Ints alpha = channelLanes<3>();
    uint32_t x = 0;
    for (; run.count - x >= static_cast<uint32_t>(kLanes); x += kLanes)
        pixels<OverFrame, Premultiplied>(run, x, paper, line, alpha);
    return x;
}

// An amount of 0 or less: the source as it is.
uint32_t copyRun(const FinishPixelRun& run) {
    uint32_t x = 0;
    for (; run.count - x >= static_cast<uint32_t>(kLanes); x += kLanes)
        for (int q = 0; q < 4; ++q) {
            const size_t at = size_t{x} * 4 + size_t(q) * kLanes;
            store(run.output + at, load<Floats>(run.source + at));
        }
    return x;
}

uint32_t finishPixels(const FinishPixelRun& run) {
    if (run.amount <= 0.0f) return copyRun(run);
    if (run.overFrame) return run.premultiplied ? finishRun<true, true>(run) : finishRun<true, false>(run);
    return run.premultiplied ? finishRun<false, true>(run) : finishRun<false, false>(run);
}

}  // namespace

extern const FinishPixelsAtWidth kFinishPixels = &finishPixels;

}  // namespace lumeq::scribble::LUMEQ_SIMD_TARGET
