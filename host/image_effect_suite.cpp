// OfxImageEffectSuiteV1: effects, clips, images and the abort query. Members this
// host does not offer answer kOfxStatErrUnsupported.
#include <string>

#include "host/effect.hpp"
#include "host/host.hpp"
#include "host/instance.hpp"
#include "host/suites.hpp"

namespace lumeq::host {

namespace {

// The handle is resolved before the output is checked, because the host that a failure is reported
// against is reached through the effect. A bad handle is therefore reported with no host, a null
// output with the effect's own. The output is written only on success.
OfxStatus getPropertySet(OfxImageEffectHandle handle, OfxPropertySetHandle* out) {
    Effect* effect = Effect::fromHandle(handle);
    if (effect == nullptr) return suiteFailure(nullptr, "getPropertySet", "not an effect handle", kOfxStatErrBadHandle);
    if (out == nullptr) return suiteFailure(&effect->host(), "getPropertySet", "null output", kOfxStatErrValue);
    *out = effect->properties().handle();
    return kOfxStatOK;
}

OfxStatus getParamSet(OfxImageEffectHandle handle, OfxParamSetHandle* out) {
    Effect* effect = Effect::fromHandle(handle);
    if (effect == nullptr) return suiteFailure(nullptr, "getParamSet", "not an effect handle", kOfxStatErrBadHandle);
    if (out == nullptr) return suiteFailure(&effect->host(), "getParamSet", "null output", kOfxStatErrValue);
    *out = effect->params().handle();
    return kOfxStatOK;
}

// Clips are declared on a descriptor only. An instance gets its clips in the Instance constructor,
// through instantiateClipsFrom, so an instance handle is refused here as a bad handle.
OfxStatus clipDefine(OfxImageEffectHandle handle, const char* name, OfxPropertySetHandle* out) {
    Effect* effect = Effect::fromHandle(handle);
    if (effect == nullptr)
        return suiteFailure(nullptr, "clipDefine", quotedName(name) + " on a non-effect", kOfxStatErrBadHandle);
    Host* host = &effect->host();
    if (effect->isInstance())
        return suiteFailure(host, "clipDefine", quotedName(name) + " on an instance", kOfxStatErrBadHandle);
    if (name == nullptr) return suiteFailure(host, "clipDefine", "null name", kOfxStatErrValue);
    Clip* clip = nullptr;
    const OfxStatus status = effect->defineClip(name, &clip);
    // The pointer starts as null, so it is dereferenced only once defineClip has answered
    // kOfxStatOK. Any other status is handed to the failure report unchanged.
    if (status != kOfxStatOK) return suiteFailure(host, "clipDefine", quotedName(name) + " defined twice", status);
    // A plug-in may pass a null output when it does not want the properties; the clip is defined
    // all the same.
    if (out != nullptr) *out = clip->properties().handle();
    return kOfxStatOK;
}

// The counterpart of clipDefine: it takes instances and refuses descriptors. The clip handle
// output is required, the property set output is optional.
OfxStatus clipGetHandle(OfxImageEffectHandle handle, const char* name, OfxImageClipHandle* clipOut,
                        OfxPropertySetHandle* propertiesOut) {
    Effect* effect = Effect::fromHandle(handle);
    if (effect == nullptr) {
        return suiteFailure(nullptr, "clipGetHandle", quotedName(name) + " on a non-effect", kOfxStatErrBadHandle);
    }
    Host* host = &effect->host();
    if (!effect->isInstance()) {
        return suiteFailure(host, "clipGetHandle", quotedName(name) + " on a descriptor", kOfxStatErrBadHandle);
    }
    if (name == nullptr || clipOut == nullptr)
        return suiteFailure(host, "clipGetHandle", "null name or output", kOfxStatErrValue);
    // A well-formed name that matches no clip gets kOfxStatErrUnknown, which sets it apart from a
    // null argument (kOfxStatErrValue) and a wrong handle (kOfxStatErrBadHandle). Neither output
    // is written in these cases.
    Clip* clip = effect->clip(name);
    if (clip == nullptr)
        return suiteFailure(host, "clipGetHandle", quotedName(name) + " not defined", kOfxStatErrUnknown);
    *clipOut = clip->handle();
    if (propertiesOut != nullptr) *propertiesOut = clip->properties().handle();
    return kOfxStatOK;
}

// No effect handle comes with this call, so the host for the report is found through the clip's
// owner.
OfxStatus clipGetPropertySet(OfxImageClipHandle handle, OfxPropertySetHandle* out) {
    Clip* clip = Clip::fromHandle(handle);
    if (clip == nullptr) return suiteFailure(nullptr, "clipGetPropertySet", "not a clip handle", kOfxStatErrBadHandle);
    if (out == nullptr)
        return suiteFailure(&clip->owner().host(), "clipGetPropertySet", "null output", kOfxStatErrValue);
    *out = clip->properties().handle();
    return kOfxStatOK;
}

OfxStatus clipGetImage(OfxImageClipHandle handle, OfxTime time, const OfxRectD* /*region: always the whole image*/,
                       OfxPropertySetHandle* out) {
    Clip* clip = Clip::fromHandle(handle);
    if (clip == nullptr) return suiteFailure(nullptr, "clipGetImage", "not a clip handle", kOfxStatErrBadHandle);
    Host* host = &clip->owner().host();
    if (out == nullptr) return suiteFailure(host, "clipGetImage", "null output", kOfxStatErrValue);
    // fetchImage fills the output itself. When it fails, its status is passed on together with the
    // clip's name, so the report shows which input could not be fetched.
    const OfxStatus status = clip->fetchImage(time, out);
    if (status != kOfxStatOK) return suiteFailure(host, "clipGetImage", quotedName(clip->name().c_str()), status);
    return kOfxStatOK;
}

OfxStatus clipReleaseImage(OfxPropertySetHandle image) {
    // The handle is looked up before it is touched: after a first release it
    // points at freed memory.
    const OfxStatus status = releaseImage(image);
    // A first release removes the registry entry, so a second one with the same handle finds
    // nothing and ends here. No image means no host to report against, hence the null.
    if (status != kOfxStatOK) {
        return suiteFailure(nullptr, "clipReleaseImage", "not an image handed out (released twice?)", status);
    }
    return kOfxStatOK;
}

OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle handle, OfxTime, OfxRectD*) {
    Clip* clip = Clip::fromHandle(handle);
    // The clip is looked up only to find a host for the report; the rectangle is left unwritten.
    return suiteFailure(clip ? &clip->owner().host() : nullptr, "clipGetRegionOfDefinition", "not offered",
                        kOfxStatErrUnsupported);
}

// Returns a flag, not a status: 1 asks the plug-in to stop, 0 lets it go on.
int abortQuery(OfxImageEffectHandle handle) {
    Effect* effect = Effect::fromHandle(handle);
    if (effect == nullptr || !effect->isInstance()) {
        // The result is dropped because an OfxStatus would be misread as the flag. A wrong handle
        // thus never stops a render.
        suiteFailure(effect ? &effect->host() : nullptr, "abort", "not an instance's effect handle",
                     kOfxStatErrBadHandle);
        return 0;
    }
    return effect->instance()->abortRequested() ? 1 : 0;
}

// The memory handle output is not written, so a plug-in must check the status before using it.
OfxStatus imageMemoryAlloc(OfxImageEffectHandle handle, size_t, OfxImageMemoryHandle*) {
    Effect* effect = Effect::fromHandle(handle);
    return suiteFailure(effect ? &effect->host() : nullptr, "imageMemoryAlloc", "not offered", kOfxStatErrUnsupported);
}
OfxStatus imageMemoryFree(OfxImageMemoryHandle) {
    return suiteFailure(nullptr, "imageMemoryFree", "not offered", kOfxStatErrUnsupported);
}
OfxStatus imageMemoryLock(OfxImageMemoryHandle, void**) {
    return suiteFailure(nullptr, "imageMemoryLock", "not offered", kOfxStatErrUnsupported);
}
OfxStatus imageMemoryUnlock(OfxImageMemoryHandle) {
    return suiteFailure(nullptr, "imageMemoryUnlock", "not offered", kOfxStatErrUnsupported);
}

// The unsupported members still point at functions, so a plug-in that calls one gets a status back
// instead of jumping through a null pointer.
const OfxImageEffectSuiteV1 kTable = {
    .getPropertySet = getPropertySet,
    .getParamSet = getParamSet,
    .clipDefine = clipDefine,
    .clipGetHandle = clipGetHandle,
    .clipGetPropertySet = clipGetPropertySet,
    .clipGetImage = clipGetImage,
    .clipReleaseImage = clipReleaseImage,
    .clipGetRegionOfDefinition = clipGetRegionOfDefinition,
    .abort = abortQuery,
    .imageMemoryAlloc = imageMemoryAlloc,
    .imageMemoryFree = imageMemoryFree,
    .imageMemoryLock = imageMemoryLock,
    .imageMemoryUnlock = imageMemoryUnlock,
};

}  // namespace

const OfxImageEffectSuiteV1& imageEffectSuiteTable() { return kTable; }

}  // namespace lumeq::host
