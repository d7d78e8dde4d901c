/*
 * Plays an OFX plug-in inside the process. Its C entry points receive no context of their own, so
 * they find their state through a static pointer to the current object. The host must be set
 * first; the load action then fetches three suites from it, and the later describe and
 * instance-changed handlers call through those suites. A test's hook runs ahead of all this and
 * may answer an action itself.
 */
#include "tests/host/fake_plugin.hpp"

#include <cstring>

namespace lumeq::host::test {

FakePlugin* FakePlugin::current = nullptr;

namespace {

void setHost(OfxHost* host) { FakePlugin::current->host = host; }

// Both `clip` and `d` are reused: each define call supplies a new handle, so the property calls
// after it belong to the clip or control just defined.
OfxStatus describeInContext(FakePlugin& p, OfxImageEffectHandle effect) {
    OfxPropertySetHandle clip = nullptr;
    p.effects->clipDefine(effect, "Source", &clip);
    p.props->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
    p.effects->clipDefine(effect, "Output", &clip);
    OfxParamSetHandle set = nullptr;
    p.effects->getParamSet(effect, &set);
    OfxPropertySetHandle d = nullptr;
    p.params->paramDefine(set, kOfxParamTypeChoice, "Mode", &d);
    p.props->propSetString(d, kOfxPropLabel, 0, "Modo");
    // Options count from 0, so default 1 selects "Dois".
    p.props->propSetInt(d, kOfxParamPropDefault, 0, 1);
    const char* entries[] = {"Um", "Dois", "Três"};
    for (int i = 0; i < 3; ++i) p.props->propSetString(d, kOfxParamPropChoiceOption, i, entries[i]);
    p.props->propSetInt(d, kOfxParamPropAnimates, 0, 0);
    p.params->paramDefine(set, kOfxParamTypeDouble, "Amount", &d);
    p.props->propSetDouble(d, kOfxParamPropDefault, 0, 0.5);
    p.props->propSetDouble(d, kOfxParamPropMin, 0, 0.0);
    p.props->propSetDouble(d, kOfxParamPropMax, 0, 1.0);
    // The display range sits strictly inside the 0 to 1 limits, so mixing up the two pairs would
    // show.
    p.props->propSetDouble(d, kOfxParamPropDisplayMin, 0, 0.25);
    p.props->propSetDouble(d, kOfxParamPropDisplayMax, 0, 0.75);
    p.params->paramDefine(set, kOfxParamTypeBoolean, "Flag", &d);
    p.params->paramDefine(set, kOfxParamTypeInteger, "Count", &d);
    p.props->propSetInt(d, kOfxParamPropDefault, 0, 3);
    p.props->propSetInt(d, kOfxParamPropMin, 0, -5);
    p.props->propSetInt(d, kOfxParamPropMax, 0, 5);
    return kOfxStatOK;
}

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
    FakePlugin& p = *FakePlugin::current;
    // A hook that answers the load action also skips the suite fetch below, leaving the suite
    // pointers as they were.
    if (p.hook) {
        const OfxStatus status = p.hook(action, handle, in, out);
        if (status != kOfxStatReplyDefault) return status;
    }
    if (std::strcmp(action, kOfxActionLoad) == 0) {
        p.props = static_cast<const OfxPropertySuiteV1*>(p.host->fetchSuite(p.host->host, kOfxPropertySuite, 1));
        p.effects =
            static_cast<const OfxImageEffectSuiteV1*>(p.host->fetchSuite(p.host->host, kOfxImageEffectSuite, 1));
        p.params = static_cast<const OfxParameterSuiteV1*>(p.host->fetchSuite(p.host->host, kOfxParameterSuite, 1));
        return p.props && p.effects && p.params ? kOfxStatOK : kOfxStatErrMissingHostFeature;
    }
    if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) {
        return describeInContext(p, static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)));
    }
    if (std::strcmp(action, kOfxActionInstanceChanged) == 0) {
        Notification n;
        char* s = nullptr;
        // Assigning to a `std::string` copies the text, so the record does not depend on the
        // host's arguments after the action. A failed read leaves the field empty.
        if (p.props->propGetString(in, kOfxPropType, 0, &s) == kOfxStatOK) n.type = s;
        if (p.props->propGetString(in, kOfxPropName, 0, &s) == kOfxStatOK) n.name = s;
        if (p.props->propGetString(in, kOfxPropChangeReason, 0, &s) == kOfxStatOK) n.reason = s;
        p.props->propGetDouble(in, kOfxPropTime, 0, &n.time);
        p.props->propGetDoubleN(in, kOfxImageEffectPropRenderScale, 2, n.scale);
        p.notifications.push_back(n);
        // The callback gets the local copy, not the vector's element, so a nested change that
        // grows `notifications` cannot invalidate its reference.
        if (p.onChanged) p.onChanged(handle, n);
        return kOfxStatOK;
    }
    if (std::strcmp(action, kOfxActionDescribe) == 0 || std::strcmp(action, kOfxActionCreateInstance) == 0 ||
        std::strcmp(action, kOfxActionDestroyInstance) == 0) {
        return kOfxStatOK;
    }
    return kOfxStatReplyDefault;
}

}  // namespace

// The old `current` is saved before the body replaces it, which lets fakes nest.
FakePlugin::FakePlugin()
    : record{kOfxImageEffectPluginApi, 1, "org.lumeq.test.fake", 1, 0, &setHost, &mainEntry}, previous_(current) {
    current = this;
}

// Nested fakes must be destroyed in reverse order of construction, or `current` would be set back
// to the wrong object.
FakePlugin::~FakePlugin() { current = previous_; }

// Uses the suites fetched on load, so it must not be called earlier.
OfxParamHandle FakePlugin::param(const void* effect, const char* name) const {
    OfxParamSetHandle set = nullptr;
    effects->getParamSet(static_cast<OfxImageEffectHandle>(const_cast<void*>(effect)), &set);
    OfxParamHandle param = nullptr;
    params->paramGetHandle(set, name, &param, nullptr);
    return param;
}

}  // namespace lumeq::host::test
