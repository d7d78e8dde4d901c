// Coarse measures of an ink buffer, for comparing strokes whose exact
// positions depend on the device's sine.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "tests/scribble/scribble_reference.hpp"

namespace lumeq::scribble::test {

struct InkMeasures {
    uint64_t total = 0;  // sum of all ink
    uint64_t footprint = 0;  // pixels with any ink
    uint64_t alongX = 0;  // sum of |ink(x + 1, y) - ink(x, y)|: large for vertical strokes
    uint64_t alongY = 0;  // sum of |ink(x, y + 1) - ink(x, y)|: large for horizontal strokes
    uint32_t minX = UINT32_MAX, maxX = 0, minY = UINT32_MAX, maxY = 0;  // box of the inked pixels

    uint32_t spanX() const { return footprint ? maxX - minX + 1 : 0; }
    uint32_t spanY() const { return footprint ? maxY - minY + 1 : 0; }
};

inline InkMeasures measureInk(const reference::Ink& ink, uint32_t w, uint32_t h) {
    InkMeasures m;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t v = ink[static_cast<size_t>(y) * w + x];
            m.total += v;
            if (v != 0) {
                ++m.footprint;
                m.minX = x < m.minX ? x : m.minX;
                m.maxX = x > m.maxX ? x : m.maxX;
                m.minY = y < m.minY ? y : m.minY;
                m.maxY = y > m.maxY ? y : m.maxY;
            }
            if (x + 1 < w) {
                m.alongX += static_cast<uint64_t>(std::llabs(int64_t{ink[static_cast<size_t>(y) * w + x + 1]} - v));
            }
            if (y + 1 < h) {
                m.alongY += static_cast<uint64_t>(std::llabs(int64_t{ink[static_cast<size_t>(y + 1) * w + x]} - v));
            }
        }
    }
    return m;
}

}  // namespace lumeq::scribble::test
