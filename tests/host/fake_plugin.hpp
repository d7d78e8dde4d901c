// A plug-in that lives in the test process, for testing the host's suites
// through the C ABI exactly as a loaded plug-in reaches them. It fetches the
// suites on load, defines two clips and four controls in describe-in-context,
// records every instance-changed notification, and lets a test hook any action.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frame/ofx_abi.hpp"

namespace lumeq::host::test {

struct Notification {
    std::string type, name, reason;
    double time = -1;
    double scale[2] = {0, 0};
};

struct FakePlugin {
    FakePlugin();
    ~FakePlugin();

    OfxPlugin record;
    OfxHost* host = nullptr;
    const OfxPropertySuiteV1* props = nullptr;
    const OfxImageEffectSuiteV1* effects = nullptr;
    const OfxParameterSuiteV1* params = nullptr;
    std::vector<Notification> notifications;
    // Called for every action before the default behaviour; return anything but
    // kOfxStatReplyDefault to answer the action instead.
    std::function<OfxStatus(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out)>
        hook;
    // Called inside every "OfxActionInstanceChanged" after it is recorded.
    std::function<void(const void* handle, const Notification&)> onChanged;

    // The control handle of `name` on an instance's effect handle.
    OfxParamHandle param(const void* effect, const char* name) const;

    // The plug-in the C entry points reach: the most recent live one.
    static FakePlugin* current;

private:
    FakePlugin* previous_;
};

}  // namespace lumeq::host::test
