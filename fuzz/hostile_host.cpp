#include "fuzz/hostile_host.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace lumeq::fuzz {

namespace {

HostileHost* gHost = nullptr;

HostileHost& host() { return *gHost; }

// The properties the frame reads or writes; each gets its own manner.
constexpr const char* kModedProperties[] = {
    kOfxPropInstanceData,
    kOfxPropName,
    kOfxPropChangeReason,
    kOfxPropTime,
    kOfxImageEffectPropRenderWindow,
    kOfxImageEffectPropPixelDepth,
    kOfxImageEffectPropComponents,
    kOfxImagePropData,
    kOfxImagePropBounds,
    kOfxImagePropRowBytes,
    kOfxImageEffectPropPreMultiplication,
    kOfxPropLabel,
    kOfxParamPropDefault,
    kOfxParamPropChoiceOption,
    kOfxImageEffectPropSupportedComponents,
};

Value otherType(const Value& v) {
    if (std::holds_alternative<int>(v)) return std::string("7");
    if (std::holds_alternative<double>(v)) return 1;
    if (std::holds_alternative<std::string>(v)) return 0.5;
    return 3;  // a pointer kept as an int
}

// ---- property suite ----

template <class T>
OfxStatus setValues(OfxPropertySetHandle h, const char* name, int first, int count, const T* values) {
    PropertySetObject* set = host().propertySet(h);
    if (!set) return kOfxStatErrBadHandle;
    if (!name || first < 0 || count < 0 || (count > 0 && !values)) return kOfxStatErrValue;
    const PropMode mode = host().modeOf(name);
    if (mode == PropMode::absent) return kOfxStatErrUnknown;
    if (mode == PropMode::refusesWrites) return kOfxStatErrValue;
    auto& slot = set->values[name];
    const size_t end = static_cast<size_t>(first) + static_cast<size_t>(count);
    if (slot.size() < end) slot.resize(end, Value{0});
    for (int i = 0; i < count; ++i) {
        Value v;
        if constexpr (std::is_same_v<T, const char*>) {
            v = std::string(values[i] ? values[i] : "");
        } else {
            v = values[i];
        }
        slot[static_cast<size_t>(first + i)] = mode == PropMode::wrongType ? otherType(v) : v;
    }
    return mode == PropMode::liesAboutStatus ? kOfxStatErrUnknown : kOfxStatOK;
}

template <class T>
OfxStatus getValues(OfxPropertySetHandle h, const char* name, int first, int count, T* out) {
    PropertySetObject* set = host().propertySet(h);
    if (!set) return kOfxStatErrBadHandle;
    if (!name || first < 0 || count < 0 || (count > 0 && !out)) return kOfxStatErrValue;
    const PropMode mode = host().modeOf(name);
    if (mode == PropMode::absent) return kOfxStatErrUnknown;
    auto it = set->values.find(name);
    if (it == set->values.end()) return kOfxStatErrUnknown;
    OfxStatus status = kOfxStatOK;
    for (int i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(first + i);
        // A hostile host writes what it has and stops at the first it lacks.
        if (at >= it->second.size()) return kOfxStatErrBadIndex;
        const Value& v = it->second[at];
        if constexpr (std::is_same_v<T, char*>) {
            const auto* s = std::get_if<std::string>(&v);
            if (!s) return kOfxStatErrValue;
            out[i] = mode == PropMode::nullString ? nullptr : const_cast<char*>(s->c_str());
        } else {
            const auto* s = std::get_if<T>(&v);
            if (!s) return kOfxStatErrValue;
            out[i] = *s;
        }
    }
    if (mode == PropMode::liesAboutStatus) status = kOfxStatErrUnknown;
    return status;
}

OfxStatus propSetPointer(OfxPropertySetHandle h, const char* n, int i, void* v) { return setValues(h, n, i, 1, &v); }
OfxStatus propSetString(OfxPropertySetHandle h, const char* n, int i, const char* v) {
    return setValues(h, n, i, 1, &v);
}
OfxStatus propSetDouble(OfxPropertySetHandle h, const char* n, int i, double v) { return setValues(h, n, i, 1, &v); }
OfxStatus propSetInt(OfxPropertySetHandle h, const char* n, int i, int v) { return setValues(h, n, i, 1, &v); }
OfxStatus propSetPointerN(OfxPropertySetHandle h, const char* n, int c, void* const* v) {
    return setValues(h, n, 0, c, v);
}
OfxStatus propSetStringN(OfxPropertySetHandle h, const char* n, int c, const char* const* v) {
    return setValues(h, n, 0, c, v);
}
OfxStatus propSetDoubleN(OfxPropertySetHandle h, const char* n, int c, const double* v) {
    return setValues(h, n, 0, c, v);
}
OfxStatus propSetIntN(OfxPropertySetHandle h, const char* n, int c, const int* v) { return setValues(h, n, 0, c, v); }
OfxStatus propGetPointer(OfxPropertySetHandle h, const char* n, int i, void** v) { return getValues(h, n, i, 1, v); }
OfxStatus propGetString(OfxPropertySetHandle h, const char* n, int i, char** v) { return getValues(h, n, i, 1, v); }
OfxStatus propGetDouble(OfxPropertySetHandle h, const char* n, int i, double* v) { return getValues(h, n, i, 1, v); }
OfxStatus propGetInt(OfxPropertySetHandle h, const char* n, int i, int* v) { return getValues(h, n, i, 1, v); }
OfxStatus propGetPointerN(OfxPropertySetHandle h, const char* n, int c, void** v) { return getValues(h, n, 0, c, v); }
OfxStatus propGetStringN(OfxPropertySetHandle h, const char* n, int c, char** v) { return getValues(h, n, 0, c, v); }
OfxStatus propGetDoubleN(OfxPropertySetHandle h, const char* n, int c, double* v) { return getValues(h, n, 0, c, v); }
OfxStatus propGetIntN(OfxPropertySetHandle h, const char* n, int c, int* v) { return getValues(h, n, 0, c, v); }
OfxStatus propReset(OfxPropertySetHandle h, const char*) {
    return host().propertySet(h) ? kOfxStatErrUnsupported : kOfxStatErrBadHandle;
}
OfxStatus propGetDimension(OfxPropertySetHandle h, const char* n, int* count) {
    PropertySetObject* set = host().propertySet(h);
    if (!set) return kOfxStatErrBadHandle;
    if (!n || !count) return kOfxStatErrValue;
    auto it = set->values.find(n);
    if (it == set->values.end()) return kOfxStatErrUnknown;
    *count = static_cast<int>(it->second.size());
    return kOfxStatOK;
}

const OfxPropertySuiteV1 kPropertySuite = {
    propSetPointer,  propSetString,  propSetDouble,  propSetInt,    propSetPointerN, propSetStringN,
    propSetDoubleN,  propSetIntN,    propGetPointer, propGetString, propGetDouble,   propGetInt,
    propGetPointerN, propGetStringN, propGetDoubleN, propGetIntN,   propReset,       propGetDimension,
};

// ---- image-effect suite ----

OfxStatus getPropertySet(OfxImageEffectHandle h, OfxPropertySetHandle* out) {
    EffectObject* e = host().effect(h);
    if (!e) return kOfxStatErrBadHandle;
    if (!out) return kOfxStatErrValue;
    if (e->propertySetFails) return kOfxStatErrUnknown;
    *out = reinterpret_cast<OfxPropertySetHandle>(&e->props);
    return kOfxStatOK;
}

OfxStatus getParamSet(OfxImageEffectHandle h, OfxParamSetHandle* out) {
    EffectObject* e = host().effect(h);
    if (!e) return kOfxStatErrBadHandle;
    if (!out) return kOfxStatErrValue;
    *out = reinterpret_cast<OfxParamSetHandle>(&e->paramSet);
    return kOfxStatOK;
}

OfxStatus clipDefine(OfxImageEffectHandle h, const char* name, OfxPropertySetHandle* out) {
    EffectObject* e = host().effect(h);
    if (!e || e->isInstance) return kOfxStatErrBadHandle;
    if (!name) return kOfxStatErrValue;
    ClipObject& c = e->clips[name];
    host().notePropertySet(c.props);
    if (out) *out = reinterpret_cast<OfxPropertySetHandle>(&c.props);
    return kOfxStatOK;
}

OfxStatus clipGetHandle(OfxImageEffectHandle h, const char* name, OfxImageClipHandle* clip, OfxPropertySetHandle* ps) {
    EffectObject* e = host().effect(h);
    if (!e || !e->isInstance) return kOfxStatErrBadHandle;
    if (!name || !clip) return kOfxStatErrValue;
    auto it = e->clips.find(name);
    if (it == e->clips.end() || it->second.handleFails) return kOfxStatErrUnknown;
    *clip = reinterpret_cast<OfxImageClipHandle>(&it->second);
    if (ps) *ps = reinterpret_cast<OfxPropertySetHandle>(&it->second.props);
    return kOfxStatOK;
}

OfxStatus clipGetPropertySet(OfxImageClipHandle h, OfxPropertySetHandle* out) {
    ClipObject* c = host().clip(h);
    if (!c) return kOfxStatErrBadHandle;
    if (!out) return kOfxStatErrValue;
    *out = reinterpret_cast<OfxPropertySetHandle>(&c->props);
    return kOfxStatOK;
}

OfxStatus clipGetImage(OfxImageClipHandle h, OfxTime, const OfxRectD*, OfxPropertySetHandle* out) {
    ClipObject* c = host().clip(h);
    if (!c) return kOfxStatErrBadHandle;
    if (!out) return kOfxStatErrValue;
    switch (c->fetch) {
        case FetchManner::fails: return kOfxStatFailed;
        case FetchManner::okWithNullHandle: *out = nullptr; return kOfxStatOK;
        default: *out = host().fetchImage(*c); return kOfxStatOK;
    }
}

OfxStatus clipReleaseImage(OfxPropertySetHandle image) { return host().releaseImage(image); }

OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle, OfxTime, OfxRectD*) { return kOfxStatErrUnsupported; }

