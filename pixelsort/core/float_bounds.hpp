// Exact float stand-ins for comparisons of a float against a double bound:
// for every float v, v >= floatAtLeast(x) exactly when double(v) >= x, and
// v <= floatAtMost(x) exactly when double(v) <= x (x not NaN). Lets a loop
// over floats test double thresholds without widening every value.
#pragma once

#include <cmath>
#include <limits>

namespace lumeq::pixelsort {

// The smallest float not below x.
inline float floatAtLeast(double x) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (x > kMax) return std::numeric_limits<float>::infinity();
    if (x < -kMax)
        return x == -std::numeric_limits<double>::infinity() ? -std::numeric_limits<float>::infinity()
                                                             : -std::numeric_limits<float>::max();
    float f = static_cast<float>(x);
    if (static_cast<double>(f) < x) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// The largest float not above x.
inline float floatAtMost(double x) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (x < -kMax) return -std::numeric_limits<float>::infinity();
    if (x > kMax)
        return x == std::numeric_limits<double>::infinity() ? std::numeric_limits<float>::infinity()
                                                            : std::numeric_limits<float>::max();
    float f = static_cast<float>(x);
    if (static_cast<double>(f) > x) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

}  // namespace lumeq::pixelsort
