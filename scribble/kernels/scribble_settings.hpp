// Records shared by the Scribble kernels and the code that feeds them. Their
// layouts are fixed: the kernel source declares the same fields in the same
// order, and the engine uploads these bytes as they are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumeq::scribble {

// Element 0 of the buffer bound at t1: image size, the 15 control values and
// the render scale.
struct Settings {
    uint32_t w;
    uint32_t h;
    float density;
    float length;
    float thickness;
    float curve;
    float amount;
    float style;
    float motion;
    float seed;
    float premult;
    float lr, lg, lb;
    float br, bg, bb;
    // This image's pixels per full-frame pixel, along x and y (the host's
    // render scale), and the full frame's size in its own pixels: w / scaleX
    // and h / scaleY, computed once here so that the kernels and the engine's
    // launch size use the same values.
    float scaleX = 1.0f, scaleY = 1.0f;
    float frameW = 0.0f, frameH = 0.0f;
};
static_assert(sizeof(Settings) == 84, "Settings is 21 four-byte fields");
static_assert(offsetof(Settings, density) == 8 && offsetof(Settings, bb) == 64 && offsetof(Settings, frameH) == 80);

// The number of control values that follow w and h in Settings.
inline constexpr int kSettingsValueCount = 15;

// Those control values, in their order.
inline constexpr float Settings::*kControlFields[kSettingsValueCount] = {
    &Settings::density, &Settings::length, &Settings::thickness, &Settings::curve,   &Settings::amount,
    &Settings::style,   &Settings::motion, &Settings::seed,      &Settings::premult, &Settings::lr,
    &Settings::lg,      &Settings::lb,     &Settings::br,        &Settings::bg,      &Settings::bb,
};

// The host's render scale: the image's pixels per full-frame pixel, per axis.
struct RenderScale {
    float x = 1.0f, y = 1.0f;
};

// Settings' render scale fields for an image of w x h pixels.
inline void setRenderScale(Settings& settings, RenderScale scale) {
    settings.scaleX = scale.x;
    settings.scaleY = scale.y;
    settings.frameW = static_cast<float>(settings.w) / scale.x;
    settings.frameH = static_cast<float>(settings.h) / scale.y;
}

// A record of the control values given in their order (density ... bb) and
// the render scale, the image sizes left for the engine to fill.
Settings settingsWithControls(const std::array<float, kSettingsValueCount>& values, RenderScale scale = {});

// Constant block at b0, rewritten for every band of work.
struct DispatchRegion {
    uint32_t dispatchBase;
    uint32_t qualityDivisor;
    uint32_t inputBGRA;
    uint32_t dispatchPadding;
};
static_assert(sizeof(DispatchRegion) == 16);

}  // namespace lumeq::scribble