int abortQuery(OfxImageEffectHandle h) {
    if (!host().effect(h)) return 0;
    return host().abortAnswer();
}

OfxStatus imageMemoryAlloc(OfxImageEffectHandle, size_t, OfxImageMemoryHandle*) { return kOfxStatErrUnsupported; }
OfxStatus imageMemoryFree(OfxImageMemoryHandle) { return kOfxStatErrUnsupported; }
OfxStatus imageMemoryLock(OfxImageMemoryHandle, void**) { return kOfxStatErrUnsupported; }
OfxStatus imageMemoryUnlock(OfxImageMemoryHandle) { return kOfxStatErrUnsupported; }

const OfxImageEffectSuiteV1 kImageEffectSuite = {
    getPropertySet,     getParamSet,      clipDefine,       clipGetHandle,
    clipGetPropertySet, clipGetImage,     clipReleaseImage, clipGetRegionOfDefinition,
    abortQuery,         imageMemoryAlloc, imageMemoryFree,  imageMemoryLock,
    imageMemoryUnlock,
};

// ---- parameter suite ----

OfxStatus paramDefine(OfxParamSetHandle h, const char* type, const char* name, OfxPropertySetHandle* props) {
    ParamSetObject* set = host().paramSet(h);
    if (!set) return kOfxStatErrBadHandle;
    if (!type || !name) return kOfxStatErrValue;
    if (set->owner->isInstance) return kOfxStatErrBadHandle;
    ParamObject& p = set->owner->params[name];
    p.isInt = std::strcmp(type, kOfxParamTypeDouble) != 0;
    host().notePropertySet(p.props);
    if (props) *props = reinterpret_cast<OfxPropertySetHandle>(&p.props);
    return kOfxStatOK;
}

