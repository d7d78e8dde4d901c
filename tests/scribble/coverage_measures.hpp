// Coverage statistics, for comparing drawings whose strokes need not fall on
// the same pixels: two devices' (their sines differ in the last bits) or a
// proxy's and the full frame's.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/scribble/scribble_reference.hpp"

namespace lumeq::scribble::test {

// Coverage of each pixel, 1 - e^(-ink), as "finish" makes it.
inline std::vector<double> coverage(const reference::Ink& ink) {
    std::vector<double> c(ink.size());
    for (size_t i = 0; i < ink.size(); ++i) c[i] = 1.0 - std::exp(-double(ink[i]) / 4096.0);
    return c;
}

// Mean over boxes of 9 x 9 pixels (clipped at the edges of the w x h image),
// where stroke positions no longer matter.
inline std::vector<double> blurred(const std::vector<double>& c, uint32_t w, uint32_t h) {
    constexpr int r = 4;
    std::vector<double> out(c.size());
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x) {
            double sum = 0.0;
            int n = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u < 0 || v < 0 || u >= int(w) || v >= int(h)) continue;
                    sum += c[size_t(v) * w + size_t(u)];
                    ++n;
                }
            out[size_t(y) * w + size_t(x)] = sum / n;
        }
    return out;
}

inline double mean(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x;
    return s / double(v.size());
}

inline double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const double ma = mean(a), mb = mean(b);
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

}  // namespace lumeq::scribble::test
