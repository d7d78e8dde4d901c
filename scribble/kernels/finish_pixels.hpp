// "finish" on the CPU device in vector lanes, a pixel a lane: the record the
// per-width code (finish_pixels_simd.cpp) shares with its caller in
// scribble_kernels_cpu.cpp, which runs the kernel text's finish for the
// pixels the lanes leave.
#pragma once

#include <cstdint>

#include "simd/simd_width.hpp"

namespace lumeq::scribble {

// A run of pixels of one row, and the dispatch's settings as finish reads them.
struct FinishPixelRun {
    const float* source;  // the run's first pixel, 4 floats a pixel
    const uint32_t* ink;
    float* output;
    uint32_t count;  // pixels
    float amount;
    bool overFrame;  // the line over the picture, not over paper
    bool premultiplied;
    float inkUnit;
    float paper[3];
    float line[3];
};

// Computes the run's pixels in blocks of one vector's lanes and returns how
// many it did (a multiple of the lanes); the rest is the caller's.
using FinishPixelsAtWidth = uint32_t (*)(const FinishPixelRun& run);

// The lanes' form at width; null for the scalar width and builds without vector code.
FinishPixelsAtWidth finishPixelsFor(simd::SimdWidth width);

}  // namespace lumeq::scribble
