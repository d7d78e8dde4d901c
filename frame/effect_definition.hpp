// What each deliverable tells the shared frame about its one effect: label,
// identifier, description, the control table (with each control's tooltip),
// the preset table, the controls that leave the preset alone, the identity
// rule, the render action and, optionally, when its frames vary with time.
// Each effect writes these as constant tables (its controls as described in
// control_descriptor.hpp); the frame walks them.
#pragma once

#include <span>

#include "frame/control_descriptor.hpp"
#include "frame/effect_instance.hpp"
#include "frame/ofx_abi.hpp"

namespace lumeq {

using RenderAction = OfxStatus (*)(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs);
// Whether the output changes from frame to frame even with a still source and
// no animated control, as the instance's controls stand now.
using FrameVaryingRule = bool (*)(const EffectInstance& instance);

struct EffectDefinition {
    const char* label;
    const char* pluginIdentifier;
    const char* description = nullptr;  // shown by the host with the effect; none when null
    std::span<const ControlDescriptor> controls;  // in the order the host shows them
    PresetTable presets;
    std::span<const char* const> presetKeepers;  // user edits of these leave "Preset" alone
    // Read in order at the asked time: the first that is at or below 0 makes
    // the frame an identity. A value that is not a number counts as above 0.
    std::span<const char* const> identityControls;
    RenderAction renderAction;
    // Answers the clip-preferences action; null leaves it to the host's default
    // (an output that a caching host may render once for every frame).
    FrameVaryingRule isFrameVarying = nullptr;
    // The controls whose edits change that answer: the host asks again after each.
    std::span<const char* const> frameVaryingControls = {};
};

// Each deliverable defines this one function, returning its constant definition.
const EffectDefinition& lumeqEffect();

}  // namespace lumeq
