/*
 * Presents an OFX host as tables of C callbacks over plain structs that the tests own. Handles are
 * the addresses of FakeEffect, FakeClip and FakeParam objects cast to the opaque types, so a
 * callback casts back to reach its state and the object must stay put while a handle is in use.
 * Constructing a FakeHost registers it in gCurrent and puts fetchSuite in its record; fetchSuite
 * then hands out the tables, and callbacks write their logs to gCurrent and read its switches. A
 * FakeHost must therefore be alive before suites are fetched and while they are called.
 */
#include "tests/frame/fake_host.hpp"

#include "host/host.hpp"

#include <cstdarg>
#include <cstring>
#include <new>

namespace lumeq::test {
namespace {

// Not owned. The callbacks have no argument that carries the host, so they find it here; null
// while no host is registered.
FakeHost* gCurrent = nullptr;

// These casts are unchecked: a handle that did not come from the matching fake object is undefined
// behaviour.
FakeEffect* effect(OfxImageEffectHandle h) { return reinterpret_cast<FakeEffect*>(h); }
FakeClip* clip(OfxImageClipHandle h) { return reinterpret_cast<FakeClip*>(h); }
FakeParam* param(OfxParamHandle h) { return reinterpret_cast<FakeParam*>(h); }

// The test seam over the shared property suite: a host that refuses pointers.
OfxStatus propSetPointer(OfxPropertySetHandle h, const char* n, int i, void* v) {
    // Refuses before the shared store is reached, so the property keeps whatever it held.
    if (currentHost().refusePointerWrites) return kOfxStatErrValue;
    return host::Host::propertySuite().propSetPointer(h, n, i, v);
}

OfxStatus getPropertySet(OfxImageEffectHandle h, OfxPropertySetHandle* out) {
    *out = effect(h)->props.handle();
    return kOfxStatOK;
}
OfxStatus getParamSet(OfxImageEffectHandle h, OfxParamSetHandle* out) {
    *out = reinterpret_cast<OfxParamSetHandle>(h);  // the effect holds its parameters
    return kOfxStatOK;
}
// Creates the clip on first use and returns the existing one for a repeated name, unlike
// clipGetHandle, which only finds. Map nodes do not move, so handles to other clips stay valid.
OfxStatus clipDefine(OfxImageEffectHandle h, const char* name, OfxPropertySetHandle* out) {
    *out = effect(h)->clips[name].props.handle();
    return kOfxStatOK;
}
OfxStatus clipGetHandle(OfxImageEffectHandle h, const char* name, OfxImageClipHandle* out, OfxPropertySetHandle* ps) {
    // Leaves through the suite's function pointer as a C++ exception, before either output is
    // written.
    if (gCurrent->throwInClipGetHandle) throw std::bad_alloc();
    auto it = effect(h)->clips.find(name);
    if (it == effect(h)->clips.end()) return kOfxStatErrUnknown;
    *out = reinterpret_cast<OfxImageClipHandle>(&it->second);
    // The property set is an optional output.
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
    // Status and image are independent, so a test can pair a failure with a handle or success with
    // null. Time and region are ignored.
    return clip(h)->fetchStatus;
}
OfxStatus clipReleaseImage(OfxPropertySetHandle h) {
    // Nothing is freed, since the test owns the image; a double release simply shows up as a
    // second entry.
    gCurrent->released.push_back(h);
    return kOfxStatOK;
}
int abortQuery(OfxImageEffectHandle h) {
    gCurrent->abortAskedFor = h;
    // Passed on raw, so a test can answer with a nonzero value other than 1.
    return effect(h)->abortAnswer;
}

OfxStatus paramGetHandle(OfxParamSetHandle set, const char* name, OfxParamHandle* out, OfxPropertySetHandle*) {
    // Logged before the lookup, so names the effect lacks appear too.
    gCurrent->paramReads.emplace_back(name);
    auto& params = reinterpret_cast<FakeEffect*>(set)->params;
    auto it = params.find(name);
    if (it == params.end()) return kOfxStatErrUnknown;
    *out = reinterpret_cast<OfxParamHandle>(&it->second);
    return kOfxStatOK;
}
// The caller's pointer must match isDouble, double* if set and int* if not, because va_arg cannot
// check it. A null parameter returns before the output is touched. The calling wrapper keeps
// va_start and va_end paired.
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
// The time is ignored: a parameter has one value, and its key count does not make that value vary.
OfxStatus paramGetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
    va_list args;
    va_start(args, time);
    OfxStatus s = readValue(param(h), args);
    va_end(args);
    return s;
}
// Takes the new value itself, not a pointer; a float argument arrives promoted to double, which is
// what va_arg reads.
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
    // A copy with one entry replaced, so the other property calls still reach the real store.
    OfxPropertySuiteV1 s = host::Host::propertySuite();
    s.propSetPointer = propSetPointer;
    return s;
}
OfxImageEffectSuiteV1 makeImageEffectSuite() {
    // Zeroed first, so entries not assigned below are null rather than garbage.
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
    // Longer messages are cut to 1023 characters plus the terminator.
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // A std::string cannot be built from null, so a null type or id is logged as empty.
    gCurrent->messages.push_back({handle, type ? type : "", id ? id : "", text});
    return kOfxStatOK;
}