OfxStatus paramGetHandle(OfxParamSetHandle h, const char* name, OfxParamHandle* param, OfxPropertySetHandle* props) {
    ParamSetObject* set = host().paramSet(h);
    if (!set) return kOfxStatErrBadHandle;
    if (!name || !param) return kOfxStatErrValue;
    auto it = set->owner->params.find(name);
    if (it == set->owner->params.end()) return kOfxStatErrUnknown;
    *param = reinterpret_cast<OfxParamHandle>(&it->second);
    if (props) *props = reinterpret_cast<OfxPropertySetHandle>(&it->second.props);
    return kOfxStatOK;
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle, OfxPropertySetHandle*) { return kOfxStatErrUnsupported; }
OfxStatus paramGetPropertySet(OfxParamHandle h, OfxPropertySetHandle* out) {
    ParamObject* p = host().param(h);
    if (!p) return kOfxStatErrBadHandle;
    if (!out) return kOfxStatErrValue;
    *out = reinterpret_cast<OfxPropertySetHandle>(&p->props);
    return kOfxStatOK;
}

// The value goes out as the type the plug-in defined the control with.
OfxStatus readValue(OfxParamHandle h, va_list args) {
    ParamObject* p = host().param(h);
    if (!p) return kOfxStatErrBadHandle;
    if (p->isInt) {
        int* out = va_arg(args, int*);
        if (!out) return kOfxStatErrValue;
        *out = p->intValue;
    } else {
        double* out = va_arg(args, double*);
        if (!out) return kOfxStatErrValue;
        *out = p->doubleValue;
    }
    return kOfxStatOK;
}

