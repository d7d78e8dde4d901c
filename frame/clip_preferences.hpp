// The clip-preferences answer: whether the output changes from frame to frame
// on its own. Depth, components and premultiplication stay the host's.
#pragma once

#include "frame/effect_definition.hpp"

namespace lumeq {

// Sets "OfxImageEffectFrameVarying" to 1 in outArgs and answers kOfxStatOK
// when the effect's rule says the output varies with time; otherwise touches
// nothing and answers kOfxStatReplyDefault (the host's default, 0).
OfxStatus answerClipPreferences(const EffectDefinition& effect, OfxImageEffectHandle handle,
                                OfxPropertySetHandle outArgs);

}  // namespace lumeq
