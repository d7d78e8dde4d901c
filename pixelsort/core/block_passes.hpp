// Moving a block of columns between the image and a worker's block, where each
// column lies contiguous (position 0, the top row, first): tiles of pixels
// transposed in vector registers at the processor's vector width, so that
// the image is read and written a whole row's run of the block at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixelsort/core/pixel_address.hpp"
#include "simd/simd_width.hpp"

namespace lumeq::pixelsort {

// Rows ahead that a block's moves ask the memory for.
inline constexpr int32_t kBlockPrefetchRows = 40;

// block[c * rows + (rows - 1 - r)] = the pixel of column c in row r, for c in
// [0, columns) and r in [0, rows); row r of the block's columns starts at
// rowZero + r * rowBytes.
struct BlockGather {
    const std::byte* rowZero;
    int64_t rowBytes;
    int32_t rows;
    int32_t columns;
    Pixel* block;
};

// For positions p in [begin, end) and block columns c in [firstColumn,
// endColumn): block[c * rows + p] goes to output + (p - begin) * outputStep +
// (c - firstColumn) * 16.
struct BlockWrite {
    const Pixel* block;
    int32_t rows;
    int32_t firstColumn;
    int32_t endColumn;
    int32_t begin;
    int32_t end;
    std::byte* output;
    int64_t outputStep;
};

struct BlockPasses {
    void (*gather)(const BlockGather& pass);
    void (*write)(const BlockWrite& pass);
};

// The passes for a width; null for the scalar width and for widths this build
// has no code for.
const BlockPasses* blockPassesFor(simd::SimdWidth width);

// The passes for the active width; the scalar ones when it has none.
const BlockPasses& blockPasses();

}  // namespace lumeq::pixelsort