OfxStatus paramGetValue(OfxParamHandle h, ...) {
    va_list args;
    va_start(args, h);
    const OfxStatus s = readValue(h, args);
    va_end(args);
    return s;
}

OfxStatus paramGetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
    va_list args;
    va_start(args, time);
    const OfxStatus s = readValue(h, args);
    va_end(args);
    return s;
}

OfxStatus paramSetValue(OfxParamHandle h, ...) {
    ParamObject* p = host().param(h);
    if (!p) return kOfxStatErrBadHandle;
    va_list args;
    va_start(args, h);
    if (p->isInt) {
        p->intValue = va_arg(args, int);
    } else {
        p->doubleValue = va_arg(args, double);
    }
    va_end(args);
    return kOfxStatOK;
}

OfxStatus paramUnsupported(OfxParamHandle, OfxTime, ...) { return kOfxStatErrUnsupported; }
OfxStatus paramIntegral(OfxParamHandle, OfxTime, OfxTime, ...) { return kOfxStatErrUnsupported; }
OfxStatus paramNumKeys(OfxParamHandle, unsigned int*) { return kOfxStatErrUnsupported; }
OfxStatus paramKeyTime(OfxParamHandle, unsigned int, OfxTime*) { return kOfxStatErrUnsupported; }
OfxStatus paramKeyIndex(OfxParamHandle, OfxTime, int, int*) { return kOfxStatErrUnsupported; }
OfxStatus paramDeleteKey(OfxParamHandle, OfxTime) { return kOfxStatErrUnsupported; }
OfxStatus paramDeleteAllKeys(OfxParamHandle) { return kOfxStatErrUnsupported; }
OfxStatus paramCopy(OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD*) { return kOfxStatErrUnsupported; }
OfxStatus paramEditBegin(OfxParamSetHandle, const char*) { return kOfxStatErrUnsupported; }
OfxStatus paramEditEnd(OfxParamSetHandle) { return kOfxStatErrUnsupported; }

const OfxParameterSuiteV1 kParameterSuite = {
    paramDefine,      paramGetHandle, paramSetGetPropertySet, paramGetPropertySet, paramGetValue,  paramGetValueAtTime,
    paramUnsupported, paramIntegral,  paramSetValue,          paramUnsupported,    paramNumKeys,   paramKeyTime,
    paramKeyIndex,    paramDeleteKey, paramDeleteAllKeys,     paramCopy,           paramEditBegin, paramEditEnd,
};

// A message suite that refuses every message, and one with no function at
// all: a plug-in must not depend on being heard.
OfxStatus refuseMessage(void*, const char*, const char*, const char*, ...) { return kOfxStatErrBadHandle; }
const OfxMessageSuiteV1 kRefusingMessageSuite = {refuseMessage};
const OfxMessageSuiteV1 kEmptyMessageSuite = {nullptr};

const void* fetchSuiteEntry(OfxPropertySetHandle, const char* name, int version) {
    return host().fetchSuite(name, version);
}

std::optional<std::string> readImageString(FuzzInput& in, const char* right, const char* wrong) {
    switch (in.byte() % 8) {
        case 5: return std::nullopt;
        case 6: return std::string(wrong);
        case 7: return oddName(in, right);
        default: return std::string(right);
    }
}

}  // namespace

void setCurrent(HostileHost* h) { gHost = h; }

const OfxPropertySuiteV1& hostilePropertySuite() { return kPropertySuite; }

void HostileHost::behave() {
    recordMissing_ = false;
    record_.fetchSuite = &fetchSuiteEntry;
    missingSuites_.clear();
    emptyMessageSuite_ = false;
    modes_.clear();
    descriptor.propertySetFails = false;
    if (instance) instance->propertySetFails = false;
}

std::string oddName(FuzzInput& in, const char* right) {
    std::string s = right;
    switch (in.byte() % 8) {
        case 0: return "";
        case 1: s.push_back(' '); return s;  // trailing space
        case 2: s[0] = static_cast<char>(s[0] ^ 0x20); return s;  // other case
        case 3: s.pop_back(); return s;  // cut short
        case 4: return s + s;  // doubled
        case 5: return std::string(300, 'O');  // long
        case 6: return in.shortString();  // anything
        default: return s;
    }
}

