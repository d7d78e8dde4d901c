// Colour building blocks of the sorter, each defined in single precision.
// Comparisons against the small thresholds are made on the value widened to
// double, so the result does not depend on how a compiler rounds constants.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "pixelsort/core/pixel_address.hpp"
#include "pixelsort/core/sort_settings.hpp"

namespace lumeq::pixelsort {

// Alphas and channel spreads at or below this count as zero.
inline constexpr double kTinyValue = 0.00001;
// Colours less saturated than this have no meaningful hue.
inline constexpr double kHueMinimumSaturation = 0.01;
// Hue keys come in this many steps of the full circle, red at 0.
inline constexpr int kHueSteps = 24;

struct Rgb {
    float r, g, b;
};

// Straight colour of a stored pixel. Near-transparent premultiplied pixels
// give black rather than a division by (almost) zero.
inline Rgb unpremultiply(const Pixel& stored, bool premultiplied) {
    if (!premultiplied) return {stored.r, stored.g, stored.b};
    const float a = stored.a;
    if (double{a} > kTinyValue) return {stored.r / a, stored.g / a, stored.b / a};
    return {0.0f, 0.0f, 0.0f};
}

// Rec. 709 weights, summed in this order: (red + green) + blue.
inline constexpr float kLumaRed = 0.2126f;
inline constexpr float kLumaGreen = 0.7152f;
inline constexpr float kLumaBlue = 0.0722f;

inline float luminance(const Rgb& c) { return (kLumaRed * c.r + kLumaGreen * c.g) + kLumaBlue * c.b; }

inline float saturationKey(const Rgb& c) {
    const float mx = std::max(c.r, std::max(c.g, c.b));
    const float mn = std::min(c.r, std::min(c.g, c.b));
    const float d = mx - mn;
    return double{mx} > kTinyValue ? d / mx : 0.0f;
}

// The hue of a colour as a step in [0, kHueSteps), or -1 when the hue is not
// a finite number (a NaN or infinite channel, or a channel difference that
// overflows); such a pixel can never take part in a run.
inline int hueStep(const Rgb& c) {
    const float mx = std::max(c.r, std::max(c.g, c.b));
    const float mn = std::min(c.r, std::min(c.g, c.b));
    const float d = mx - mn;
    if (double{d} < kTinyValue) return 0;
    if (double{mx} > kTinyValue && double{d / mx} < kHueMinimumSaturation) return 0;
    float u;
    if (c.r == mx) {
        u = (c.g - c.b) / d;
    } else if (c.g == mx) {
        u = (c.b - c.r) / d + 2.0f;
    } else {
        u = (c.r - c.g) / d + 4.0f;
    }
    const float t = u / 6.0f + 1.0f;
    const float f = t - std::floor(t);  // fraction of the full circle, in [0, 1]
    // Checked before the conversion to int, which is undefined for NaN.
    if (!std::isfinite(f)) return -1;
    const float scaled = f * float{kHueSteps};
    const double step = std::floor(double{scaled} + 0.5);  // in [0, kHueSteps]
    return static_cast<int>(step) % kHueSteps;
}

inline float hueKeyFromStep(int step) {
    if (step < 0) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(step) / float{kHueSteps};
}

inline float hueKey(const Rgb& c) { return hueKeyFromStep(hueStep(c)); }

// The value a pixel is sorted by, for SortSettings::key.
inline float sortKey(const Rgb& c, int32_t key) {
    if (key == kKeyLuminance) return luminance(c);
    if (key == kKeySaturation) return saturationKey(c);
    return hueKey(c);
}

}  // namespace lumeq::pixelsort
