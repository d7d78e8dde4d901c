// The value a render uses for a control that the chosen preset sets.
//
// Where the host runs the preset protocol, every control that the chosen
// preset sets already holds the preset's value: any other edit turns "Preset"
// back to "Personalizado". A host that only stores values (one that sets them
// before it creates the instance and never reports a change, as MLT does under
// Kdenlive and Shotcut) keeps the picked preset beside controls that still
// hold their defaults. So, while "Preset" names a preset, a control that the
// preset sets takes the preset's value when the host holds it at its default
// and unanimated; a control set to anything else, or animated, was set on
// purpose and keeps its value, as an edit after a pick does where the
// protocol runs. There the two values are the same and nothing changes.
#pragma once

#include "frame/effect_instance.hpp"

namespace lumeq {

// How near its default a double control counts as left there: a host that
// keeps values in single precision, or as text with six decimals, gives a
// default back this near it.
inline constexpr double kAtDefaultTolerance = 1e-6;

// `stored` is what the host gave for control `name` at the render time.
double valueInForce(const EffectInstance& instance, const char* name, double stored);

}  // namespace lumeq
