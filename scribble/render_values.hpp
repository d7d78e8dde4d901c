// The Scribble controls as a render reads them, and what the kernels get from
// them: the 15 values after w and h in Settings, and the quality divisor.
// Plain C++: the render action reads the host, this only converts.
#pragma once

#include <array>
#include <cstdint>

#include "scribble/kernels/scribble_settings.hpp"

namespace lumeq::scribble {

// Every control at the render time, as the host gave it (0 for one it could
// not read), filled through the control table (scribble_controls.hpp); and,
// filled by the render, whether the source clip holds premultiplied pixels
// and the render scale.
struct ControlReadings {
    double density = 0.0;
    double length = 0.0;
    double thickness = 0.0;
    double curve = 0.0;
    double amount = 0.0;
    int style = 0;  // entry index of "Style"
    double motion = 0.0;
    double seed = 0.0;
    bool sourcePremultiplied = true;
    double lineRed = 0.0, lineGreen = 0.0, lineBlue = 0.0;
    double paperRed = 0.0, paperGreen = 0.0, paperBlue = 0.0;
    int resolution = 0;  // entry index of "Resolution"
    // The render action's kOfxImageEffectPropRenderScale, 0 where the host gave none.
    double renderScaleX = 0.0, renderScaleY = 0.0;
};

struct RenderValues {
    std::array<float, kSettingsValueCount> values{};  // density ... bb, in Settings order
    std::int32_t qualityDivisor = 4;
    RenderScale renderScale;
};

// The strokes' wobble phase at a time: float(motion) * float(time) * 0.025,
// each operation in single precision, in this order.
float motionPhase(double motion, double time);

// "Original" (2) traces at full step, "Equilibrado" (1) at half, anything
// else, "Leve" (0) among them, at a quarter.
std::int32_t qualityDivisorFor(int resolution);

// The host's render scale of one axis as the kernels take it: 0, a scale the
// host did not give, is the full frame's 1; anything else is passed on for
// the engine to accept or refuse.
float renderScaleFor(double hostScale);

RenderValues renderValues(const ControlReadings& controls, double time);

}  // namespace lumeq::scribble
