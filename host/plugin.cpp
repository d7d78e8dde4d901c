#include "host/plugin.hpp"

#include <cstring>

#include "host/host.hpp"
#include "host/instance.hpp"
#include "host/standard_properties.hpp"

namespace lumeq::host {

Plugin::Plugin(Host& host, OfxPlugin* record, std::shared_ptr<PluginLibrary> library)
    : host_(host), record_(record), library_(std::move(library)) {
    if (record_ == nullptr) throw HostError("the plug-in gave no record");
    if (record_->pluginApi == nullptr || std::strcmp(record_->pluginApi, kOfxImageEffectPluginApi) != 0) {
        throw HostError(std::string("the plug-in's API is \"") + (record_->pluginApi ? record_->pluginApi : "") +
                        "\", not \"" + kOfxImageEffectPluginApi + "\"");
    }
    if (record_->apiVersion != kOfxImageEffectPluginApiVersion) {
        throw HostError("the plug-in's API version is " + std::to_string(record_->apiVersion) + ", not 1");
    }
    if (record_->setHost == nullptr || record_->mainEntry == nullptr) {
        throw HostError("the plug-in record lacks setHost or mainEntry");
    }
    record_->setHost(host_.record());
}

Plugin::~Plugin() {
    if (loadSent_ && !unloadSent_) unload();
}

OfxStatus Plugin::callAction(const char* action, const void* handle, PropertySet* inArgs, PropertySet* outArgs) const {
    return record_->mainEntry(action, handle, inArgs ? inArgs->handle() : nullptr,
                              outArgs ? outArgs->handle() : nullptr);
}

namespace {

// "Reply default" is a plug-in's way of saying it did not handle an action;
// for loading that means nothing was needed: success.
OfxStatus unhandledIsDone(OfxStatus status) { return status == kOfxStatReplyDefault ? kOfxStatOK : status; }

}  // namespace

OfxStatus Plugin::load() {
    loadSent_ = true;
    unloadSent_ = false;
    return unhandledIsDone(callAction(kOfxActionLoad, nullptr, nullptr, nullptr));
}

OfxStatus Plugin::unload() {
    unloadSent_ = true;
    return callAction(kOfxActionUnload, nullptr, nullptr, nullptr);
}

OfxStatus Plugin::describe() {
    descriptor_ = std::make_unique<Effect>(host_, nullptr);
    defineEffectDescriptorProperties(descriptor_->properties(), library_ ? library_->binaryPath().string() : "");
    return callAction(kOfxActionDescribe, descriptor_->handle(), nullptr, nullptr);
}

OfxStatus Plugin::describeInContext(std::string_view context) {
    auto descriptor = std::make_unique<Effect>(host_, nullptr);
    if (descriptor_) {
        descriptor->properties().copyFrom(descriptor_->properties());
    } else {
        defineEffectDescriptorProperties(descriptor->properties(), library_ ? library_->binaryPath().string() : "");
    }
    PropertySet inArgs("describe-in-context inArgs", PropertySet::Access::ReadOnly, &host_);
    inArgs.defineString(kOfxImageEffectPropContext, context);
    const OfxStatus status = callAction(kOfxImageEffectActionDescribeInContext, descriptor->handle(), &inArgs, nullptr);
    contexts_.insert_or_assign(std::string(context), std::move(descriptor));
    return status;
}

OfxStatus Plugin::loadAndDescribe(std::string_view context) {
    OfxStatus status = load();
    if (status == kOfxStatOK) status = describe();
    if (status == kOfxStatOK) status = describeInContext(context);
    return status;
}

std::string Plugin::description() const {
    if (!descriptor_) return "";
    return descriptor_->properties().getString(kOfxPropPluginDescription).value_or("");
}

Effect* Plugin::contextDescriptor(std::string_view context) const {
    auto it = contexts_.find(context);
    return it == contexts_.end() ? nullptr : it->second.get();
}

std::unique_ptr<Instance> Plugin::createInstance(std::string_view context, std::span<const ControlSetting> settings) {
    return std::make_unique<Instance>(*this, contextDescriptor(context), context, settings);
}

OfxStatus Plugin::renderInNewInstance(std::span<const ControlSetting> settings, const RenderArgs& args,
                                      const std::function<void(Instance&)>& prepare, std::string_view context) {
    Instance instance(*this, contextDescriptor(context), context, settings);
    if (instance.creationStatus() != kOfxStatOK) return instance.creationStatus();
    if (prepare) prepare(instance);
    return instance.render(args);
}

}  // namespace lumeq::host
