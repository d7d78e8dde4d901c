/*
 * Turns one line of pixels into its sorted form in three steps: key every position, sort the
 * eligible runs, then blend and write the part inside the window. The steps meet in LineScratch:
 * keying fills it with straight colours, keys and eligibility, sorting rearranges order, and
 * writing looks colours up through order. Vector passes take whole groups from the front of the
 * line, and the scalar templates finish from where those stopped.
 */
#include "pixelsort/core/line_sort.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "pixelsort/core/float_bounds.hpp"
#include "pixelsort/core/pixel_colour.hpp"
#include "pixelsort/core/pixel_passes.hpp"
#include "pixelsort/core/run_sort.hpp"
#include "pixelsort/core/view_checks.hpp"

namespace lumeq::pixelsort {

namespace {

// Any key other than luminance or saturation counts as hue, the same fallback that sortKey has.
KeyKind keyKindOf(const SortSettings& settings) {
    if (settings.key == kKeyLuminance) return KeyKind::luminance;
    if (settings.key == kKeySaturation) return KeyKind::saturation;
    return KeyKind::hue;
}

// The passes of the width the processor runs; null for the scalar forms alone.
const PixelPasses* vectorPasses() { return pixelPassesFor(simd::activeSimdWidth()); }

// Pass 1 in its scalar form, positions [from, count): order = identity, and per
// position its straight colour, key and eligibility. Each pixel is read and
// keyed exactly once.
template <KeyKind Kind, bool SourcePremultiplied>
void keyPositions(const KeyPass& k, int32_t from) {
    for (int32_t p = from; p < k.count; ++p) {
        const Pixel px = loadPixel(k.source + p * k.sourceStep);
        const Rgb c = unpremultiply(px, SourcePremultiplied);
        const float lum = luminance(c);
        float key;
        if constexpr (Kind == KeyKind::luminance) {
            key = lum;
        } else if constexpr (Kind == KeyKind::saturation) {
            key = saturationKey(c);
        } else {
            const int step = hueStep(c);
            key = hueKeyFromStep(step);  // NaN without a hue: never eligible
            // An unsigned byte cannot hold the -1 of a missing hue, so 0 stands in; the NaN key is
            // what keeps the pixel out of a run.
            k.hueSteps[p] = static_cast<uint8_t>(step < 0 ? 0 : step);
        }
        // The scratch is reused, so order still holds the previous line's permutation until it is
        // reset here.
        k.order[p] = p;
        k.keys[p] = key;
        k.straight[p] = Pixel{c.r, c.g, c.b, px.a};
        // Non-short-circuit &: no branches on picture content.
        k.eligible[p] =
            static_cast<uint8_t>((px.a > k.tinyAtMost) & std::isfinite(key) &&
                                 std::isfinite(lum) & (lum >= k.lowest) & (lum <= k.highest) & (p < k.eligibleEnd));
    }
}

template <KeyKind Kind>
void keyPositionsOfKind(const KeyPass& k, int32_t from) {
    if (k.premultiplied) {
        keyPositions<Kind, true>(k, from);
    } else {
        keyPositions<Kind, false>(k, from);
    }
}

void keyLine(const LinePlacement& place, int32_t n, const SortSettings& settings, bool sourcePremultiplied,
             LineScratch& s, const PixelPasses* passes) {
    // The double-precision tests as exact float comparisons (see float_bounds.hpp).
    static const float tinyAtMost = floatAtMost(kTinyValue);
    static const float tinyAtLeast = floatAtLeast(kTinyValue);
    static const float saturationAtLeast = floatAtLeast(kHueMinimumSaturation);
    const bool thresholdsUsable = !std::isnan(settings.minimum) && !std::isnan(settings.maximum);
    const double progressLimit = static_cast<double>(n) * settings.progress;
    // Rounded up, so a partly reached position counts: 10 positions at progress 0.25 give 2.5,
    // hence 3, and positions 0 to 2 may move.
    const auto progressEnd = static_cast<int32_t>(std::min<double>(n, std::ceil(progressLimit)));
    KeyPass k;
    k.source = place.sourceFirst;
    k.sourceStep = place.sourceStep;
    k.count = n;
    k.kind = keyKindOf(settings);
    k.premultiplied = sourcePremultiplied;
    k.tinyAtMost = tinyAtMost;
    k.tinyAtLeast = tinyAtLeast;
    k.saturationAtLeast = saturationAtLeast;
    k.lowest = floatAtLeast(settings.minimum);
    k.highest = floatAtMost(settings.maximum);
    k.eligibleEnd = thresholdsUsable ? progressEnd : 0;  // NaN thresholds admit nothing
    k.order = s.order.data();
    k.keys = s.keys.data();
    k.eligible = s.eligible.data();
    k.hueSteps = s.hueSteps.data();
    k.straight = s.straight.data();
    // With eight lanes and 21 positions the vector pass does 16, leaving 16 to 20 to the scalar
    // loop; without a vector pass that loop starts at 0.
    const int32_t done = passes != nullptr ? passes->keys(k) : 0;
    switch (k.kind) {
        case KeyKind::luminance: keyPositionsOfKind<KeyKind::luminance>(k, done); break;
        case KeyKind::saturation: keyPositionsOfKind<KeyKind::saturation>(k, done); break;
        case KeyKind::hue: keyPositionsOfKind<KeyKind::hue>(k, done); break;
    }
}

// Pass 3 in its scalar form, from position `from`: every writable position gets
// ((1 - amount) * S + C * amount) * A in double precision, where C is the
// (mono, inverted) straight colour the sort brought there, and keeps the alpha
// that stood there, bit for bit.
template <bool Mono, bool Invert, bool OutputPremultiplied>
void blendPositions(const BlendPass& b, int32_t from) {
    for (int32_t p = from; p < b.end; ++p) {
        const Pixel& here = b.straight[p];
        // Both colours come from the scratch, filled for the whole line before any write, so
        // rendering in place cannot overwrite a colour still needed. A position outside every run
        // blends with its own colour, which mono and invert still change.
        const Pixel& moved = b.straight[b.order[p]];
        Rgb c{moved.r, moved.g, moved.b};
        if constexpr (Mono) {
            const float m = luminance(c);
            c = {m, m, m};
        }
        if constexpr (Invert) c = {1.0f - c.r, 1.0f - c.g, 1.0f - c.b};
        const double a = OutputPremultiplied ? double{here.a} : 1.0;
        // With amount 0.25, a standing 0.8 and an arriving 0.4 give 0.75 * 0.8 + 0.4 * 0.25 = 0.7,
        // stored as 0.35 under alpha 0.5 when the output is premultiplied.
        const Pixel out{static_cast<float>((b.keep * double{here.r} + double{c.r} * b.amount) * a),
                        static_cast<float>((b.keep * double{here.g} + double{c.g} * b.amount) * a),
                        static_cast<float>((b.keep * double{here.b} + double{c.b} * b.amount) * a), here.a};
        storePixel(b.output + int64_t{p - b.begin} * b.outputStep, out);
    }
}

template <bool Mono, bool Invert>
void blendPositionsAs(const BlendPass& b, int32_t from) {
    if (b.outputPremultiplied) {
        blendPositions<Mono, Invert, true>(b, from);
    } else {
        blendPositions<Mono, Invert, false>(b, from);
    }
}

void writeLine(const LinePlacement& place, const SortSettings& settings, bool outputPremultiplied, const LineScratch& s,
               const PixelPasses* passes) {
    BlendPass b;
    b.straight = s.straight.data();
    b.order = s.order.data();
    b.begin = place.writeBegin;
    b.end = place.writeEnd;
    b.output = place.outputFirst;
    b.outputStep = place.outputStep;
    b.keep = 1.0 - settings.amount;
    b.amount = settings.amount;
    b.mono = settings.mono;
    b.invert = settings.invert;
    b.outputPremultiplied = outputPremultiplied;
    // The blend pass counts from begin, whereas the key pass counts from position 0, so begin is
    // added to reach the first position left over.
    const int32_t from = b.begin + (passes != nullptr ? passes->blend(b) : 0);
    if (b.mono) {
        if (b.invert) {
            blendPositionsAs<true, true>(b, from);
        } else {
            blendPositionsAs<true, false>(b, from);
        }
    } else if (b.invert) {
        blendPositionsAs<false, true>(b, from);
    } else {
        blendPositionsAs<false, false>(b, from);
    }
}

}  // namespace

void copyPlacedLine(const LinePlacement& place) {
    // The source is addressed from position 0 of the line but the output from writeBegin: with
    // writeBegin at 5, source position 5 goes to outputFirst itself.
    for (int32_t p = place.writeBegin; p < place.writeEnd; ++p) {
        // memmove: the scheduler's column blocks are sorted in place, and a
        // host may render in place.
        std::memmove(place.outputFirst + int64_t{p - place.writeBegin} * place.outputStep,
                     place.sourceFirst + p * place.sourceStep, kPixelBytes);
    }
}

// Negated comparisons make NaN count as 0 too, since NaN > 0.0 is false.
bool isPassThrough(const SortSettings& settings) { return !(settings.amount > 0.0) || !(settings.progress > 0.0); }

void sortPlacedLine(const LinePlacement& place, int32_t length, const SortSettings& settings, bool sourcePremultiplied,
                    bool outputPremultiplied, LineScratch& scratch) {
    // A line none of whose positions may be written has no visible result.
    if (place.writeBegin >= place.writeEnd) return;
    // Decided before keying, because dividing by alpha and multiplying back could change bits.
    // Neither mono nor invert applies on this path, and the bytes are copied whatever the two
    // premultiplied flags say.
    if (isPassThrough(settings)) {
        copyPlacedLine(place);
        return;
    }
    const PixelPasses* passes = vectorPasses();
    // Keys the full length even when the window covers only part of it, since a run may bring in a
    // colour from outside the window.
    keyLine(place, length, settings, sourcePremultiplied, scratch, passes);
    sortRuns(scratch, length, keyKindOf(settings) == KeyKind::hue, settings.direction != 0);
    writeLine(place, settings, outputPremultiplied, scratch, passes);
}

void sortLine(const SortImage& source, const SortImage& output, const SortSettings& settings,
              const OfxRectI& renderWindow, int32_t line, LineScratch& scratch) {
    // These checks come before the line is placed, as placement relies on usable views and a valid
    // index. sortPlacedLine repeats none of them, so its other callers must meet the same
    // conditions themselves.
    if (!viewsAreUsable(source, output)) throw std::invalid_argument("sortLine: unusable image view");
    const int32_t length = lineLength(settings, source);
    if (line < 0 || line >= lineCount(settings, source)) throw std::invalid_argument("sortLine: line out of range");
    if (scratch.size() < length) throw std::invalid_argument("sortLine: scratch shorter than the line");
    const LinePlacement place = placeLine(source, output, settings, renderWindow, line);
    sortPlacedLine(place, length, settings, source.premultiplied, output.premultiplied, scratch);
}

}  // namespace lumeq::pixelsort