bool ImageClaim::acceptable() const {
    // As the plug-in reads the strings: up to the first NUL byte.
    const auto reads = [](const std::optional<std::string>& v, const char* expected) {
        return v && std::string_view(v->c_str()) == expected;
    };
    if (!reads(depth, kOfxBitDepthFloat) || !reads(components, kOfxImageComponentRGBA)) return false;
    const int64_t w = width();
    const int64_t h = height();
    if (nullData || w < 0 || h < 0) return false;
    return std::llabs(int64_t{rowBytes}) >= w * 16;
}

HostileHost::HostileHost(FuzzInput& in) {
    record_.host = reinterpret_cast<OfxPropertySetHandle>(&hostProps_);
    record_.fetchSuite = &fetchSuiteEntry;
    sets_.insert(&hostProps_);
    const uint8_t manner = in.byte();
    recordMissing_ = manner % 32 == 31;
    if (manner % 32 == 30) record_.fetchSuite = nullptr;
    const uint8_t missing = in.byte();
    if (missing % 8 == 5) missingSuites_.insert(kOfxPropertySuite);
    if (missing % 8 == 6) missingSuites_.insert(kOfxImageEffectSuite);
    if (missing % 8 == 7) missingSuites_.insert(kOfxParameterSuite);
    emptyMessageSuite_ = missing % 4 == 1;
    if (missing % 4 == 2) missingSuites_.insert(kOfxMessageSuite);
    for (const char* name : kModedProperties) {
        const uint8_t b = in.byte();
        // Mostly well behaved, so that actions get far enough to matter.
        PropMode mode =
            b < 160 ? PropMode::normal : static_cast<PropMode>(1 + b % (static_cast<int>(PropMode::count) - 1));
        modes_[name] = mode;
    }
    descriptor.propertySetFails = in.byte() % 16 == 15;
    effects_.insert(&descriptor);
    paramSets_.insert(&descriptor.paramSet);
    descriptor.paramSet.owner = &descriptor;
    sets_.insert(&descriptor.props);
}

HostileHost::~HostileHost() {
    if (gHost == this) gHost = nullptr;
}

void HostileHost::setMode(const char* name, PropMode mode) { modes_[name] = mode; }

bool HostileHost::describesImages() const {
    for (const char* name : {kOfxImageEffectPropPixelDepth, kOfxImageEffectPropComponents}) {
        const PropMode m = modeOf(name);
        if (m == PropMode::absent || m == PropMode::wrongType || m == PropMode::nullString) return false;
    }
    for (const char* name : {kOfxImagePropData, kOfxImagePropBounds, kOfxImagePropRowBytes}) {
        const PropMode m = modeOf(name);
        if (m == PropMode::absent || m == PropMode::wrongType) return false;
    }
    return true;
}

PropMode HostileHost::modeOf(const char* name) const {
    auto it = modes_.find(name);
    return it == modes_.end() ? PropMode::normal : it->second;
}

PropertySetObject* HostileHost::propertySet(const void* h) const {
    return sets_.count(h) ? static_cast<PropertySetObject*>(const_cast<void*>(h)) : nullptr;
}
EffectObject* HostileHost::effect(const void* h) const {
    return effects_.count(h) ? static_cast<EffectObject*>(const_cast<void*>(h)) : nullptr;
}
ClipObject* HostileHost::clip(const void* h) const {
    return clips_.count(h) ? static_cast<ClipObject*>(const_cast<void*>(h)) : nullptr;
}
ParamSetObject* HostileHost::paramSet(const void* h) const {
    return paramSets_.count(h) ? static_cast<ParamSetObject*>(const_cast<void*>(h)) : nullptr;
}
ParamObject* HostileHost::param(const void* h) const {
    return params_.count(h) ? static_cast<ParamObject*>(const_cast<void*>(h)) : nullptr;
}

const void* HostileHost::fetchSuite(const char* name, int version) {
    if (!name || version != 1 || missingSuites_.count(name)) return nullptr;
    if (std::strcmp(name, kOfxPropertySuite) == 0) return &kPropertySuite;
    if (std::strcmp(name, kOfxImageEffectSuite) == 0) return &kImageEffectSuite;
    if (std::strcmp(name, kOfxParameterSuite) == 0) return &kParameterSuite;
    if (std::strcmp(name, kOfxMessageSuite) == 0)
        return emptyMessageSuite_ ? &kEmptyMessageSuite : &kRefusingMessageSuite;
    return nullptr;
}

