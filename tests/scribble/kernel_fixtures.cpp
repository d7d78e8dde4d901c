/*
 * Builds the inputs of the scribble tests: control values, the kernel settings made from them, and
 * synthetic images. Values come from a named preset or from a few stroke numbers, and array() or
 * makeSettings then lays them out in the order the engine and the kernels expect. The images are
 * computed from their size, and the noise also from a seed, so a repeated call gives the same
 * input.
 */
#include "tests/scribble/kernel_fixtures.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

#include "scribble/scribble_controls.hpp"

namespace lumeq::scribble::test {

// The order is the contract, the same as in makeSettings after w and h. All entries are floats, so
// a swapped pair would still compile.
std::array<float, kSettingsValueCount> Values::array() const {
    return {density, length, thickness, curve, amount, style, motion, seed, premult, lr, lg, lb, br, bg, bb};
}

Settings makeSettings(uint32_t w, uint32_t h, const Values& v, RenderScale scale) {
    Settings s{w,      h,         v.density, v.length, v.thickness, v.curve, v.amount, v.style, v.motion,
               v.seed, v.premult, v.lr,      v.lg,     v.lb,        v.br,    v.bg,     v.bb};
    setRenderScale(s, scale);
    return s;
}

Values presetValues(std::string_view preset) {
    const auto& entries = control_entries::kPresetEntries;
    // Comparing a string_view with each name compares the text, not the pointers.
    const auto entry =
        std::find_if(std::begin(entries), std::end(entries), [&](const char* name) { return preset == name; });
    // The first entry is the user's own choice, which sets nothing.
    if (entry == std::begin(entries) || entry == std::end(entries))
        throw std::invalid_argument("no preset named \"" + std::string(preset) + "\"");
    // Maps control names to members. Amount, motion, seed and premult are not listed, so a preset
    // that set one would throw below rather than be ignored.
    const std::pair<const char*, float Values::*> fields[] = {
        {kParamDensity, &Values::density}, {kParamLength, &Values::length}, {kParamThickness, &Values::thickness},
        {kParamCurve, &Values::curve},     {kParamStyle, &Values::style},   {kParamLineRed, &Values::lr},
        {kParamLineGreen, &Values::lg},    {kParamLineBlue, &Values::lb},   {kParamPaperRed, &Values::br},
        {kParamPaperGreen, &Values::bg},   {kParamPaperBlue, &Values::bb},
    };
    // The first entry has no row of values, hence the minus 1; the check above keeps it from going
    // below zero. With 11 columns, entry 2 would be row 1 and read values 11 to 21.
    const size_t row = static_cast<size_t>(entry - std::begin(entries)) - 1;
    const size_t columns = kPresets.controls.size();
    Values values;
    for (size_t c = 0; c < columns; ++c) {
        const std::string_view control = kPresets.controls[c];
        const auto field =
            std::find_if(std::begin(fields), std::end(fields), [&](const auto& f) { return control == f.first; });
        if (field == std::end(fields))
            throw std::invalid_argument("a preset sets \"" + std::string(control) + "\", which no value here holds");
        values.*(field->second) = static_cast<float>(kPresets.values[row * columns + c]);
    }
    return values;
}

Values strokeValues(float density, float length, float thickness, float curve, float style) {
    Values v;
    v.density = density;
    v.length = length;
    v.thickness = thickness;
    v.curve = curve;
    v.style = style;
    return v;
}

// Grey rings between 0.05 and 0.95, about 18 pixels apart (2π / 0.35), around a point off the
// centre.
Image ringsImage(uint32_t w, uint32_t h) {
    const float cx = 0.43f * static_cast<float>(w);
    const float cy = 0.57f * static_cast<float>(h);
    return greyImage(w, h, [&](float x, float y) {
        const float r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        return 0.5f + 0.45f * std::cos(r * 0.35f);
    });
}

Image premultipliedImage(uint32_t w, uint32_t h) {
    static const float kAlphas[] = {0.0f, 1e-7f, 1e-6f, 2e-6f, 0.25f, 0.5f, 1.0f};
    Image image(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const float fx = static_cast<float>(x) / static_cast<float>(w);
            const float fy = static_cast<float>(y) / static_cast<float>(h);
            // Blocks of 3 x 5 pixels share an alpha: pixel (4, 6) takes index 1 + 1 = 2, which is
            // 1e-6.
            const float a = kAlphas[(x / 3 + y / 5) % 7];
            const float r = 0.5f + 0.5f * std::sin(9.0f * fx + 2.0f * fy);
            const float g = fx * fy;
            const float b = 1.0f - fy;
            // Near-transparent pixels keep colours far above their alpha, as
            // an upstream effect may leave them: dividing them would show.
            const float k = a < 0.25f ? 1.0f : a;
            image[static_cast<size_t>(y) * w + x] = {r * k, g * k, b * k, a};
        }
    }
    return image;
}

Image noiseImage(uint32_t w, uint32_t h, uint32_t seed) {
    // Xorshift never leaves a state of zero; the added 1 makes seed 0 start at 1.
    uint32_t state = seed * 2654435761u + 1u;
    auto next = [&]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The upper 24 bits over 2²⁴ fit a float exactly and stay below 1.
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    Image image(static_cast<size_t>(w) * h);
    for (auto& p : image) {
        // Braces evaluate left to right, so the components take the sequence in a fixed order.
        p = {next(), next(), next(), next()};
    }
    return image;
}

}  // namespace lumeq::scribble::test
