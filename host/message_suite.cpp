// The message suite: what a plug-in tells the user. The host shows nothing
// itself; each message is kept with its instance (or with the host when the
// handle is null) for the program that drives the host to show.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/effect.hpp"
#include "host/host.hpp"
#include "host/instance.hpp"
#include "host/suites.hpp"

namespace lumeq::host {
namespace {

// Messages are for people: a few lines at most.
constexpr std::size_t kMaxMessage = 4096;

std::string formatted(const char* format, va_list arguments) {
    char text[kMaxMessage];
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    if (length < 0) return {};
    return std::string(text, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof text - 1));
}

// The instance `handle` names, or null with the status to return.
Instance* instanceOf(void* handle, const char* function, OfxStatus& status) {
    status = kOfxStatOK;
    if (handle == nullptr) return nullptr;
    Effect* effect = Effect::fromHandle(static_cast<OfxImageEffectHandle>(handle));
    if (effect == nullptr || effect->instance() == nullptr) {
        status = kOfxStatErrBadHandle;
        reportSuiteError(effect ? &effect->host() : nullptr, function, "not an effect instance", status);
    }
    return effect ? effect->instance() : nullptr;
}

OfxStatus post(void* handle, const char* function, const char* type, const char* id, const char* format,
               va_list arguments, bool persistent) {
    if (type == nullptr || format == nullptr) {
        reportSuiteError(nullptr, function, "without a message type or format", kOfxStatErrValue);
        return kOfxStatErrValue;
    }
    OfxStatus status = kOfxStatOK;
    Instance* instance = instanceOf(handle, function, status);
    if (status != kOfxStatOK) return status;
    PostedMessage message{type, id ? id : "", formatted(format, arguments)};
    if (instance == nullptr) {
        if (Host* host = Host::fallback()) host->postMessage(std::move(message));
    } else if (persistent) {
        instance->setPersistentMessage(message);
        instance->postMessage(std::move(message));
    } else {
        instance->postMessage(std::move(message));
    }
    // No one is asked anything: a question gets the answer no.
    return std::string_view(type) == kOfxMessageQuestion ? kOfxStatReplyNo : kOfxStatOK;
}

OfxStatus message(void* handle, const char* type, const char* id, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const OfxStatus status = post(handle, "message", type, id, format, arguments, false);
    va_end(arguments);
    return status;
}

OfxStatus setPersistentMessage(void* handle, const char* type, const char* id, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const OfxStatus status = post(handle, "setPersistentMessage", type, id, format, arguments, true);
    va_end(arguments);
    return status;
}

OfxStatus clearPersistentMessage(void* handle) {
    OfxStatus status = kOfxStatOK;
    Instance* instance = instanceOf(handle, "clearPersistentMessage", status);
    if (instance) instance->setPersistentMessage(std::nullopt);
    return status;
}

// Version 1 is the first member of version 2.
const OfxMessageSuiteV2 kMessageSuite = {message, setPersistentMessage, clearPersistentMessage};

}  // namespace

const OfxMessageSuiteV2& messageSuiteTable() { return kMessageSuite; }

}  // namespace lumeq::host
