#include "pixelsort/core/span_sort.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "pixelsort/core/float_bounds.hpp"
#include "pixelsort/core/key_batches.hpp"
#include "pixelsort/core/pixel_colour.hpp"
#include "pixelsort/core/run_sort.hpp"
#include "pixelsort/core/view_checks.hpp"

namespace lumeq::pixelsort {

namespace {

enum class KeyKind { luminance, saturation, hue };

KeyKind keyKindOf(const SortSettings& settings) {
    if (settings.key == kKeyLuminance) return KeyKind::luminance;
    if (settings.key == kKeySaturation) return KeyKind::saturation;
    return KeyKind::hue;
}

// Pass 1: order = identity, and per position its straight colour, key and
// eligibility. Each pixel is read and keyed exactly once.
template <KeyKind Kind, bool SourcePremultiplied>
void keyLine(const LinePlacement& place, int32_t n, const SortSettings& settings, LineScratch& s) {
    // The double-precision tests as exact float comparisons (see float_bounds.hpp):
    // alpha > 0.00001, minimum <= L <= maximum, and p < n * progress.
    static const float alphaAbove = floatAtMost(kTinyValue);
    const bool thresholdsUsable = !std::isnan(settings.minimum) && !std::isnan(settings.maximum);
    const float lowest = floatAtLeast(settings.minimum);
    const float highest = floatAtMost(settings.maximum);
    const double progressLimit = static_cast<double>(n) * settings.progress;
    const auto progressEnd = static_cast<int32_t>(std::min<double>(n, std::ceil(progressLimit)));
    const int32_t eligibleEnd = thresholdsUsable ? progressEnd : 0;  // NaN thresholds admit nothing
    // Plain pointers: byte stores may alias anything, so members read through
    // references would be reloaded on every pixel.
    const std::byte* const from = place.sourceFirst;
    const int64_t step = place.sourceStep;
    int32_t* const order = s.order.data();
    float* const keys = s.keys.data();
    uint8_t* const eligible = s.eligible.data();
    uint8_t* const hueSteps = s.hueSteps.data();
    Pixel* const straight = s.straight.data();
    for (int32_t p = 0; p < n; ++p) {
        const Pixel px = loadPixel(from + p * step);
        const Rgb c = unpremultiply(px, SourcePremultiplied);
        const float lum = luminance(c);
        float key;
        if constexpr (Kind == KeyKind::luminance) {
            key = lum;
        } else {
            key = 0.0f;  // set below, four colours at a time
        }
        order[p] = p;
        keys[p] = key;
        straight[p] = Pixel{c.r, c.g, c.b, px.a};
        // Non-short-circuit &: no branches on picture content.
        eligible[p] = static_cast<uint8_t>((px.a > alphaAbove) & std::isfinite(key) & std::isfinite(lum) &
                                           (lum >= lowest) & (lum <= highest) & (p < eligibleEnd));
    }
    if constexpr (Kind == KeyKind::saturation) {
        saturationKeysOf(straight, n, keys);
        for (int32_t p = 0; p < n; ++p) eligible[p] = static_cast<uint8_t>(eligible[p] & std::isfinite(keys[p]));
    }
    if constexpr (Kind == KeyKind::hue) {
        hueStepsOf(straight, n, hueSteps);
        for (int32_t p = 0; p < n; ++p) {
            const bool hasHue = hueSteps[p] != kNoHueStep;
            keys[p] = hueKeyFromStep(hasHue ? hueSteps[p] : -1);
            eligible[p] = static_cast<uint8_t>(eligible[p] & hasHue);
            if (!hasHue) hueSteps[p] = 0;
        }
    }
}

// Pass 3: every writable position gets ((1 - amount) * S + C * amount) * A in
// double precision, where C is the (mono, inverted) straight colour the sort
// brought there, and keeps the alpha that stood there, bit for bit.
#if defined(__SSE2__) || defined(_M_X64)
// Two channels per instruction; every step is the same IEEE operation as the
// scalar form, so the result is identical.
template <bool OutputPremultiplied>
inline void blendPixel(std::byte* to, const Pixel& here, const Rgb& c, __m128d keep, __m128d amount) {
    const __m128 s = _mm_loadu_ps(&here.r);
    const __m128 moved = _mm_set_ps(0.0f, c.b, c.g, c.r);
    __m128d rg = _mm_add_pd(_mm_mul_pd(keep, _mm_cvtps_pd(s)), _mm_mul_pd(_mm_cvtps_pd(moved), amount));
    __m128d b = _mm_add_pd(_mm_mul_pd(keep, _mm_cvtps_pd(_mm_movehl_ps(s, s))),
                           _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(moved, moved)), amount));
    if constexpr (OutputPremultiplied) {
        const __m128d a = _mm_set1_pd(static_cast<double>(here.a));
        rg = _mm_mul_pd(rg, a);
        b = _mm_mul_pd(b, a);
    }
    const __m128 rgb = _mm_movelh_ps(_mm_cvtpd_ps(rg), _mm_cvtpd_ps(b));
    // Alpha lane from the stored pixel, by bit masks.
    const __m128 alphaMask = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    _mm_storeu_ps(reinterpret_cast<float*>(to), _mm_or_ps(_mm_andnot_ps(alphaMask, rgb), _mm_and_ps(alphaMask, s)));
}
#endif