void HostileHost::readClip(FuzzInput& in, ClipObject& clip, ClipObject* source) {
    const uint8_t manner = in.byte();
    clip.fetch = manner < 224 ? FetchManner::image
                              : static_cast<FetchManner>(1 + manner % (static_cast<int>(FetchManner::count) - 1));
    clip.handleFails = in.byte() % 32 == 31;
    switch (in.byte() % 4) {
        case 0: break;  // no premultiplication property at all
        case 1: clip.props.set(kOfxImageEffectPropPreMultiplication, std::string(kOfxImageUnPreMultiplied)); break;
        case 2: clip.props.set(kOfxImageEffectPropPreMultiplication, oddName(in, kOfxImageUnPreMultiplied)); break;
        default: clip.props.set(kOfxImageEffectPropPreMultiplication, std::string(kOfxImagePreMultiplied)); break;
    }

    ImageClaim& c = clip.claim;
    c.depth = readImageString(in, kOfxBitDepthFloat, in.flag() ? kOfxBitDepthByte : kOfxBitDepthShort);
    c.components =
        readImageString(in, kOfxImageComponentRGBA, in.flag() ? kOfxImageComponentRGB : kOfxImageComponentAlpha);
    c.nullData = in.byte() % 16 == 15;
    c.misalign = static_cast<int>(in.inRange(0, 15));

    const bool sameAsSource = source && in.byte() % 4 == 3;
    if (sameAsSource) {
        c.bounds = source->claim.bounds;
    } else if (in.byte() % 4 != 3) {
        // An image a plug-in may take: small, anywhere on the int32 plane.
        const int32_t w = static_cast<int32_t>(in.inRange(0, 40));
        const int32_t h = static_cast<int32_t>(in.inRange(0, 40));
        const int32_t x1 =
            static_cast<int32_t>(std::min<int64_t>(in.anyInt32(), std::numeric_limits<int32_t>::max() - w));
        const int32_t y1 =
            static_cast<int32_t>(std::min<int64_t>(in.anyInt32(), std::numeric_limits<int32_t>::max() - h));
        c.bounds = {x1, y1, x1 + w, y1 + h};
    } else {
        c.bounds = {in.anyInt32(), in.anyInt32(), in.anyInt32(), in.anyInt32()};  // anything at all
    }
    const int64_t row = std::max<int64_t>(0, c.width()) * 16;
    switch (in.byte() % 8) {
        case 5: c.rowBytes = in.anyInt32(); break;
        case 6:
            c.rowBytes = static_cast<int32_t>(std::clamp<int64_t>(row - in.inRange(1, 16), INT32_MIN, INT32_MAX));
            break;
        case 7:
            c.rowBytes = static_cast<int32_t>(std::clamp<int64_t>(row + in.inRange(1, 40), INT32_MIN, INT32_MAX));
            break;
        default: c.rowBytes = static_cast<int32_t>(std::clamp<int64_t>(row, INT32_MIN, INT32_MAX)); break;
    }
    if (in.flag()) c.rowBytes = c.rowBytes == INT32_MIN ? INT32_MAX : -c.rowBytes;

    // Memory behind the claim when a plug-in may use it (and it is small
    // enough to exist); any other claim gets a bare guard block, and claims
    // that would be acceptable but too large are made unacceptable.
    const bool small = c.width() >= 0 && c.height() >= 0 && c.width() <= 64 && c.height() <= 64 &&
                       std::llabs(int64_t{c.rowBytes}) <= 64 * 16 + 64;
    if (c.acceptable() && !small) c.nullData = true;
    if (c.acceptable()) {
        if (source && source->claim.acceptable() && sameAsSource && c.rowBytes == source->claim.rowBytes &&
            c.misalign == source->claim.misalign && in.byte() % 2 == 1) {
            clip.sharedWith = source->memory.get();  // the host renders in place
        } else {
            clip.memory = std::make_unique<host::ImageBuffer>(
                OfxRectI{0, 0, static_cast<int32_t>(c.width()), static_cast<int32_t>(c.height())},
                host::RowLayout{c.rowBytes, c.misalign});
        }
    } else {
        clip.memory = std::make_unique<host::ImageBuffer>(OfxRectI{}, host::RowLayout{});
    }
    std::vector<std::byte>& bytes = clip.pixels().allBytes();
    if (!clip.sharedWith) {
        // Pixel bytes from the input where it lasts; every kind of float comes up.
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (!clip.pixels().isPixelByte(i)) continue;
            if (in.remaining() == 0) break;
            bytes[i] = static_cast<std::byte>(in.byte());
        }
    }
}

