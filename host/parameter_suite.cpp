// OfxParameterSuiteV1: definition, lookup and values of choice, double, boolean
// and integer controls. Values are read and written with the suite's variadic
// convention: an int (int* to read) for choice, boolean and integer, a double
// (double*) for double. Keyframes are read-only to the plug-in: it may count
// them and ask their times. Members this host does not offer answer
// kOfxStatErrUnsupported.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <optional>
#include <string>

#include "host/effect.hpp"
#include "host/host.hpp"
#include "host/instance.hpp"
#include "host/ofx_host_names.hpp"
#include "host/suites.hpp"

namespace lumeq::host {

namespace {

OfxStatus paramDefine(OfxParamSetHandle handle, const char* type, const char* name, OfxPropertySetHandle* out) {
    ParamSet* set = ParamSet::fromHandle(handle);
    if (set == nullptr)
        return suiteFailure(nullptr, "paramDefine", quotedName(name) + " on a non-parameter set", kOfxStatErrBadHandle);
    Host* host = &set->owner().host();
    if (set->owner().isInstance()) {
        return suiteFailure(host, "paramDefine", quotedName(name) + " on an instance", kOfxStatErrBadHandle);
    }
    if (type == nullptr || name == nullptr)
        return suiteFailure(host, "paramDefine", "null type or name", kOfxStatErrValue);
    const auto kind = paramKindFromType(type);
    if (!kind) {
        const bool offeredElsewhere = std::ranges::any_of(names::kUnsupportedParamTypes,
                                                          [&](const char* t) { return std::string_view(t) == type; });
        return suiteFailure(host, "paramDefine", quotedName(name) + " of type " + quotedName(type),
                            offeredElsewhere ? kOfxStatErrUnsupported : kOfxStatErrUnknown);
    }
    Param* param = nullptr;
    const OfxStatus status = set->define(*kind, type, name, &param);
    if (status != kOfxStatOK) return suiteFailure(host, "paramDefine", quotedName(name) + " defined twice", status);
    if (out != nullptr) *out = param->properties().handle();
    return kOfxStatOK;
}

OfxStatus paramGetHandle(OfxParamSetHandle handle, const char* name, OfxParamHandle* paramOut,
                         OfxPropertySetHandle* propertiesOut) {
    ParamSet* set = ParamSet::fromHandle(handle);
    if (set == nullptr) {
        return suiteFailure(nullptr, "paramGetHandle", quotedName(name) + " on a non-parameter set",
                            kOfxStatErrBadHandle);
    }
    Host* host = &set->owner().host();
    if (name == nullptr || paramOut == nullptr) {
        return suiteFailure(host, "paramGetHandle", "null name or output", kOfxStatErrValue);
    }
    Param* param = set->find(name);
    if (param == nullptr)
        return suiteFailure(host, "paramGetHandle", quotedName(name) + " not defined", kOfxStatErrUnknown);
    *paramOut = param->handle();
    if (propertiesOut != nullptr) *propertiesOut = param->properties().handle();
    return kOfxStatOK;
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle handle, OfxPropertySetHandle* out) {
    ParamSet* set = ParamSet::fromHandle(handle);
    if (set == nullptr)
        return suiteFailure(nullptr, "paramSetGetPropertySet", "not a parameter set", kOfxStatErrBadHandle);
    if (out == nullptr)
        return suiteFailure(&set->owner().host(), "paramSetGetPropertySet", "null output", kOfxStatErrValue);
    *out = set->properties().handle();
    return kOfxStatOK;
}

OfxStatus paramGetPropertySet(OfxParamHandle handle, OfxPropertySetHandle* out) {
    Param* param = Param::fromHandle(handle);
    if (param == nullptr)
        return suiteFailure(nullptr, "paramGetPropertySet", "not a control handle", kOfxStatErrBadHandle);
    if (out == nullptr) return suiteFailure(&param->host(), "paramGetPropertySet", "null output", kOfxStatErrValue);
    *out = param->properties().handle();
    return kOfxStatOK;
}

// A control instance (values live only there), or null after reporting.
Param* valuedParam(OfxParamHandle handle, const char* function) {
    Param* param = Param::fromHandle(handle);
    if (param == nullptr) {
        suiteFailure(nullptr, function, "not a control handle", kOfxStatErrBadHandle);
        return nullptr;
    }
    if (!param->isInstance()) {
        suiteFailure(&param->host(), function, "\"" + param->name() + "\" is a descriptor, without a value",
                     kOfxStatErrBadHandle);
        return nullptr;
    }
    return param;
}

// The value as it stands (no time) or at a time, through the keys if any.
OfxStatus writeValue(Param& param, va_list args, const char* function, std::optional<OfxTime> time) {
    if (param.kind() == ParamKind::Double) {
        double* out = va_arg(args, double*);
        if (out == nullptr)
            return suiteFailure(&param.host(), function, "\"" + param.name() + "\" into null", kOfxStatErrValue);
        *out = time ? param.valueAt(*time) : param.value();
    } else {
        int* out = va_arg(args, int*);
        if (out == nullptr)
            return suiteFailure(&param.host(), function, "\"" + param.name() + "\" into null", kOfxStatErrValue);
        const double v = time ? param.valueAt(*time) : param.value();
        *out = std::isfinite(v) ? static_cast<int>(v) : 0;
    }
    return kOfxStatOK;
}

OfxStatus paramGetValue(OfxParamHandle handle, ...) {
    Param* param = valuedParam(handle, "paramGetValue");
    if (param == nullptr) return kOfxStatErrBadHandle;
    param->noteRead(std::nullopt);
    va_list args;
    va_start(args, handle);
    const OfxStatus status = writeValue(*param, args, "paramGetValue", std::nullopt);
    va_end(args);
    return status;
}

OfxStatus paramGetValueAtTime(OfxParamHandle handle, OfxTime time, ...) {
    Param* param = valuedParam(handle, "paramGetValueAtTime");
    if (param == nullptr) return kOfxStatErrBadHandle;
    param->noteRead(time);
    va_list args;
    va_start(args, time);
    const OfxStatus status = writeValue(*param, args, "paramGetValueAtTime", time);
    va_end(args);
    return status;
}

OfxStatus paramSetValue(OfxParamHandle handle, ...) {
    Param* param = valuedParam(handle, "paramSetValue");
    if (param == nullptr) return kOfxStatErrBadHandle;
    va_list args;
    va_start(args, handle);
    const double value = param->kind() == ParamKind::Double ? va_arg(args, double) : va_arg(args, int);
    va_end(args);
    const OfxStatus status = param->pluginSetValue(value);
    if (status != kOfxStatOK) {
        return suiteFailure(&param->host(), "paramSetValue",
                            "\"" + param->name() + "\" to " + std::to_string(value) + ", outside its range", status);
    }
    if (Instance* instance = param->owner() ? param->owner()->instance() : nullptr) instance->notePluginEdit(*param);
    return kOfxStatOK;
}

OfxStatus unsupported(const char* function, OfxParamHandle handle) {
    Param* param = Param::fromHandle(handle);
    return suiteFailure(param ? &param->host() : nullptr, function, "not offered", kOfxStatErrUnsupported);
}

OfxStatus paramGetDerivative(OfxParamHandle h, OfxTime, ...) { return unsupported("paramGetDerivative", h); }
OfxStatus paramGetIntegral(OfxParamHandle h, OfxTime, OfxTime, ...) { return unsupported("paramGetIntegral", h); }
OfxStatus paramSetValueAtTime(OfxParamHandle h, OfxTime, ...) { return unsupported("paramSetValueAtTime", h); }

OfxStatus paramGetNumKeys(OfxParamHandle handle, unsigned int* count) {
    Param* param = valuedParam(handle, "paramGetNumKeys");
    if (param == nullptr) return kOfxStatErrBadHandle;
    if (count == nullptr)
        return suiteFailure(&param->host(), "paramGetNumKeys", "\"" + param->name() + "\" into null", kOfxStatErrValue);
    *count = static_cast<unsigned int>(param->keys().size());
    return kOfxStatOK;
}

OfxStatus paramGetKeyTime(OfxParamHandle handle, unsigned int nth, OfxTime* time) {
    Param* param = valuedParam(handle, "paramGetKeyTime");
    if (param == nullptr) return kOfxStatErrBadHandle;
    if (time == nullptr)
        return suiteFailure(&param->host(), "paramGetKeyTime", "\"" + param->name() + "\" into null", kOfxStatErrValue);
    const std::vector<ParamKey> keys = param->keys();
    if (nth >= keys.size()) {
        return suiteFailure(
            &param->host(), "paramGetKeyTime",
            "key " + std::to_string(nth) + " of \"" + param->name() + "\", which has " + std::to_string(keys.size()),
            kOfxStatErrBadIndex);
    }
    *time = keys[nth].time;
    return kOfxStatOK;
}
OfxStatus paramGetKeyIndex(OfxParamHandle h, OfxTime, int, int*) { return unsupported("paramGetKeyIndex", h); }
OfxStatus paramDeleteKey(OfxParamHandle h, OfxTime) { return unsupported("paramDeleteKey", h); }
OfxStatus paramDeleteAllKeys(OfxParamHandle h) { return unsupported("paramDeleteAllKeys", h); }
OfxStatus paramCopy(OfxParamHandle to, OfxParamHandle, OfxTime, const OfxRangeD*) {
    return unsupported("paramCopy", to);
}
OfxStatus paramEditBegin(OfxParamSetHandle, const char*) { return unsupported("paramEditBegin", nullptr); }
OfxStatus paramEditEnd(OfxParamSetHandle) { return unsupported("paramEditEnd", nullptr); }

const OfxParameterSuiteV1 kTable = {
    .paramDefine = paramDefine,
    .paramGetHandle = paramGetHandle,
    .paramSetGetPropertySet = paramSetGetPropertySet,
    .paramGetPropertySet = paramGetPropertySet,
    .paramGetValue = paramGetValue,
    .paramGetValueAtTime = paramGetValueAtTime,
    .paramGetDerivative = paramGetDerivative,
    .paramGetIntegral = paramGetIntegral,
    .paramSetValue = paramSetValue,
    .paramSetValueAtTime = paramSetValueAtTime,
    .paramGetNumKeys = paramGetNumKeys,
    .paramGetKeyTime = paramGetKeyTime,
    .paramGetKeyIndex = paramGetKeyIndex,
    .paramDeleteKey = paramDeleteKey,
    .paramDeleteAllKeys = paramDeleteAllKeys,
    .paramCopy = paramCopy,
    .paramEditBegin = paramEditBegin,
    .paramEditEnd = paramEditEnd,
};

}  // namespace

const OfxParameterSuiteV1& parameterSuiteTable() { return kTable; }

}  // namespace lumeq::host
