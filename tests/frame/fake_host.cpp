#include "tests/frame/fake_host.hpp"

#include <cstdarg>
#include <cstring>
#include <new>

namespace lumeq::test {
namespace {

FakeHost* gCurrent = nullptr;

FakeProps* props(OfxPropertySetHandle h) { return reinterpret_cast<FakeProps*>(h); }
FakeEffect* effect(OfxImageEffectHandle h) { return reinterpret_cast<FakeEffect*>(h); }
FakeClip* clip(OfxImageClipHandle h) { return reinterpret_cast<FakeClip*>(h); }
FakeParam* param(OfxParamHandle h) { return reinterpret_cast<FakeParam*>(h); }

template <class T>
OfxStatus setProp(OfxPropertySetHandle h, const char* name, int index, T value) {
    if (!h) return kOfxStatErrBadHandle;
    auto& slot = props(h)->values[name];
    if (index < 0) return kOfxStatErrBadIndex;
    if (slot.size() <= static_cast<std::size_t>(index)) slot.resize(static_cast<std::size_t>(index) + 1, T{});
    slot[static_cast<std::size_t>(index)] = value;
    return kOfxStatOK;
}

template <class T>
OfxStatus getProp(OfxPropertySetHandle h, const char* name, int index, T* out) {
    if (!h) return kOfxStatErrBadHandle;
    auto it = props(h)->values.find(name);
    if (it == props(h)->values.end()) return kOfxStatErrUnknown;
    if (index < 0 || static_cast<std::size_t>(index) >= it->second.size()) return kOfxStatErrBadIndex;
    auto* value = std::get_if<T>(&it->second[static_cast<std::size_t>(index)]);
    if (!value) return kOfxStatErrValue;
    *out = *value;
    return kOfxStatOK;
}

OfxStatus propSetPointer(OfxPropertySetHandle h, const char* n, int i, void* v) {
    if (currentHost().refusePointerWrites) return kOfxStatErrValue;
    return setProp<void*>(h, n, i, v);
}
OfxStatus propSetString(OfxPropertySetHandle h, const char* n, int i, const char* v) {
    return setProp<std::string>(h, n, i, std::string(v ? v : ""));
}
OfxStatus propSetDouble(OfxPropertySetHandle h, const char* n, int i, double v) { return setProp<double>(h, n, i, v); }
OfxStatus propSetInt(OfxPropertySetHandle h, const char* n, int i, int v) { return setProp<int>(h, n, i, v); }
OfxStatus propGetPointer(OfxPropertySetHandle h, const char* n, int i, void** v) { return getProp<void*>(h, n, i, v); }
OfxStatus propGetString(OfxPropertySetHandle h, const char* n, int i, char** v) {
    if (!h) return kOfxStatErrBadHandle;
    auto it = props(h)->values.find(n);
    if (it == props(h)->values.end()) return kOfxStatErrUnknown;
    if (i < 0 || static_cast<std::size_t>(i) >= it->second.size()) return kOfxStatErrBadIndex;
    auto* s = std::get_if<std::string>(&it->second[static_cast<std::size_t>(i)]);
    if (!s) return kOfxStatErrValue;
    *v = s->data();
    return kOfxStatOK;
}
OfxStatus propGetDouble(OfxPropertySetHandle h, const char* n, int i, double* v) { return getProp<double>(h, n, i, v); }
OfxStatus propGetInt(OfxPropertySetHandle h, const char* n, int i, int* v) { return getProp<int>(h, n, i, v); }
OfxStatus propGetIntN(OfxPropertySetHandle h, const char* n, int count, int* v) {
    for (int i = 0; i < count; ++i) {
        if (OfxStatus s = getProp<int>(h, n, i, v + i); s != kOfxStatOK) return s;
    }
    return kOfxStatOK;
}

OfxStatus getPropertySet(OfxImageEffectHandle h, OfxPropertySetHandle* out) {
    *out = effect(h)->props.handle();
    return kOfxStatOK;
}
OfxStatus getParamSet(OfxImageEffectHandle h, OfxParamSetHandle* out) {
    *out = reinterpret_cast<OfxParamSetHandle>(h);  // the effect holds its parameters
    return kOfxStatOK;
}
OfxStatus clipDefine(OfxImageEffectHandle h, const char* name, OfxPropertySetHandle* out) {
    *out = effect(h)->clips[name].props.handle();
    return kOfxStatOK;
}
OfxStatus clipGetHandle(OfxImageEffectHandle h, const char* name, OfxImageClipHandle* out, OfxPropertySetHandle* ps) {
    if (gCurrent->throwInClipGetHandle) throw std::bad_alloc();
    auto it = effect(h)->clips.find(name);
    if (it == effect(h)->clips.end()) return kOfxStatErrUnknown;
    *out = reinterpret_cast<OfxImageClipHandle>(&it->second);
    if (ps) *ps = it->second.props.handle();
    return kOfxStatOK;
}
OfxStatus clipGetPropertySet(OfxImageClipHandle h, OfxPropertySetHandle* out) {
    *out = clip(h)->props.handle();
    return kOfxStatOK;
}
OfxStatus clipGetImage(OfxImageClipHandle h, OfxTime, const OfxRectD*, OfxPropertySetHandle* out) {
    // A failing host may still scribble on the output; the frame must not trust it.
    *out = clip(h)->image ? clip(h)->image->handle() : nullptr;
    return clip(h)->fetchStatus;
}
OfxStatus clipReleaseImage(OfxPropertySetHandle h) {
    gCurrent->released.push_back(h);
    return kOfxStatOK;
}
int abortQuery(OfxImageEffectHandle h) {
    gCurrent->abortAskedFor = h;
    return effect(h)->abortAnswer;
}

OfxStatus paramGetHandle(OfxParamSetHandle set, const char* name, OfxParamHandle* out, OfxPropertySetHandle*) {
    gCurrent->paramReads.emplace_back(name);
    auto& params = reinterpret_cast<FakeEffect*>(set)->params;
    auto it = params.find(name);
    if (it == params.end()) return kOfxStatErrUnknown;
    *out = reinterpret_cast<OfxParamHandle>(&it->second);
    return kOfxStatOK;
}
OfxStatus readValue(FakeParam* p, va_list args) {
    if (!p) return kOfxStatErrBadHandle;
    if (p->isDouble) {
        *va_arg(args, double*) = p->doubleValue;
    } else {
        *va_arg(args, int*) = p->intValue;
    }
    return kOfxStatOK;
}
OfxStatus paramGetValue(OfxParamHandle h, ...) {
    va_list args;
    va_start(args, h);
    OfxStatus s = readValue(param(h), args);
    va_end(args);
    return s;
}
OfxStatus paramGetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
    va_list args;
    va_start(args, time);
    OfxStatus s = readValue(param(h), args);
    va_end(args);
    return s;
}
OfxStatus paramSetValue(OfxParamHandle h, ...) {
    if (!h) return kOfxStatErrBadHandle;
    va_list args;
    va_start(args, h);
    if (param(h)->isDouble) {
        param(h)->doubleValue = va_arg(args, double);
    } else {
        param(h)->intValue = va_arg(args, int);
    }
    va_end(args);
    return kOfxStatOK;
}

OfxStatus paramGetNumKeys(OfxParamHandle h, unsigned int* keys) {
    if (!h) return kOfxStatErrBadHandle;
    *keys = param(h)->keys;
    return kOfxStatOK;
}

OfxPropertySuiteV1 makePropertySuite() {
    OfxPropertySuiteV1 s{};
    s.propSetPointer = propSetPointer;
    s.propSetString = propSetString;
    s.propSetDouble = propSetDouble;
    s.propSetInt = propSetInt;
    s.propGetPointer = propGetPointer;
    s.propGetString = propGetString;
    s.propGetDouble = propGetDouble;
    s.propGetInt = propGetInt;
    s.propGetIntN = propGetIntN;
    return s;
}
OfxImageEffectSuiteV1 makeImageEffectSuite() {
    OfxImageEffectSuiteV1 s{};
    s.getPropertySet = getPropertySet;
    s.getParamSet = getParamSet;
    s.clipDefine = clipDefine;
    s.clipGetHandle = clipGetHandle;
    s.clipGetPropertySet = clipGetPropertySet;
    s.clipGetImage = clipGetImage;
    s.clipReleaseImage = clipReleaseImage;
    s.abort = abortQuery;
    return s;
}
OfxParameterSuiteV1 makeParameterSuite() {
    OfxParameterSuiteV1 s{};
    s.paramGetHandle = paramGetHandle;
    s.paramGetValue = paramGetValue;
    s.paramGetValueAtTime = paramGetValueAtTime;
    s.paramSetValue = paramSetValue;
    s.paramGetNumKeys = paramGetNumKeys;
    return s;
}

OfxStatus postMessage(void* handle, const char* type, const char* id, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    gCurrent->messages.push_back({handle, type ? type : "", id ? id : "", text});
    return kOfxStatOK;
}

const OfxMessageSuiteV1 kMessageSuite = {postMessage};

const OfxPropertySuiteV1 kPropertySuite = makePropertySuite();
const OfxImageEffectSuiteV1 kImageEffectSuite = makeImageEffectSuite();
const OfxParameterSuiteV1 kParameterSuite = makeParameterSuite();

const void* fetchSuite(OfxPropertySetHandle, const char* name, int version) {
    FakeHost& host = *gCurrent;
    host.fetched.emplace_back(name, version);
    if (version != 1) return nullptr;
    if (std::strcmp(name, kOfxPropertySuite) == 0) return host.offerProperty ? &kPropertySuite : nullptr;
    if (std::strcmp(name, kOfxImageEffectSuite) == 0) return host.offerImageEffect ? &kImageEffectSuite : nullptr;
    if (std::strcmp(name, kOfxParameterSuite) == 0) return host.offerParameter ? &kParameterSuite : nullptr;
    if (std::strcmp(name, kOfxMessageSuite) == 0) return host.offerMessage ? &kMessageSuite : nullptr;
    return nullptr;
}

}  // namespace

FakeHost::FakeHost() {
    record.host = hostProps.handle();
    record.fetchSuite = fetchSuite;
    gCurrent = this;
}

FakeHost::~FakeHost() {
    if (gCurrent == this) gCurrent = nullptr;
}

FakeHost& currentHost() { return *gCurrent; }

}  // namespace lumeq::test
