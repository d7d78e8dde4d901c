// The pixels of "flow" by tables (flow_by_tables.hpp) at one vector width:
// the records and constants the per-width code (flow_pixels_simd.cpp) shares
// with its caller.
#pragma once

#include <cstdint>

namespace lumeq::scribble {

// A pixel's entries in the tables of its columns and of its rows: its 9
// taps at (d + 1) * 3 + tap for d = -1, 0, 1, then its own position.
enum FlowTap : int { kFlowTapLess = 0, kFlowTapAt = 1, kFlowTapMore = 2 };
inline constexpr int kFlowEntries = 10;
inline constexpr int kFlowOwnEntry = 9;

// Pixels of one band row, columns first to end.
struct FlowPixelRun {
    const float* rows[kFlowEntries];  // the luminance row of each entry
    const int32_t* columnTaps;  // kFlowEntries columns a pixel column
    // Per pixel column: how many columns from it on have each entry one
    // column further than the one before (1: only itself).
    const uint32_t* steadyColumns;
    float* output;  // the row's first pixel, 4 floats a pixel
    uint32_t first, end;
};

// Computes the pixels from run.first on in blocks of one vector's lanes,
// while a whole block's taps are steady (so each tap's lanes are one load);
// returns the first column it left for the scalar form.
using FlowPixelsAtWidth = uint32_t (*)(const FlowPixelRun& run);

// The luminance lum() reads at a tap, for pixels of one source row.
struct FlowLuminanceRun {
    const float* source;  // the first pixel, 4 floats a pixel
    float* luminance;  // one float a pixel
    uint32_t count;
    bool premultiplied;  // the settings' premult > 0.5
};

// Computes the first pixels of the run in blocks of one vector's lanes;
// returns how many it did (the rest are for the scalar form).
using FlowLuminanceAtWidth = uint32_t (*)(const FlowLuminanceRun& run);

}  // namespace lumeq::scribble
