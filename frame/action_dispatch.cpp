#include "frame/action_dispatch.hpp"

#include <cstring>
#include <memory>
#include <new>

#include "frame/clip_preferences.hpp"
#include "frame/control_table.hpp"
#include "frame/effect_instance.hpp"
#include "frame/host_suites.hpp"
#include "frame/identity.hpp"
#include "frame/preset_protocol.hpp"

namespace lumeq {
namespace {

inline constexpr const char* kGrouping = "QYX Lumeq Effects";

OfxStatus describe(const EffectDefinition& effect, const HostSuites& suites, OfxImageEffectHandle handle) {
    const OfxPropertySuiteV1& p = *suites.property;
    OfxPropertySetHandle props = nullptr;
    suites.imageEffect->getPropertySet(handle, &props);
    p.propSetString(props, kOfxPropLabel, 0, effect.label);
    p.propSetString(props, kOfxImageEffectPluginPropGrouping, 0, kGrouping);
    p.propSetString(props, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    p.propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    p.propSetInt(props, kOfxImageEffectPropSupportsTiles, 0, 0);
    p.propSetInt(props, kOfxImageEffectPropTemporalClipAccess, 0, 0);
    p.propSetInt(props, kOfxImageEffectPluginPropHostFrameThreading, 0, 0);
    p.propSetString(props, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
    if (effect.description) p.propSetString(props, kOfxPropPluginDescription, 0, effect.description);
    // A change of these makes the host ask for the clip preferences again.
    for (std::size_t i = 0; i < effect.frameVaryingControls.size(); ++i) {
        p.propSetString(props, kOfxImageEffectPropClipPreferencesSlaveParam, static_cast<int>(i),
                        effect.frameVaryingControls[i]);
    }
    return kOfxStatOK;
}

void defineClip(const HostSuites& suites, OfxImageEffectHandle handle, const char* name) {
    OfxPropertySetHandle props = nullptr;
    suites.imageEffect->clipDefine(handle, name, &props);
    suites.property->propSetString(props, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
    suites.property->propSetInt(props, kOfxImageEffectPropSupportsTiles, 0, 0);
}

OfxStatus describeInContext(const EffectDefinition& effect, const HostSuites& suites, OfxImageEffectHandle handle) {
    defineClip(suites, handle, kOfxImageEffectSimpleSourceClipName);
    defineClip(suites, handle, kOfxImageEffectOutputClipName);
    OfxParamSetHandle paramSet = nullptr;
    suites.imageEffect->getParamSet(handle, &paramSet);
    defineControls(effect, paramSet);
    return kOfxStatOK;
}

OfxStatus createInstance(const EffectDefinition& effect, const HostSuites& suites, OfxImageEffectHandle handle) {
    // Held until the host has it, so a failure before that leaks nothing and
    // stores nothing.
    auto instance = std::make_unique<EffectInstance>();
    instance->effect = handle;
    instance->definition = &effect;
    suites.imageEffect->getParamSet(handle, &instance->paramSet);
    suites.imageEffect->clipGetHandle(handle, kOfxImageEffectSimpleSourceClipName, &instance->sourceClip, nullptr);
    suites.imageEffect->clipGetHandle(handle, kOfxImageEffectOutputClipName, &instance->outputClip, nullptr);
    OfxPropertySetHandle props = nullptr;
    suites.imageEffect->getPropertySet(handle, &props);
    suites.property->propSetPointer(props, kOfxPropInstanceData, 0, instance.get());
    // A host that could not keep the pointer would lose the record for good
    // and leave an instance that can never render: read it back to be sure.
    if (getInstance(handle) != instance.get()) return kOfxStatFailed;
    instance.release();
    return kOfxStatOK;
}

OfxStatus destroyInstance(const HostSuites& suites, OfxImageEffectHandle handle) {
    EffectInstance* instance = getInstance(handle);
    if (!instance) return kOfxStatOK;
    // Cleared before the record goes, so a second destroy or a late action
    // finds no instance instead of freed memory.
    OfxPropertySetHandle props = nullptr;
    suites.imageEffect->getPropertySet(handle, &props);
    suites.property->propSetPointer(props, kOfxPropInstanceData, 0, nullptr);
    delete instance;
    return kOfxStatOK;
}

bool is(const char* action, const char* name) { return std::strcmp(action, name) == 0; }

bool isRender(const char* action) { return action && is(action, kOfxImageEffectActionRender); }

// The host passes the effect handle untyped; every action we answer takes it
// as an image effect.
OfxImageEffectHandle effectHandle(const void* handle) {
    return static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
}

OfxStatus route(const EffectDefinition& effect, const char* action, OfxImageEffectHandle handle,
                OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
    if (!action) return kOfxStatReplyDefault;
    if (is(action, kOfxActionLoad)) return loadHostSuites();
    if (is(action, kOfxImageEffectActionGetClipPreferences)) return answerClipPreferences(effect, handle, outArgs);

    const bool known = is(action, kOfxActionDescribe) || is(action, kOfxImageEffectActionDescribeInContext) ||
                       is(action, kOfxActionCreateInstance) || is(action, kOfxActionDestroyInstance) ||
                       is(action, kOfxActionInstanceChanged) || is(action, kOfxImageEffectActionIsIdentity) ||
                       is(action, kOfxImageEffectActionRender);
    if (!known) return kOfxStatReplyDefault;
    const HostSuites suites = hostSuites();
    if (!suites.complete()) return kOfxStatFailed;

    if (is(action, kOfxActionDescribe)) return describe(effect, suites, handle);
    if (is(action, kOfxImageEffectActionDescribeInContext)) return describeInContext(effect, suites, handle);
    if (is(action, kOfxActionCreateInstance)) return createInstance(effect, suites, handle);
    if (is(action, kOfxActionDestroyInstance)) return destroyInstance(suites, handle);
    if (is(action, kOfxActionInstanceChanged)) {
        onInstanceChanged(effect, handle, inArgs);
        return kOfxStatOK;
    }
    if (is(action, kOfxImageEffectActionIsIdentity)) return answerIsIdentity(effect, handle, inArgs, outArgs);
    // Render: outArgs is not passed on.
    return effect.renderAction ? effect.renderAction(handle, inArgs) : kOfxStatFailed;
}

}  // namespace

OfxStatus dispatchAction(const EffectDefinition& effect, const char* action, const void* handle,
                         OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) noexcept {
    try {
        return route(effect, action, effectHandle(handle), inArgs, outArgs);
    } catch (const std::bad_alloc&) {
        if (isRender(action)) postErrorMessage(effectHandle(handle), effect.pluginIdentifier, "not enough memory");
        return kOfxStatErrMemory;
    } catch (const std::exception& error) {
        // The status says only that the render failed; the message says why
        // (a size the device cannot take, say), for the host to show.
        if (isRender(action)) postErrorMessage(effectHandle(handle), effect.pluginIdentifier, error.what());
        return kOfxStatFailed;
    } catch (...) {
        return kOfxStatFailed;
    }
}

}  // namespace lumeq
