// The records the CPU device's tiled stamps pass between the kernel text's
// segment() calls, the tiles and the per-width code that rasterises them.
// Plain data only: the per-width sources include this (see simd/vectors.hpp).
#pragma once

#include <cstdint>

namespace lumeq::scribble::stamps {

// What the kernel text's segment() computes once a segment, by the same
// operations: the capsule from a along d, its cover profile from inner to
// outer (band = outer - inner, as smoothstep forms it), the stamp's strength
// and rounding, the box lo..hi (inclusive, within the image) and the
// rectangle whose rows bound the pixels visited.
struct StampRecord {
    float ax, ay, dx, dy;
    float len2, inner, outer, band, strength, rounding;
    float centreX, centreY, alongSlope, alongHalf, acrossSlope, acrossHalf;
    int32_t loX, loY, hiX, hiY;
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

// One width's rasteriser: adds the ink of segment r to the pixels of rows
// top to bottom and columns left to right (within its box and the tile) of
// the scratch, pixel by pixel as the kernel text's segment() does, its rows'
// spans included.
struct StampPasses {
    void (*stampInTile)(const StampRecord& r, int32_t top, int32_t bottom, int32_t left, int32_t right,
                        const TileScratch& t);
};

}  // namespace lumeq::scribble::stamps