const OfxMessageSuiteV1 kMessageSuite = {postMessage};

const OfxImageEffectSuiteV1 kImageEffectSuite = makeImageEffectSuite();
const OfxParameterSuiteV1 kParameterSuite = makeParameterSuite();

const void* fetchSuite(OfxPropertySetHandle, const char* name, int version) {
    FakeHost& host = *gCurrent;
    // Refused requests are logged as well: asking for version 2 leaves an entry and returns null.
    // The offer flags are read on each fetch, so changing one later does not withdraw a table
    // already handed out.
    host.fetched.emplace_back(name, version);
    if (version != 1) return nullptr;
    // Built on first use: the shared table lives in another translation unit.
    static const OfxPropertySuiteV1 kPropertySuite = makePropertySuite();
    if (std::strcmp(name, kOfxPropertySuite) == 0) return host.offerProperty ? &kPropertySuite : nullptr;
    if (std::strcmp(name, kOfxImageEffectSuite) == 0) return host.offerImageEffect ? &kImageEffectSuite : nullptr;
    if (std::strcmp(name, kOfxParameterSuite) == 0) return host.offerParameter ? &kParameterSuite : nullptr;
    if (std::strcmp(name, kOfxMessageSuite) == 0) return host.offerMessage ? &kMessageSuite : nullptr;
    return nullptr;
}

}  // namespace

FakeHost::FakeHost() {
    // The record refers to this object's own property set, so it is usable only while this host
    // lives.
    record.host = hostProps.handle();
    record.fetchSuite = fetchSuite;
    gCurrent = this;
}

FakeHost::~FakeHost() {
    // A newer host may have taken over and must stay registered. With A then B constructed,
    // destroying A leaves B current; destroying B leaves null, not A.
    if (gCurrent == this) gCurrent = nullptr;
}

// Needs a registered host; there is no null check.
FakeHost& currentHost() { return *gCurrent; }

void FakeProps::set(const std::string& name, const PropValue& value) {
    // Removed first, so the new value may have another type than the old one.
    remove(name);
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            // The variant's type picks exactly one of these branches at compile time, and each
            // defines a single value.
            if constexpr (std::is_same_v<V, int>) defineInts(name, {v}, host::Dimension::Variable);
            if constexpr (std::is_same_v<V, double>) defineDoubles(name, {v}, host::Dimension::Variable);
            if constexpr (std::is_same_v<V, std::string>) defineStrings(name, {v}, host::Dimension::Variable);
            if constexpr (std::is_same_v<V, void*>) definePointer(name, v);
        },
        value);
}

void FakeProps::clear() {
    for (const auto& name : names()) remove(name);
}

}  // namespace lumeq::test
