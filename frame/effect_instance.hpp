// The record the frame keeps for each effect instance, in the host's
// "OfxPropInstanceData". The handles are the host's; the frame never releases them.
#pragma once

#include <atomic>

#include "frame/ofx_abi.hpp"

namespace lumeq {

struct EffectDefinition;

struct EffectInstance {
    OfxImageEffectHandle effect = nullptr;
    OfxImageClipHandle sourceClip = nullptr;
    OfxImageClipHandle outputClip = nullptr;
    OfxParamSetHandle paramSet = nullptr;
    // True while the frame itself changes controls in the preset protocol, so
    // that the notifications those changes cause are ignored.
    bool updating = false;
    // The effect this is an instance of: its control and preset tables, for
    // reading controls as a render uses them (see preset_in_force.hpp).
    const EffectDefinition* definition = nullptr;
    // Set by the first render that posted the effect's one log message for
    // the instance (which device draws Scribble).
    mutable std::atomic<bool> logPosted{false};
};

// The instance stored on the effect, or null (no instance data, or no suites).
EffectInstance* getInstance(OfxImageEffectHandle effect);

}  // namespace lumeq
