// The host record and the three host suites, kept once for the whole process.
#pragma once

#include "frame/ofx_abi.hpp"

namespace lumeq {

struct HostSuites {
    const OfxPropertySuiteV1* property = nullptr;
    const OfxImageEffectSuiteV1* imageEffect = nullptr;
    const OfxParameterSuiteV1* parameter = nullptr;
    // Optional: a host without it gets no messages and works as before.
    const OfxMessageSuiteV1* message = nullptr;

    // Every action that talks to the host needs all three; a host that failed
    // to offer one gets kOfxStatFailed instead of a call through null.
    bool complete() const { return property && imageEffect && parameter; }
};

// Keeps the host record (null is kept too, and makes the next load fail).
void setHost(OfxHost* host);

// The load action: fetches the property, image-effect and parameter suites, in
// that order, each at version 1, then the message suite at version 1 if the
// host offers it. kOfxStatErrMissingHostFeature when the host record, its
// fetchSuite or any of the three required suites is missing.
OfxStatus loadHostSuites();

// Tells the user, through the host's message suite when it has one, why an
// action of instance `effect` failed: an error message with the plug-in's
// identifier as its id. Never throws; nothing when the host has no suite.
void postErrorMessage(OfxImageEffectHandle effect, const char* pluginIdentifier, const char* text) noexcept;
// The same as a warning: something the user should know that did not stop the action.
void postWarningMessage(OfxImageEffectHandle effect, const char* pluginIdentifier, const char* text) noexcept;
// The same as a log message (kOfxMessageLog): for the host's log, not an error.
void postLogMessage(OfxImageEffectHandle effect, const char* pluginIdentifier, const char* text) noexcept;

// The suites from the last load; members are null until a load fetched them.
HostSuites hostSuites();

}  // namespace lumeq
