// The per-pixel passes at one vector width (compiled once per width, see
// cmake/SimdSources.cmake). Every lane computes the scalar forms of
// pixelsort/core/pixel_colour.hpp and line_sort.cpp operation by operation, in
// the same order and precision. Only constants and plain records come from
// other headers here (see simd/vectors.hpp).
#include "frame/pixel_format.hpp"
#include "pixelsort/core/pixel_colour.hpp"
#include "pixelsort/core/pixel_passes.hpp"
#include "simd/vectors.hpp"

namespace lumeq::pixelsort::LUMEQ_SIMD_TARGET {

namespace {

using namespace lumeq::simd::LUMEQ_SIMD_TARGET;

// Keys take four vectors of pixels at a time, one pixel a lane once split.
constexpr int kKeyGroup = kLanes;

LUMEQ_SIMD_INLINE Ints bitsOf(Floats v) {
    Ints bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// std::floor, exactly: below 2^23 in magnitude truncate and step down where
// truncation rounded up; larger values (and infinities, NaN) are whole already.
LUMEQ_SIMD_INLINE Floats floorOf(Floats t) {
    const Ints fractional = (bitsOf(t) & 0x7fffffff) < 0x4b000000;  // |t| < 2^23, NaN not
    const Floats small = fractional ? t : splat<Floats>(0.0f);
    const Floats truncated = __builtin_convertvector(__builtin_convertvector(small, Ints), Floats);
    const Floats down = truncated > t ? splat<Floats>(1.0f) : splat<Floats>(0.0f);
    return fractional ? truncated - down : t;
}

// std::max(r, std::max(g, b)) and std::min likewise, NaN handling included:
// std::max(x, y) is (x < y) ? y : x and std::min(x, y) is (y < x) ? y : x.
LUMEQ_SIMD_INLINE Floats largestOf(const Channels& c) {
    const Floats gb = (c.g < c.b) ? c.b : c.g;
    return (c.r < gb) ? gb : c.r;
}

LUMEQ_SIMD_INLINE Floats smallestOf(const Channels& c) {
    const Floats gb = (c.b < c.g) ? c.b : c.g;
    return (gb < c.r) ? gb : c.r;
}

LUMEQ_SIMD_INLINE Floats saturationOf(const Channels& c, float tinyAtMost) {
    const Floats mx = largestOf(c);
    const Floats d = mx - smallestOf(c);
    return (mx > splat<Floats>(tinyAtMost)) ? d / mx : splat<Floats>(0.0f);
}

// hueStep of each lane: a step in [0, kHueSteps), or -1 when the hue is not finite.
LUMEQ_SIMD_INLINE Ints hueStepsOf(const Channels& c, const KeyPass& k) {
    const Floats mx = largestOf(c);
    const Floats d = mx - smallestOf(c);
    const Ints grey = (d < splat<Floats>(k.tinyAtLeast)) |
                      ((mx > splat<Floats>(k.tinyAtMost)) & ((d / mx) < splat<Floats>(k.saturationAtLeast)));
    const Ints redMax = c.r == mx;
    const Ints greenMax = ~redMax & (c.g == mx);
    const Floats numerator = redMax ? c.g - c.b : (greenMax ? c.b - c.r : c.r - c.g);
    // Adding 0 in the red branch can only turn -0 into +0, which gives the same t.
    const Floats offset = redMax ? splat<Floats>(0.0f) : (greenMax ? splat<Floats>(2.0f) : splat<Floats>(4.0f));
    const Floats u = numerator / d + offset;
    const Floats t = u / 6.0f + 1.0f;
    const Floats f = t - floorOf(t);
    const Ints finite = finiteLanes(f);
    const Floats scaled = (finite ? f : splat<Floats>(0.0f)) * static_cast<float>(kHueSteps);
    // floor(double(scaled) + 0.5) of a value in [0, kHueSteps] is its truncation.
    Ints step = __builtin_convertvector(__builtin_convertvector(scaled, Doubles) + 0.5, Ints);
    step = (step == kHueSteps) ? splat<Ints>(0) : step;
    return grey ? splat<Ints>(0) : (finite ? step : splat<Ints>(-1));
}

template <KeyKind Kind, bool Premultiplied, bool Contiguous>
int32_t keyGroups(const KeyPass& k) {
    const int32_t whole = k.count - k.count % kKeyGroup;
    const Ints lanes = laneIndices();
    const Ints alphaLanes = channelLanes<3>();
    const Floats tinyAtMost = splat<Floats>(k.tinyAtMost);
    for (int32_t p = 0; p < whole; p += kKeyGroup) {
        Floats v[4];
        for (int j = 0; j < 4; ++j) {
            const int32_t first = p + j * kPixelsPerVector;
            if constexpr (Contiguous) {
                v[j] = load<Floats>(k.source + int64_t{first} * kPixelBytes);
            } else {
                const std::byte* at[kPixelsPerVector];
                for (int i = 0; i < kPixelsPerVector; ++i) at[i] = k.source + int64_t{first + i} * k.sourceStep;
                v[j] = loadPixels(at);
            }
            if constexpr (Premultiplied) {
                // Straight colour: divided by alpha above the threshold, else black.
                const Floats a = broadcastChannel<3>(v[j]);
                const Floats straight = (a > tinyAtMost) ? v[j] / a : splat<Floats>(0.0f);
                v[j] = alphaLanes ? v[j] : straight;
            }
            store(k.straight + first, v[j]);
        }
        const Channels c = splitChannels(v);
        const Floats lum = (kLumaRed * c.r + kLumaGreen * c.g) + kLumaBlue * c.b;
        Floats key;
        if constexpr (Kind == KeyKind::luminance) {
            key = lum;
        } else if constexpr (Kind == KeyKind::saturation) {
            key = saturationOf(c, k.tinyAtMost);
        } else {
            const Ints steps = hueStepsOf(c, k);
            const Ints hasHue = steps >= 0;
            key = hasHue ? __builtin_convertvector(steps, Floats) / static_cast<float>(kHueSteps)
                         : splat<Floats>(__builtin_nanf(""));
            store(k.hueSteps + p, lowBytes(hasHue ? steps : splat<Ints>(0)));
        }
        const Ints positions = lanes + p;
        const Ints eligible = (c.a > tinyAtMost) & finiteLanes(key) & finiteLanes(lum) &
                              (lum >= splat<Floats>(k.lowest)) & (lum <= splat<Floats>(k.highest)) &
                              (positions < splat<Ints>(k.eligibleEnd));
        store(k.order + p, positions);
        store(k.keys + p, key);
        store(k.eligible + p, lowBytes(eligible & 1));
    }
    return whole;
}

template <KeyKind Kind>
int32_t keysOfKind(const KeyPass& k) {
    const bool contiguous = k.sourceStep == kPixelBytes;
    if (k.premultiplied) return contiguous ? keyGroups<Kind, true, true>(k) : keyGroups<Kind, true, false>(k);
    return contiguous ? keyGroups<Kind, false, true>(k) : keyGroups<Kind, false, false>(k);
}

int32_t keys(const KeyPass& k) {
    switch (k.kind) {
        case KeyKind::luminance: return keysOfKind<KeyKind::luminance>(k);
        case KeyKind::saturation: return keysOfKind<KeyKind::saturation>(k);
        case KeyKind::hue: return keysOfKind<KeyKind::hue>(k);
    }
    return 0;
}

// Each lane of a pixel gets its luminance, summed as the scalar form does.
LUMEQ_SIMD_INLINE Floats luminanceOfPixels(Floats v) {
    Floats weights;
    for (int i = 0; i < kLanes; ++i) {
        const int channel = i & 3;
        weights[i] = channel == 0 ? kLumaRed : channel == 1 ? kLumaGreen : channel == 2 ? kLumaBlue : 0.0f;
    }
    const Floats products = v * weights;
    const Floats sums = (products + laneFromLater<1>(products)) + laneFromLater<2>(products);
    return broadcastChannel<0>(sums);
}

template <bool Mono, bool Invert, bool OutputPremultiplied, bool Contiguous>
int32_t blendGroups(const BlendPass& b) {
    const int32_t count = b.end - b.begin;
    const int32_t whole = count - count % kPixelsPerVector;
    const Doubles keep = splat<Doubles>(b.keep);
    const Doubles amount = splat<Doubles>(b.amount);
    const Ints alphaLanes = channelLanes<3>();
    for (int32_t i = 0; i < whole; i += kPixelsPerVector) {
        const int32_t p = b.begin + i;
        const Floats here = load<Floats>(b.straight + p);
        const std::byte* from[kPixelsPerVector];
        for (int j = 0; j < kPixelsPerVector; ++j)
            from[j] = reinterpret_cast<const std::byte*>(b.straight + b.order[p + j]);
        Floats moved = loadPixels(from);
        if constexpr (Mono) moved = luminanceOfPixels(moved);
        if constexpr (Invert) moved = 1.0f - moved;
        const Doubles hereWide = __builtin_convertvector(here, Doubles);
        Doubles out = keep * hereWide + __builtin_convertvector(moved, Doubles) * amount;
        if constexpr (OutputPremultiplied) out = out * broadcastChannel<3>(hereWide);
        const Floats written = alphaLanes ? here : __builtin_convertvector(out, Floats);
        if constexpr (Contiguous) {
            store(b.output + int64_t{i} * kPixelBytes, written);
        } else {
            std::byte* to[kPixelsPerVector];
            for (int j = 0; j < kPixelsPerVector; ++j) to[j] = b.output + int64_t{i + j} * b.outputStep;
            storePixels(to, written);
        }
    }
    return whole;
}

template <bool Mono, bool Invert>
int32_t blendAs(const BlendPass& b) {
    const bool contiguous = b.outputStep == kPixelBytes;
    if (b.outputPremultiplied)
        return contiguous ? blendGroups<Mono, Invert, true, true>(b) : blendGroups<Mono, Invert, true, false>(b);
    return contiguous ? blendGroups<Mono, Invert, false, true>(b) : blendGroups<Mono, Invert, false, false>(b);
}

int32_t blend(const BlendPass& b) {
    if (b.mono) return b.invert ? blendAs<true, true>(b) : blendAs<true, false>(b);
    return b.invert ? blendAs<false, true>(b) : blendAs<false, false>(b);
}

}  // namespace

extern const PixelPasses kPixelPasses;
const PixelPasses kPixelPasses{&keys, &blend};

}  // namespace lumeq::pixelsort::LUMEQ_SIMD_TARGET
