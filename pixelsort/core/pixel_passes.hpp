// The per-pixel passes of a line (keys and eligibility before the sort, the
// blend after it) at the processor's vector width, and the plain records they
// take. Each pass handles the whole groups of pixels its width takes and says
// how many positions it did; the caller does the rest with the scalar forms,
// which every width matches bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixelsort/core/pixel_address.hpp"
#include "simd/simd_width.hpp"

namespace lumeq::pixelsort {

enum class KeyKind : int32_t { luminance, saturation, hue };

// Keys positions [0, count) of a line whose position p is at source + p * sourceStep.
struct KeyPass {
    const std::byte* source;
    int64_t sourceStep;
    int32_t count;
    KeyKind kind;
    bool premultiplied;
    // The double-precision tests as exact float ones (pixelsort/core/float_bounds.hpp):
    // v > 0.00001 is v > tinyAtMost, v < 0.00001 is v < tinyAtLeast, the hue's
    // saturation test s < 0.01 is s < saturationAtLeast, the thresholds are
    // lowest <= L <= highest, and the progress test is p < eligibleEnd.
    float tinyAtMost;
    float tinyAtLeast;
    float saturationAtLeast;
    float lowest;
    float highest;
    int32_t eligibleEnd;
    // Written for each position done: order = p, the key, eligibility (0 or 1),
    // the hue step (0 unless hue), the straight colour with the stored alpha.
    int32_t* order;
    float* keys;
    uint8_t* eligible;
    uint8_t* hueSteps;
    Pixel* straight;
};

// Writes positions [begin, end): position p goes to output + (p - begin) * outputStep.
struct BlendPass {
    const Pixel* straight;
    const int32_t* order;
    int32_t begin;
    int32_t end;
    std::byte* output;
    int64_t outputStep;
    double keep;  // 1 - amount
    double amount;
    bool mono;
    bool invert;
    bool outputPremultiplied;
};

struct PixelPasses {
    // Each returns how many positions it did: from 0 for keys, from begin for blends.
    int32_t (*keys)(const KeyPass& pass);
    int32_t (*blend)(const BlendPass& pass);
};

// The passes for a width; null for the scalar width and for widths this build
// has no code for.
const PixelPasses* pixelPassesFor(simd::SimdWidth width);

}  // namespace lumeq::pixelsort