EffectObject& HostileHost::createInstance(FuzzInput& in) {
    instance = std::make_unique<EffectObject>();
    EffectObject& e = *instance;
    e.isInstance = true;
    const uint8_t props = in.byte();
    e.propertySetFails = props % 32 == 30;  // already while the plug-in creates it
    e.propertySetFailsAfterCreation = props % 32 == 31;
    e.paramSet.owner = &e;
    effects_.insert(&e);
    paramSets_.insert(&e.paramSet);
    sets_.insert(&e.props);
    e.props.set(kOfxImageEffectPropContext, std::string(kOfxImageEffectContextFilter));
    for (const auto& [name, defined] : descriptor.params) {
        if (in.byte() % 16 == 15) continue;  // a control the host lost
        ParamObject& p = e.params[name];
        p.isInt = defined.isInt;
        if (p.isInt) {
            p.intValue = in.flag() ? static_cast<int>(in.inRange(-1, 9)) : in.anyInt32();
        } else {
            p.doubleValue = in.anyDouble();
        }
        params_.insert(&p);
        sets_.insert(&p.props);
    }
    ClipObject& source = e.clips[kOfxImageEffectSimpleSourceClipName];
    ClipObject& output = e.clips[kOfxImageEffectOutputClipName];
    readClip(in, source, nullptr);
    readClip(in, output, &source);
    for (ClipObject* c : {&source, &output}) {
        clips_.insert(c);
        sets_.insert(&c->props);
    }
    return e;
}

void HostileHost::dropInstance() {
    if (!instance) return;
    EffectObject& e = *instance;
    effects_.erase(&e);
    paramSets_.erase(&e.paramSet);
    sets_.erase(&e.props);
    for (auto& [name, p] : e.params) {
        params_.erase(&p);
        sets_.erase(&p.props);
    }
    for (auto& [name, c] : e.clips) {
        clips_.erase(&c);
        sets_.erase(&c.props);
    }
    instance.reset();
}

PropertySetObject& HostileHost::newArgs() {
    args_.push_back(std::make_unique<PropertySetObject>());
    sets_.insert(args_.back().get());
    return *args_.back();
}

OfxPropertySetHandle HostileHost::fetchImage(ClipObject& clip) {
    auto image = std::make_unique<PropertySetObject>();
    const ImageClaim& c = clip.claim;
    if (c.depth) image->set(kOfxImageEffectPropPixelDepth, *c.depth);
    if (c.components) image->set(kOfxImageEffectPropComponents, *c.components);
    image->set(kOfxImagePropData, c.nullData ? nullptr : static_cast<void*>(clip.pixels().data()));
    image->values[kOfxImagePropBounds] = {c.bounds.x1, c.bounds.y1, c.bounds.x2, c.bounds.y2};
    image->set(kOfxImagePropRowBytes, c.rowBytes);
    // The image is described in the host's manner for each name, as its
    // property sets are: a name of the wrong type is kept so here too.
    for (auto& [name, values] : image->values)
        if (modeOf(name.c_str()) == PropMode::wrongType)
            for (Value& v : values) v = otherType(v);
    auto handle = reinterpret_cast<OfxPropertySetHandle>(image.get());
    sets_.insert(image.get());
    images_[image.get()] = std::move(image);
    ++liveImages_;
    return handle;
}

OfxStatus HostileHost::releaseImage(OfxPropertySetHandle h) {
    auto it = images_.find(h);
    if (it == images_.end()) {
        ++badReleases_;
        return kOfxStatErrBadHandle;
    }
    sets_.erase(it->second.get());
    images_.erase(it);
    --liveImages_;
    return kOfxStatOK;
}

int HostileHost::abortAnswer() {
    const int64_t n = abortAsked_.fetch_add(1);
    if (abortAfter_ < 0 || n < abortAfter_) return 0;
    abortFired_ = true;
    return 1;
}

}  // namespace lumeq::fuzz
