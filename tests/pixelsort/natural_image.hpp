// A natural-looking test picture made in code: a sky-to-ground gradient,
// several octaves of value noise for texture, hard-edged shapes for edges,
// and a little grain. Deterministic for a given seed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tests/support/sorter_image.hpp"

namespace lumeq::pixelsort::test {

namespace natural {

// Builds a picture pixel by pixel from nothing but the coordinates, the image size and the seed,
// so the same inputs give the same picture. Integer hashes become lattice values, these are
// blended into smooth noise, and five scales of it are summed to steer the horizon, clouds and
// ground texture. The painter then layers in a fixed order: background, sun, blocks, grain. A
// later layer overwrites an earlier one, except for the grain, which is added on top.
inline uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

// Keeps the top 24 bits of the hash and divides by 2^24. A float holds 24 bits exactly, so the
// largest result is 16777215/16777216 and nothing rounds up to 1. Negative coordinates wrap to
// large unsigned values, which is well defined.
inline float lattice(int32_t x, int32_t y, uint32_t seed) {
    return static_cast<float>(hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed) >> 8) / 16777216.0f;
}

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with zero slope at both ends, so neighbouring lattice cells
// join without a visible crease.
inline float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise in [0, 1) at (x, y) with lattice spacing `cell` pixels.
inline float valueNoise(float x, float y, float cell, uint32_t seed) {
    const float fx = x / cell;
    const float fy = y / cell;
    // Rounds down, not toward zero: -0.25 must land in cell -1 with fraction 0.75, or the fraction
    // would be negative.
    const int32_t ix = static_cast<int32_t>(std::floor(fx));
    const int32_t iy = static_cast<int32_t>(std::floor(fy));
    const float tx = smooth(fx - static_cast<float>(ix));
    const float ty = smooth(fy - static_cast<float>(iy));
    // Blends along x on the two lattice rows around the point; the return line then blends those
    // two along y.
    const float a = lattice(ix, iy, seed) + (lattice(ix + 1, iy, seed) - lattice(ix, iy, seed)) * tx;
    const float b = lattice(ix, iy + 1, seed) + (lattice(ix + 1, iy + 1, seed) - lattice(ix, iy + 1, seed)) * tx;
    return a + (b - a) * ty;
}

inline float fractalNoise(float x, float y, float cell, uint32_t seed) {
    float sum = 0.0f;
    float weight = 0.5f;
    for (int octave = 0; octave < 5; ++octave) {
        // Each octave takes its own seed, so the finer layers don't repeat the coarse one's
        // lattice values.
        sum += weight * valueNoise(x, y, cell, seed + static_cast<uint32_t>(octave));
        cell *= 0.5f;
        weight *= 0.5f;
    }
    // The five weights, 0.5 down to 0.03125, add up to 0.96875; dividing by that restores the full
    // 0 to 1 range.
    return sum / 0.96875f;
}

}  // namespace natural

inline void paintNaturalImage(TestImage& image, uint32_t seed) {
    const ImageShape& shape = image.shape();
    // At least 1, so an empty image causes no division by zero; the loops then simply don't run.
    const float w = static_cast<float>(std::max(shape.width, 1));
    const float h = static_cast<float>(std::max(shape.height, 1));
    const float scale = std::min(w, h);
    for (int32_t row = 0; row < shape.height; ++row) {
        const float v = static_cast<float>(row) / h;  // 0 at the bottom, 1 at the top
        for (int32_t col = 0; col < shape.width; ++col) {
            const float u = static_cast<float>(col) / w;
            const float x = static_cast<float>(col);
            const float y = static_cast<float>(row);
            const float n = natural::fractalNoise(x, y, scale * 0.25f, seed);
            // Sampled at y = 0, so all rows of a column agree on one horizon, between 0.40 and
            // 0.50.
            const float horizon = 0.45f + 0.1f * (natural::fractalNoise(x, 0.0f, scale * 0.3f, seed + 17) - 0.5f);
            float r, g, b;
            if (v > horizon) {  // sky: bright, blue, with soft clouds
                // No cloud up to n = 0.45 and full cloud from 0.85; n = 0.65 gives half.
                const float cloud = std::clamp((n - 0.45f) * 2.5f, 0.0f, 1.0f);
                r = 0.35f + 0.4f * v + 0.5f * cloud;
                g = 0.5f + 0.3f * v + 0.45f * cloud;
                b = 0.8f + 0.15f * v + 0.2f * cloud;
            } else {  // ground: darker, green-brown, textured
                r = 0.15f + 0.35f * n + 0.1f * u;
                g = 0.2f + 0.4f * n;
                b = 0.05f + 0.15f * n;
            }
            // Hard-edged shapes: a sun and a few dark blocks.
            const float du = (u - 0.72f) * w / scale;
            const float dv = (v - 0.75f) * h / scale;
            // Offsets are measured in units of the shorter side, which keeps the sun round in a
            // wide or tall image. Its radius is about 0.11 of that side.
            if (du * du + dv * dv < 0.012f) {
                r = 1.2f;
                g = 1.0f;
                b = 0.6f;
            }
            // Left edges fall at 0.10, 0.32, 0.54 and 0.76 and the tops at 0.25, 0.30, 0.35 and
            // 0.25, below the lowest possible horizon of 0.40, so the blocks stand wholly on the
            // ground.
            for (int k = 0; k < 4; ++k) {
                const float bx = 0.1f + 0.22f * static_cast<float>(k);
                const float top = 0.25f + 0.05f * static_cast<float>(k % 3);
                if (u > bx && u < bx + 0.06f && v < top) {
                    r = 0.08f + 0.02f * static_cast<float>(k);
                    g = 0.07f;
                    b = 0.1f;
                }
            }
            // One offset within 0.02 either way, shared by the three channels. Nothing is clamped
            // afterwards, so the sun's red stays above 1.
            const float grain = 0.04f * (natural::lattice(col, row, seed + 99) - 0.5f);
            image.set(col, row, Pixel{r + grain, g + grain, b + grain, 1.0f});
        }
    }
}

}  // namespace lumeq::pixelsort::test