template <bool Mono, bool Invert, bool OutputPremultiplied>
void writeLine(const LinePlacement& place, const SortSettings& settings, const LineScratch& s) {
    const double amount = settings.amount;
    const double keep = 1.0 - amount;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128d keep2 = _mm_set1_pd(keep);
    const __m128d amount2 = _mm_set1_pd(amount);
#endif
    const Pixel* const straight = s.straight.data();
    const int32_t* const order = s.order.data();
    std::byte* const first = place.outputFirst;
    const int64_t step = place.outputStep;
    const int32_t begin = place.writeBegin;
    const int32_t end = place.writeEnd;
    for (int32_t p = begin; p < end; ++p) {
        const Pixel& here = straight[p];
        const Pixel& moved = straight[order[p]];
        Rgb c{moved.r, moved.g, moved.b};
        if constexpr (Mono) {
            const float m = luminance(c);
            c = {m, m, m};
        }
        if constexpr (Invert) c = {1.0f - c.r, 1.0f - c.g, 1.0f - c.b};
        std::byte* to = first + int64_t{p - begin} * step;
#if defined(__SSE2__) || defined(_M_X64)
        blendPixel<OutputPremultiplied>(to, here, c, keep2, amount2);
#else
        const double a = OutputPremultiplied ? double{here.a} : 1.0;
        const Pixel out{static_cast<float>((keep * double{here.r} + double{c.r} * amount) * a),
                        static_cast<float>((keep * double{here.g} + double{c.g} * amount) * a),
                        static_cast<float>((keep * double{here.b} + double{c.b} * amount) * a), here.a};
        storePixel(to, out);
#endif
    }
}

template <KeyKind Kind>
void keyLineFor(bool sourcePremultiplied, const LinePlacement& place, int32_t n, const SortSettings& settings,
                LineScratch& s) {
    if (sourcePremultiplied) {
        keyLine<Kind, true>(place, n, settings, s);
    } else {
        keyLine<Kind, false>(place, n, settings, s);
    }
}

template <bool Mono, bool Invert>
void writeLineFor(bool outputPremultiplied, const LinePlacement& place, const SortSettings& settings,
                  const LineScratch& s) {
    if (outputPremultiplied) {
        writeLine<Mono, Invert, true>(place, settings, s);
    } else {
        writeLine<Mono, Invert, false>(place, settings, s);
    }
}

}  // namespace

void copyPlacedLine(const LinePlacement& place) {
    for (int32_t p = place.writeBegin; p < place.writeEnd; ++p) {
        // memmove: the scheduler's column blocks are sorted in place, and a
        // host may render in place.
        std::memmove(place.outputFirst + int64_t{p - place.writeBegin} * place.outputStep,
                     place.sourceFirst + p * place.sourceStep, kPixelBytes);
    }
}

bool isPassThrough(const SortSettings& settings) { return !(settings.amount > 0.0) || !(settings.progress > 0.0); }

void sortPlacedLine(const LinePlacement& place, int32_t length, const SortSettings& settings, bool sourcePremultiplied,
                    bool outputPremultiplied, LineScratch& scratch) {
    // A line none of whose positions may be written has no visible result.
    if (place.writeBegin >= place.writeEnd) return;
    if (isPassThrough(settings)) {
        copyPlacedLine(place);
        return;
    }
    const KeyKind kind = keyKindOf(settings);
    switch (kind) {
        case KeyKind::luminance:
            keyLineFor<KeyKind::luminance>(sourcePremultiplied, place, length, settings, scratch);
            break;
        case KeyKind::saturation:
            keyLineFor<KeyKind::saturation>(sourcePremultiplied, place, length, settings, scratch);
            break;
        case KeyKind::hue: keyLineFor<KeyKind::hue>(sourcePremultiplied, place, length, settings, scratch); break;
    }
    sortRuns(scratch, length, kind == KeyKind::hue, settings.direction != 0);
    if (settings.mono) {
        if (settings.invert) {
            writeLineFor<true, true>(outputPremultiplied, place, settings, scratch);
        } else {
            writeLineFor<true, false>(outputPremultiplied, place, settings, scratch);
        }
    } else if (settings.invert) {
        writeLineFor<false, true>(outputPremultiplied, place, settings, scratch);
    } else {
        writeLineFor<false, false>(outputPremultiplied, place, settings, scratch);
    }
}

void sortLine(const ImageView& source, const ImageView& output, const SortSettings& settings,
              const OfxRectI& renderWindow, int32_t line, LineScratch& scratch) {
    if (!viewsAreUsable(source, output)) throw std::invalid_argument("sortLine: unusable image view");
    const int32_t length = lineLength(settings, source);
    if (line < 0 || line >= lineCount(settings, source)) throw std::invalid_argument("sortLine: line out of range");
    if (scratch.size() < length) throw std::invalid_argument("sortLine: scratch shorter than the line");
    const LinePlacement place = placeLine(source, output, settings, renderWindow, line);
    sortPlacedLine(place, length, settings, source.premultiplied, output.premultiplied, scratch);
}

}  // namespace lumeq::pixelsort
