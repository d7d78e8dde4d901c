// The records the CPU device's tiled stamps pass between the kernel text's
// segment() calls, the tiles and the per-width code that rasterises them.
// Plain data only: the per-width sources include this (see simd/vectors.hpp).
#pragma once

#include <cstdint>

namespace lumeq::scribble::stamps {

// What the kernel text's segment() computes once a segment, by the same
// operations, that its pixels need: the capsule from a along d, its cover
// profile from inner to outer, the stamp's strength and rounding, the centre
// its rows' spans are measured from and the box lo..hi (inclusive, within the
// image). One cache line; the spans' own bounds are derived from it only for
// the boxes that use them (RowBounds). Each 16 bytes hold four values of one
// type, so that the record is written in four stores and filing it copies
// each whole from one store (a copy spanning stores of other sizes waits
// for them to retire).
struct StampRecord {
    float ax, ay, dx, dy;
    float len2, inner, outer, strength;
    float rounding, centreX, centreY;
    // 1 where every pixel of the box that the rows' spans leave out is known
    // to add exactly 0 by the pixels' formula (a finite segment of a drawn
    // width, whose capsule lies far from `outer` by more than any rounding):
    // such a box may be evaluated whole, without the spans. Else 0.
    float wholeBox;
    int32_t loX, loY, hiX, hiY;
};
static_assert(sizeof(StampRecord) == 64);

// The rectangle whose sides bound the pixels segment() visits on each row,
// as the text forms it from a record.
struct RowBounds {
    float alongSlope, alongHalf, acrossSlope, acrossHalf;
};

// The scratch a tile is rasterised into: the ink of pixel (x, y) at
// values[(y - y0) * stride + (x - x0)]. It has room for a block of lanes
// beyond the tile's last column and row (kTileColumnsSpare, kTileRowsSpare),
// where the lanes masked off add their 0.
struct TileScratch {
    uint32_t* values;
    int32_t stride;
    int32_t x0, y0;
    float inkUnit;
};
inline constexpr int32_t kTileSide = 64;
inline constexpr int32_t kTileColumnsSpare = 16;
inline constexpr int32_t kTileRowsSpare = 4;

// One width's rasteriser. Each adds the ink of segment r to the pixels of
// rows top to bottom and columns left to right (within its box and the
// tile) of the scratch, pixel by pixel by the kernel text's formula.
struct StampPasses {
    // Only the pixels of each row's span, as segment() visits them.
    void (*stampSpans)(const StampRecord& r, const RowBounds& b, int32_t top, int32_t bottom, int32_t left,
                       int32_t right, const TileScratch& t);
    // Every pixel (for a record whose wholeBox is set), in blocks of lanes.
    void (*stampBox)(const StampRecord& r, int32_t top, int32_t bottom, int32_t left, int32_t right,
                     const TileScratch& t);
    // The columns of a block: a box no wider is quicker whole, as its spans
    // would save no block (measured: wider boxes are quicker by spans).
    int32_t blockColumns;
};

}  // namespace lumeq::scribble::stamps
