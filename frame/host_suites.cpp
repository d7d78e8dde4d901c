#include "frame/host_suites.hpp"

#include <atomic>

namespace lumeq {
namespace {

// Written at setHost and load, read by every action on any host thread.
// Atomics keep those reads well defined without a lock.
std::atomic<OfxHost*> gHost{nullptr};
std::atomic<const OfxPropertySuiteV1*> gProperty{nullptr};
std::atomic<const OfxImageEffectSuiteV1*> gImageEffect{nullptr};
std::atomic<const OfxParameterSuiteV1*> gParameter{nullptr};
std::atomic<const OfxMessageSuiteV1*> gMessage{nullptr};

}  // namespace

void setHost(OfxHost* host) { gHost.store(host, std::memory_order_release); }

OfxStatus loadHostSuites() {
    OfxHost* host = gHost.load(std::memory_order_acquire);
    const void* property = nullptr;
    const void* imageEffect = nullptr;
    const void* parameter = nullptr;
    const void* message = nullptr;
    if (host && host->fetchSuite) {
        property = host->fetchSuite(host->host, kOfxPropertySuite, 1);
        imageEffect = host->fetchSuite(host->host, kOfxImageEffectSuite, 1);
        parameter = host->fetchSuite(host->host, kOfxParameterSuite, 1);
        message = host->fetchSuite(host->host, kOfxMessageSuite, 1);
    }
    gProperty.store(static_cast<const OfxPropertySuiteV1*>(property), std::memory_order_release);
    gImageEffect.store(static_cast<const OfxImageEffectSuiteV1*>(imageEffect), std::memory_order_release);
    gParameter.store(static_cast<const OfxParameterSuiteV1*>(parameter), std::memory_order_release);
    gMessage.store(static_cast<const OfxMessageSuiteV1*>(message), std::memory_order_release);
    return property && imageEffect && parameter ? kOfxStatOK : kOfxStatErrMissingHostFeature;
}

HostSuites hostSuites() {
    return HostSuites{gProperty.load(std::memory_order_acquire), gImageEffect.load(std::memory_order_acquire),
                      gParameter.load(std::memory_order_acquire), gMessage.load(std::memory_order_acquire)};
}

namespace {

void postMessage(OfxImageEffectHandle effect, const char* type, const char* pluginIdentifier,
                 const char* text) noexcept {
    const OfxMessageSuiteV1* suite = gMessage.load(std::memory_order_acquire);
    if (!suite || !suite->message || !text) return;
    // The text goes as an argument, never as the format: it may hold a '%'.
    suite->message(effect, type, pluginIdentifier, "%s", text);
}

}  // namespace

void postErrorMessage(OfxImageEffectHandle effect, const char* pluginIdentifier, const char* text) noexcept {
    postMessage(effect, kOfxMessageError, pluginIdentifier, text);
}

void postWarningMessage(OfxImageEffectHandle effect, const char* pluginIdentifier, const char* text) noexcept {
    postMessage(effect, kOfxMessageWarning, pluginIdentifier, text);
}

void postLogMessage(OfxImageEffectHandle effect, const char* pluginIdentifier, const char* text) noexcept {
    postMessage(effect, kOfxMessageLog, pluginIdentifier, text);
}

}  // namespace lumeq
