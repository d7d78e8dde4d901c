// A block of columns moved between the image and the worker's block at one
// vector width (compiled once per width, see cmake/SimdSources.cmake): tiles
// of as many rows as a vector holds pixels, transposed in registers. Bytes
// move unchanged. Only plain records and constants come from other headers
// here (see simd/vectors.hpp).
#include "pixelsort/core/block_passes.hpp"
#include "simd/vectors.hpp"

namespace lumeq::pixelsort::LUMEQ_SIMD_TARGET {

namespace {

using namespace lumeq::simd::LUMEQ_SIMD_TARGET;

constexpr int kTile = kPixelsPerVector;  // pixels a vector, and rows a tile
constexpr int64_t kBytes = 16;  // a pixel

// Output pixel k is pixel P[k] of source vector S[k], vectors of Lanes floats.
template <int Lanes, int S0, int P0, int S1, int P1, int S2 = 0, int P2 = 0, int S3 = 0, int P3 = 0>
struct Pixels {
    static constexpr int at(int i) {
        const int k = i / 4;
        const int s = k == 0 ? S0 : k == 1 ? S1 : k == 2 ? S2 : S3;
        const int p = k == 0 ? P0 : k == 1 ? P1 : k == 2 ? P2 : P3;
        return s * Lanes + p * 4 + i % 4;
    }
};

// out[j] holds pixel j of each in[i], in order of i.
template <int T = kTile>
LUMEQ_SIMD_INLINE void transpose(const Floats (&in)[T], Floats (&out)[T]) {
    if constexpr (T == 1) {
        out[0] = in[0];
    } else if constexpr (T == 2) {
        out[0] = shuffle<Pixels<4 * T, 0, 0, 1, 0>, kLanes>(in[0], in[1]);
        out[1] = shuffle<Pixels<4 * T, 0, 1, 1, 1>, kLanes>(in[0], in[1]);
    } else {
        static_assert(T == 4);
        const Floats x01 = shuffle<Pixels<4 * T, 0, 0, 1, 0, 0, 1, 1, 1>, kLanes>(in[0], in[1]);
        const Floats y01 = shuffle<Pixels<4 * T, 0, 2, 1, 2, 0, 3, 1, 3>, kLanes>(in[0], in[1]);
        const Floats x23 = shuffle<Pixels<4 * T, 0, 0, 1, 0, 0, 1, 1, 1>, kLanes>(in[2], in[3]);
        const Floats y23 = shuffle<Pixels<4 * T, 0, 2, 1, 2, 0, 3, 1, 3>, kLanes>(in[2], in[3]);
        out[0] = shuffle<Pixels<4 * T, 0, 0, 0, 1, 1, 0, 1, 1>, kLanes>(x01, x23);
        out[1] = shuffle<Pixels<4 * T, 0, 2, 0, 3, 1, 2, 1, 3>, kLanes>(x01, x23);
        out[2] = shuffle<Pixels<4 * T, 0, 0, 0, 1, 1, 0, 1, 1>, kLanes>(y01, y23);
        out[3] = shuffle<Pixels<4 * T, 0, 2, 0, 3, 1, 2, 1, 3>, kLanes>(y01, y23);
    }
}

template <bool Write>
LUMEQ_SIMD_INLINE void prefetchRun(const std::byte* first, int32_t pixels) {
    const int64_t bytes = int64_t{pixels} * kBytes;
    for (int64_t at = 0; at < bytes; at += 64) __builtin_prefetch(first + at, Write ? 1 : 0);
    __builtin_prefetch(first + bytes - 1, Write ? 1 : 0);
}

LUMEQ_SIMD_INLINE void copyPixel(void* to, const void* from) { std::memcpy(to, from, kBytes); }

void gather(const BlockGather& g) {
    const int32_t wholeRows = g.rows - g.rows % kTile;
    const int32_t wholeColumns = g.columns - g.columns % kTile;
    auto rowAt = [&](int32_t r) { return g.rowZero + int64_t{r} * g.rowBytes; };
    auto blockAt = [&](int32_t c, int32_t r) { return g.block + int64_t{c} * g.rows + (g.rows - 1 - r); };
    for (int32_t r = 0; r < g.rows; r += kTile) {
        const int32_t tileRows = r < wholeRows ? kTile : g.rows - r;
        for (int32_t i = 0; i < tileRows; ++i) {
            if (r + i + kBlockPrefetchRows < g.rows) prefetchRun<false>(rowAt(r + i + kBlockPrefetchRows), g.columns);
        }
        int32_t c = 0;
        if (tileRows == kTile) {
            for (; c < wholeColumns; c += kTile) {
                // The tile's rows from the lowest position up: row r + kTile - 1 first.
                Floats in[kTile];
                for (int i = 0; i < kTile; ++i) in[i] = load<Floats>(rowAt(r + kTile - 1 - i) + int64_t{c} * kBytes);
                Floats out[kTile];
                transpose(in, out);
                for (int j = 0; j < kTile; ++j) store(blockAt(c + j, r + kTile - 1), out[j]);
            }
        }
        for (; c < g.columns; ++c) {
            for (int32_t i = 0; i < tileRows; ++i) copyPixel(blockAt(c, r + i), rowAt(r + i) + int64_t{c} * kBytes);
        }
    }
}

void write(const BlockWrite& w) {
    const int32_t width = w.endColumn - w.firstColumn;
    const int32_t count = w.end - w.begin;
    const int32_t wholePositions = count - count % kTile;
    const int32_t wholeColumns = width - width % kTile;
    auto outputAt = [&](int32_t p, int32_t c) {
        return w.output + int64_t{p - w.begin} * w.outputStep + int64_t{c - w.firstColumn} * kBytes;
    };
    auto blockAt = [&](int32_t c, int32_t p) { return w.block + int64_t{c} * w.rows + p; };
    for (int32_t k = 0; k < count; k += kTile) {
        const int32_t p = w.begin + k;
        const int32_t tilePositions = k < wholePositions ? kTile : count - k;
        for (int32_t i = 0; i < tilePositions; ++i) {
            if (k + i + kBlockPrefetchRows < count)
                prefetchRun<true>(outputAt(p + i + kBlockPrefetchRows, w.firstColumn), width);
        }
        int32_t c = w.firstColumn;
        if (tilePositions == kTile) {
            for (; c < w.firstColumn + wholeColumns; c += kTile) {
                Floats in[kTile];
                for (int j = 0; j < kTile; ++j) in[j] = load<Floats>(blockAt(c + j, p));
                Floats out[kTile];
                transpose(in, out);
                for (int i = 0; i < kTile; ++i) store(outputAt(p + i, c), out[i]);
            }
        }
        for (; c < w.endColumn; ++c) {
            for (int32_t i = 0; i < tilePositions; ++i) copyPixel(outputAt(p + i, c), blockAt(c, p + i));
        }
    }
}

}  // namespace

extern const BlockPasses kBlockPasses;
const BlockPasses kBlockPasses{&gather, &write};

}  // namespace lumeq::pixelsort::LUMEQ_SIMD_TARGET
