// Elementwise comparison of device results with the CPU reference.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

#include "tests/scribble/scribble_reference.hpp"

namespace lumeq::scribble::test {

// Which components of a pixel to compare; all four unless a test says so.
using ComponentMask = std::function<bool(size_t pixel, int component)>;

// Every compared component within abs + rel * |expected| (NaN only where NaN
// is expected). Reports the count and the first few differences.
inline ::testing::AssertionResult imagesNear(const reference::Image& actual, const reference::Image& expected,
                                             uint32_t w, float abs, float rel, const ComponentMask& mask = {}) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size();
    }
    size_t bad = 0;
    std::ostringstream first;
    for (size_t i = 0; i < actual.size(); ++i) {
        const float a[4] = {actual[i].x, actual[i].y, actual[i].z, actual[i].w};
        const float e[4] = {expected[i].x, expected[i].y, expected[i].z, expected[i].w};
        for (int c = 0; c < 4; ++c) {
            if (mask && !mask(i, c)) {
                continue;
            }
            const bool same =
                std::isnan(e[c]) ? std::isnan(a[c]) : std::fabs(a[c] - e[c]) <= abs + rel * std::fabs(e[c]);
            if (!same && bad++ < 5) {
                first << "\n  pixel (" << i % w << ", " << i / w << ") component " << c << ": device " << a[c]
                      << ", reference " << e[c];
            }
        }
    }
    if (bad == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << bad << " components differ" << first.str();
}

}  // namespace lumeq::scribble::test
