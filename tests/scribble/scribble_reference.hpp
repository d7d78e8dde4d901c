// A plain single-precision CPU version of the Scribble kernels, written
// straight from their definition, to check what the device computes.
// Images are w x h elements, row-major, as in the device buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "scribble/kernels/scribble_settings.hpp"

namespace lumeq::scribble::reference {

struct Float2 {
    float x, y;
};

struct Float4 {
    float x, y, z, w;
};

using Image = std::vector<Float4>;
using Ink = std::vector<uint32_t>;

// Shared functions of the kernels. `image` and `field` are w x h of `s`.
float hash(Float2 p);
float lum(const Image& image, const Settings& s, Float2 p);
Float2 fieldTangent(Float2 v);
float halfAngle(Float2 v);
Float4 sampleField(const Image& field, const Settings& s, Float2 p);
void segment(Ink& ink, const Settings& s, Float2 a, Float2 b, float strength, float width);
// The ink segment() lays with strength 1 over the plane, for a capsule of
// this length and width.
float stampInk(float len, float width);
float coverage(uint32_t inkValue);

// "flow": the field of a source image.
Image flow(const Image& source, const Settings& s);

// "trace" for stroke numbers first to end - 1 (those at or beyond the
// candidate count do nothing), adding into `ink`. Returns how many of them
// were kept (not rejected by their tone).
uint32_t trace(const Image& field, const Settings& s, uint32_t qualityDivisor, uint32_t first, uint32_t end, Ink& ink);
// "trace" for every candidate into a cleared ink buffer.
Ink trace(const Image& field, const Settings& s, uint32_t qualityDivisor);

// "finish": the result image from the source and the ink.
Image finish(const Image& source, const Ink& ink, const Settings& s);

}  // namespace lumeq::scribble::reference
