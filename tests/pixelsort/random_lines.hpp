// Random pixels and settings that stress the sort: many equal keys, signed
// zeros, NaN, infinities, denormals, transparent pixels cutting runs of every
// length, and long runs of continuous keys.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "pixelsort/core/pixel_address.hpp"
#include "pixelsort/core/sort_settings.hpp"

namespace lumeq::pixelsort::test {

// Draws pixels and sort settings from one seeded generator, so a failure can be repeated by making
// the same calls in the same order. Call newLine before each line: it sets the odds that pixel
// then uses for special values and transparency. Before the first such call both odds are zero and
// channels come from the short list of repeated values. Adding or removing a draw anywhere shifts
// everything drawn after it.
class RandomPixels {
public:
    explicit RandomPixels(uint64_t seed) : rng_(seed) {}

    // A fresh style for the next line: how often pixels are special or cut runs.
    void newLine() {
        transparentChance_ = pick({0.0, 0.02, 0.1, 0.3, 0.6});
        // Zero is listed twice, so about half the lines have no special values.
        specialChance_ = pick({0.0, 0.0, 0.01, 0.05});
        continuous_ = chance(0.3);
    }

    Pixel pixel() {
        // Braces fix the evaluation order left to right, so a seed gives the same channel order on
        // different compilers.
        Pixel p{channel(), channel(), channel(), alpha()};
        if (!continuous_ && chance(0.5)) p.g = p.b = p.r;  // greys: many luminance ties
        return p;
    }

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }
    template <typename T>
    T pick(std::initializer_list<T> values) {
        // The list must not be empty. A value listed twice is twice as likely.
        return *(values.begin() + integer(0, static_cast<int>(values.size()) - 1));
    }

    SortSettings settings() {
        SortSettings s;
        s.orientation = 0;
        // Includes values besides 0 and 1 on purpose; the reference sort treats each nonzero
        // direction as descending.
        s.direction = pick({0, 1, -1, 7});
        s.key = pick({0, 0, 1, 1, 2, 2, 9});
        switch (integer(0, 4)) {
            case 0:
                s.minimum = 0.0;
                s.maximum = 1.0;
                break;
            case 1:
                s.minimum = -1e30;
                s.maximum = 1e30;
                break;
            case 2:
                s.minimum = uniform(-0.1, 0.5);
                // The maximum is the minimum plus a non-negative width, so the range is never
                // reversed.
                s.maximum = s.minimum + uniform(0.0, 0.8);
                break;
            case 3: s.minimum = s.maximum = 0.5; break;  // greys of 0.5 are eligible, others not
            default:
                s.minimum = 0.15;
                s.maximum = 1.0;
                break;
        }
        s.progress = pick({1.0, 1.0, 0.5, 0.0}) + (chance(0.3) ? uniform(0.0, 0.5) : 0.0);
        // The addition above can overshoot: 1.0 + 0.25 comes back to 1.0.
        s.progress = std::min(s.progress, 1.0);
        s.amount = pick({1.0, 1.0, 0.5, 0.0, 0.25});
        s.mono = chance(0.25);
        s.invert = chance(0.25);
        return s;
    }

private:
    float channel() {
        if (chance(specialChance_)) {
            return pick({std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e-40f, -1e-41f, 3e38f, -3e38f});
        }
        if (continuous_) return static_cast<float>(uniform(-0.2, 1.3));
        // Holds 0.5 and the next float above it, so keys that differ by a single bit must still be
        // ordered.
        return pick({0.0f, -0.0f, 0.25f, 0.5f, 0.5f, 0.75f, 1.0f, std::nextafter(0.5f, 1.0f), 2.0f, -0.5f});
    }

    float alpha() {
        // None of these exceeds the reference's alpha limit of 0.00001, so each one ends a run.
        if (chance(transparentChance_)) return pick({0.0f, -0.0f, 0.00001f, -1.0f});
        if (chance(specialChance_)) return pick({std::numeric_limits<float>::quiet_NaN(), 1.1e-5f, 1e-40f});
        return chance(0.5) ? 1.0f : static_cast<float>(uniform(0.01, 1.0));
    }

    std::mt19937_64 rng_;
    double transparentChance_ = 0.0;
    double specialChance_ = 0.0;
    bool continuous_ = false;
};

}  // namespace lumeq::pixelsort::test
