#include "pixelsort/core/block_passes.hpp"

#include <cstring>

#include "simd/per_width.hpp"

namespace lumeq::pixelsort {

// The tables are defined once per width by block_passes_simd.cpp.
LUMEQ_SIMD_PER_WIDTH_LOOKUP(const BlockPasses, kBlockPasses, blockPassesFor)

namespace {

// Rows of a block lie a whole image row apart, beyond the reach of the
// hardware prefetchers: ask for the rows ahead, every cache line of them.
template <bool Write>
void prefetchRun(const std::byte* first, int32_t pixels) {
#if defined(__GNUC__) || defined(__clang__)
    const int64_t bytes = int64_t{pixels} * kPixelBytes;
    for (int64_t at = 0; at < bytes; at += 64) __builtin_prefetch(first + at, Write ? 1 : 0);
    __builtin_prefetch(first + bytes - 1, Write ? 1 : 0);
#else
    (void)first;
    (void)pixels;
#endif
}

void gatherPixelByPixel(const BlockGather& g) {
    for (int32_t r = 0; r < g.rows; ++r) {
        if (r + kBlockPrefetchRows < g.rows)
            prefetchRun<false>(g.rowZero + int64_t{r + kBlockPrefetchRows} * g.rowBytes, g.columns);
        const std::byte* from = g.rowZero + int64_t{r} * g.rowBytes;
        const int32_t p = g.rows - 1 - r;
        for (int32_t c = 0; c < g.columns; ++c)
            std::memcpy(g.block + int64_t{c} * g.rows + p, from + int64_t{c} * kPixelBytes, kPixelBytes);
    }
}

void writePixelByPixel(const BlockWrite& w) {
    const int32_t width = w.endColumn - w.firstColumn;
    for (int32_t p = w.begin; p < w.end; ++p) {
        std::byte* to = w.output + int64_t{p - w.begin} * w.outputStep;
        if (p + kBlockPrefetchRows < w.end) prefetchRun<true>(to + int64_t{kBlockPrefetchRows} * w.outputStep, width);
        for (int32_t c = w.firstColumn; c < w.endColumn; ++c)
            std::memcpy(to + int64_t{c - w.firstColumn} * kPixelBytes, w.block + int64_t{c} * w.rows + p, kPixelBytes);
    }
}

constexpr BlockPasses kPixelByPixel{&gatherPixelByPixel, &writePixelByPixel};

}  // namespace

const BlockPasses& blockPasses() {
    const BlockPasses* vector = blockPassesFor(simd::activeSimdWidth());
    return vector ? *vector : kPixelByPixel;
}

}  // namespace lumeq::pixelsort
