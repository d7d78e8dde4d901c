// Control values and small synthetic pictures for the Scribble kernel tests.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "scribble/kernels/scribble_settings.hpp"
#include "tests/scribble/scribble_reference.hpp"

namespace lumeq::scribble::test {

// The 15 values in the order of Settings fields 3 to 17, as the engine takes them.
struct Values {
    float density = 0.65f;
    float length = 0.65f;
    float thickness = 0.3f;
    float curve = 0.4f;
    float amount = 1.0f;
    float style = 0.0f;
    float motion = 0.0f;
    float seed = 0.25f;
    float premult = 0.0f;
    float lr = 0.0f, lg = 0.0f, lb = 0.0f;
    float br = 1.0f, bg = 1.0f, bb = 1.0f;

    std::array<float, kSettingsValueCount> array() const;
};

Settings makeSettings(uint32_t w, uint32_t h, const Values& values, RenderScale scale = {});

// The values a preset of the "Preset" menu sets (by its entry, e.g. "Rabisco
// denso"), over the defaults above for the controls no preset sets, read from
// the effect's preset table as a host's double would reach the kernels.
// Throws std::invalid_argument for a name that is no preset.
Values presetValues(std::string_view preset);
// The defaults with the stroke controls given (a made-up set, or a corner of
// the controls' ranges).
Values strokeValues(float density, float length, float thickness, float curve, float style);

using reference::Float2;
using reference::Float4;
using reference::Image;
using reference::Ink;

// Grey picture whose luminance is f(x, y) in 0 to 1, alpha 1.
template <typename F>
Image greyImage(uint32_t w, uint32_t h, F f) {
    Image image(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const float v = f(static_cast<float>(x), static_cast<float>(y));
            image[static_cast<size_t>(y) * w + x] = {v, v, v, 1.0f};
        }
    }
    return image;
}

// Concentric rings: every orientation of the field, strong gradients.
Image ringsImage(uint32_t w, uint32_t h);
// Coloured, smoothly varying picture whose alpha runs through 0, values at
// and around 1e-6, and up to 1; colours premultiplied by alphas from 0.25 up,
// left as they are below.
Image premultipliedImage(uint32_t w, uint32_t h);
// Deterministic noise in every channel, alpha included.
Image noiseImage(uint32_t w, uint32_t h, uint32_t seed);

}  // namespace lumeq::scribble::test
