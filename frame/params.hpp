// Defining the controls of an effect and reading or writing their values.
// Every control of both effects is declared to the host through these, so the
// host sees them all in the same way. No status is examined: a control that
// cannot be found or read gives 0 (0.0, entry 0, false).
#pragma once

#include <span>

#include "frame/control_descriptor.hpp"
#include "frame/effect_instance.hpp"
#include "frame/ofx_abi.hpp"

namespace lumeq {

// Each definer also gives the host the control's tooltip, when `hint` is not null.
// A menu; its value is the index of the chosen entry, counted from 0.
void defineChoice(OfxParamSetHandle paramSet, const char* name, const char* label, unsigned int defaultIndex,
                  std::span<const char* const> entries, const char* hint = nullptr);
// A value from 0 to 1, with the slider over the same range.
void defineDouble(OfxParamSetHandle paramSet, const char* name, const char* label, double defaultValue,
                  const char* hint = nullptr);
// A switch that starts off.
void defineBoolean(OfxParamSetHandle paramSet, const char* name, const char* label, const char* hint = nullptr);

// A control's value at a time as renders and the identity answer use it: the
// host's, or the chosen preset's where that stands in for it (preset_in_force.hpp).
double readParamDouble(const EffectInstance& instance, const char* name, double time);
int readParamInt(const EffectInstance& instance, const char* name, double time);  // choices
bool readParamBool(const EffectInstance& instance, const char* name, double time);

// The value of a choice as it stands, not at a time (the "Preset" menu).
int readParamIntNow(const EffectInstance& instance, const char* name);
// The value of a double control as it stands, not at a time.
double readParamDoubleNow(const EffectInstance& instance, const char* name);
// How many keyframes the control has: above 0 when it is animated.
unsigned int paramKeyCount(const EffectInstance& instance, const char* name);

// A double for a double control; an int for a choice or a boolean.
void writeParamDouble(const EffectInstance& instance, const char* name, double value);
void writeParamInt(const EffectInstance& instance, const char* name, int value);

}  // namespace lumeq
