#include "frame/params.hpp"

#include <cstring>

#include "frame/host_suites.hpp"
#include "frame/preset_in_force.hpp"

namespace lumeq {
namespace {

OfxPropertySetHandle defineParam(const HostSuites& suites, OfxParamSetHandle paramSet, const char* type,
                                 const char* name, const char* label, const char* hint) {
    OfxPropertySetHandle props = nullptr;
    suites.parameter->paramDefine(paramSet, type, name, &props);
    suites.property->propSetString(props, kOfxPropLabel, 0, label);
    if (hint) suites.property->propSetString(props, kOfxParamPropHint, 0, hint);
    return props;
}

OfxParamHandle findParam(const HostSuites& suites, const EffectInstance& instance, const char* name) {
    OfxParamHandle param = nullptr;
    suites.parameter->paramGetHandle(instance.paramSet, name, &param, nullptr);
    return param;
}

}  // namespace

void defineChoice(OfxParamSetHandle paramSet, const char* name, const char* label, unsigned int defaultIndex,
                  std::span<const char* const> entries, const char* hint) {
    const HostSuites suites = hostSuites();
    if (!suites.complete()) return;
    OfxPropertySetHandle props = defineParam(suites, paramSet, kOfxParamTypeChoice, name, label, hint);
    suites.property->propSetInt(props, kOfxParamPropDefault, 0, static_cast<int>(defaultIndex));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        suites.property->propSetString(props, kOfxParamPropChoiceOption, static_cast<int>(i), entries[i]);
    }
    // Animating a preset menu would re-apply presets along the timeline.
    if (std::strcmp(name, kPresetControlName) == 0) suites.property->propSetInt(props, kOfxParamPropAnimates, 0, 0);
}

void defineDouble(OfxParamSetHandle paramSet, const char* name, const char* label, double defaultValue,
                  const char* hint) {
    const HostSuites suites = hostSuites();
    if (!suites.complete()) return;
    OfxPropertySetHandle props = defineParam(suites, paramSet, kOfxParamTypeDouble, name, label, hint);
    suites.property->propSetDouble(props, kOfxParamPropDefault, 0, defaultValue);
    suites.property->propSetDouble(props, kOfxParamPropMin, 0, 0.0);
    suites.property->propSetDouble(props, kOfxParamPropMax, 0, 1.0);
    suites.property->propSetDouble(props, kOfxParamPropDisplayMin, 0, 0.0);
    suites.property->propSetDouble(props, kOfxParamPropDisplayMax, 0, 1.0);
}

void defineBoolean(OfxParamSetHandle paramSet, const char* name, const char* label, const char* hint) {
    const HostSuites suites = hostSuites();
    if (!suites.complete()) return;
    OfxPropertySetHandle props = defineParam(suites, paramSet, kOfxParamTypeBoolean, name, label, hint);
    suites.property->propSetInt(props, kOfxParamPropDefault, 0, 0);
}

double readParamDouble(const EffectInstance& instance, const char* name, double time) {
    const HostSuites suites = hostSuites();
    if (!suites.complete()) return 0.0;
    double value = 0.0;
    suites.parameter->paramGetValueAtTime(findParam(suites, instance, name), time, &value);
    return valueInForce(instance, name, value);
}

int readParamInt(const EffectInstance& instance, const char* name, double time) {
    const HostSuites suites = hostSuites();
    if (!suites.complete()) return 0;
    int value = 0;
    suites.parameter->paramGetValueAtTime(findParam(suites, instance, name), time, &value);
    return static_cast<int>(valueInForce(instance, name, value));
}

bool readParamBool(const EffectInstance& instance, const char* name, double time) {
    return readParamInt(instance, name, time) != 0;
}

int readParamIntNow(const EffectInstance& instance, const char* name) {
    const HostSuites suites = hostSuites();
    if (!suites.complete()) return 0;
    int value = 0;
    suites.parameter->paramGetValue(findParam(suites, instance, name), &value);
    return value;
}

double readParamDoubleNow(const EffectInstance& instance, const char* name) {
    const HostSuites suites = hostSuites();
    if (!suites.complete()) return 0.0;
    double value = 0.0;
    suites.parameter->paramGetValue(findParam(suites, instance, name), &value);
    return value;
}

unsigned int paramKeyCount(const EffectInstance& instance, const char* name) {
    const HostSuites suites = hostSuites();
    if (!suites.complete()) return 0;
    unsigned int keys = 0;
    // A host without animation curves may leave the suite member out.
    if (suites.parameter->paramGetNumKeys) suites.parameter->paramGetNumKeys(findParam(suites, instance, name), &keys);
    return keys;
}

void writeParamDouble(const EffectInstance& instance, const char* name, double value) {
    const HostSuites suites = hostSuites();
    if (!suites.complete()) return;
    suites.parameter->paramSetValue(findParam(suites, instance, name), value);
}

void writeParamInt(const EffectInstance& instance, const char* name, int value) {
    const HostSuites suites = hostSuites();
    if (!suites.complete()) return;
    suites.parameter->paramSetValue(findParam(suites, instance, name), value);
}

}  // namespace lumeq
