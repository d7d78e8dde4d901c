#include "frame/clip_preferences.hpp"

#include "frame/host_suites.hpp"

namespace lumeq {

OfxStatus answerClipPreferences(const EffectDefinition& effect, OfxImageEffectHandle handle,
                                OfxPropertySetHandle outArgs) {
    if (!effect.isFrameVarying) return kOfxStatReplyDefault;
    const HostSuites suites = hostSuites();
    if (!suites.complete()) return kOfxStatFailed;
    EffectInstance* instance = getInstance(handle);
    if (!instance || !effect.isFrameVarying(*instance)) return kOfxStatReplyDefault;
    // Reported as changed only when the host took the value.
    if (suites.property->propSetInt(outArgs, kOfxImageEffectFrameVarying, 0, 1) != kOfxStatOK) return kOfxStatFailed;
    return kOfxStatOK;
}

}  // namespace lumeq
