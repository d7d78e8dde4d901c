// The sorter's definition written as plainly as possible: the reference the
// fast implementation must match bit for bit. One line at a time, every
// pixel read through its coordinates, runs sorted with std::stable_sort on
// the keys. Shared by the tests and the benchmark (as the plain sort).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "frame/ofx_rect.hpp"
#include "pixelsort/core/sort_image.hpp"
#include "pixelsort/core/pixel_address.hpp"
#include "pixelsort/core/pixel_colour.hpp"
#include "pixelsort/core/sort_settings.hpp"

namespace lumeq::pixelsort::reference {

// Sorts a line in three stages: read its pixels into a private copy, find runs of eligible pixels
// and sort an index list within each, then write the result through that list. Positions along a
// line are turned into local coordinates, and those into addresses, by two small helpers. Because
// a line is read whole before it is written, and writes only its own pixels, source and output may
// be the same memory.
struct LocalPoint {
    int64_t column, row;
};

// Works in 64 bits so large images can't overflow the product; a negative row stride works too,
// stepping backwards from row 0.
inline std::byte* addressOf(const SortImage& v, int64_t column, int64_t row) {
    return reinterpret_cast<std::byte*>(v.data) + row * int64_t{v.rowBytes} + column * 16;
}

inline LocalPoint positionOnLine(const SortSettings& s, const SortImage& source, int32_t line, int32_t p) {
    if (s.orientation == 0) return {p, line};
    // Vertical lines run from the highest row down: with height 10, position 0 is row 9 and
    // position 9 is row 0.
    return {line, int64_t{source.height()} - 1 - p};
}

// Sorts one line of source into output; settings must be normalised. Also
// hands back the order it found, for tests that look at the permutation.
inline std::vector<int32_t> sortLine(const SortImage& source, const SortImage& output, const SortSettings& s,
                                     const OfxRectI& window, int32_t line) {
    const int32_t n = s.orientation == 0 ? source.width() : source.height();
    std::vector<Pixel> pixels(n);
    for (int32_t p = 0; p < n; ++p) {
        const LocalPoint at = positionOnLine(s, source, line, p);
        pixels[p] = loadPixel(addressOf(source, at.column, at.row));
    }

    std::vector<int32_t> order(n);
    // Starts as the identity, so pixels outside a run, and whole pass-through lines, keep their
    // places.
    std::iota(order.begin(), order.end(), 0);
    const bool passThrough = s.amount <= 0.0 || s.progress <= 0.0;
    if (!passThrough) {
        std::vector<float> keys(n);
        std::vector<bool> eligible(n);
        for (int32_t p = 0; p < n; ++p) {
            const Rgb c = unpremultiply(pixels[p], source.premultiplied);
            const float lum = luminance(c);
            keys[p] = sortKey(c, s.key);
            // Limits are compared in double, without rounding them to float. Progress cuts by
            // position: 10 pixels at 0.25 give p < 2.5, so positions 0, 1 and 2 can take part.
            eligible[p] = double{pixels[p].a} > 0.00001 && std::isfinite(keys[p]) && std::isfinite(lum) &&
                          s.minimum <= double{lum} && double{lum} <= s.maximum &&
                          static_cast<double>(p) < static_cast<double>(n) * s.progress;
        }
        for (int32_t p = 0; p < n;) {
            if (!eligible[p]) {
                ++p;
                continue;
            }
            int32_t q = p;
            while (q < n && eligible[q]) ++q;
            // Equal keys keep their line order in both directions, so descending isn't simply
            // ascending reversed. NaN keys were ruled out by eligibility; they would break the
            // ordering the sort relies on.
            std::stable_sort(order.begin() + p, order.begin() + q, [&](int32_t a, int32_t b) {
                return s.direction == 0 ? keys[a] < keys[b] : keys[a] > keys[b];
            });
            p = q;
        }
    }

    for (int32_t p = 0; p < n; ++p) {
        const LocalPoint at = positionOnLine(s, source, line, p);
        const int64_t x = source.bounds.x1 + at.column;
        const int64_t y = source.bounds.y1 + at.row;
        // The window limits only what is written. The line was sorted whole, since pixels outside
        // the window can move into it.
        if (x < window.x1 || x >= window.x2 || y < window.y1 || y >= window.y2) continue;
        if (x < output.bounds.x1 || x >= int64_t{output.bounds.x1} + output.width()) continue;
        if (y < output.bounds.y1 || y >= int64_t{output.bounds.y1} + output.height()) continue;
        std::byte* to = addressOf(output, x - output.bounds.x1, y - output.bounds.y1);
        const Pixel& here = pixels[p];
        // Copies the stored pixel as it is, because unpremultiplying and multiplying back could
        // change bits.
        if (passThrough) {
            storePixel(to, here);
            continue;
        }
        const Rgb sc = unpremultiply(here, source.premultiplied);
        Rgb c = unpremultiply(pixels[order[p]], source.premultiplied);
        // Mono comes before invert: luminance 0.3 becomes grey 0.7.
        if (s.mono) {
            const float m = luminance(c);
            c = {m, m, m};
        }
        if (s.invert) c = {1.0f - c.r, 1.0f - c.g, 1.0f - c.b};
        // Alpha belongs to the position, not to the colour that moved there, so transparency stays
        // put.
        const double a = output.premultiplied ? double{here.a} : 1.0;
        Pixel out;
        // Blends in double and rounds to float once at the end. With amount 0.75, 0.2 here and 0.6
        // arriving give 0.05 + 0.45 = 0.5, then 0.25 if alpha is 0.5 and the output premultiplied.
        out.r = static_cast<float>(((1.0 - s.amount) * sc.r + c.r * s.amount) * a);
        out.g = static_cast<float>(((1.0 - s.amount) * sc.g + c.g * s.amount) * a);
        out.b = static_cast<float>(((1.0 - s.amount) * sc.b + c.b * s.amount) * a);
        // Copies bytes so that even a NaN alpha keeps its exact bits.
        std::memcpy(&out.a, &here.a, sizeof out.a);
        storePixel(to, out);
    }
    return order;
}

// Output pixels that no source pixel covers are left untouched.
inline void sortImage(const SortImage& source, const SortImage& output, const SortSettings& s, const OfxRectI& window) {
    const int32_t lines = s.orientation == 0 ? source.height() : source.width();
    for (int32_t line = 0; line < lines; ++line) sortLine(source, output, s, window, line);
}

}  // namespace lumeq::pixelsort::reference
