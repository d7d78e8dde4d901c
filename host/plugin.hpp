// One plug-in (an OfxPlugin record) bound to a Host: the actions a host sends
// before instances exist, and the descriptors they fill in.
//
// The host does not enforce the order of actions: a test may send them after a
// failed load, or send made-up ones, to see the plug-in answer cleanly.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "frame/ofx_abi.hpp"
#include "host/effect.hpp"
#include "host/instance.hpp"
#include "host/plugin_library.hpp"

namespace lumeq::host {

class Host;

class Plugin {
public:
    // Checks the record (non-null, "OfxImageEffectPluginAPI" version 1) and calls
    // its setHost with `host`'s record. Throws HostError.
    Plugin(Host& host, OfxPlugin* record, std::shared_ptr<PluginLibrary> library = nullptr);
    // Sends "OfxActionUnload" if a load was sent and no unload yet.
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    Host& host() const { return host_; }
    const OfxPlugin& record() const { return *record_; }
    std::string identifier() const { return record_->pluginIdentifier ? record_->pluginIdentifier : ""; }
    // Null for an adopted record.
    PluginLibrary* library() const { return library_.get(); }

    // A plug-in that does not handle the load action (kOfxStatReplyDefault)
    // is loaded: kOfxStatOK.
    OfxStatus load();
    OfxStatus unload();
    // Describes on a fresh descriptor each time.
    OfxStatus describe();
    OfxStatus describeInContext(std::string_view context = kOfxImageEffectContextFilter);
    // load, describe, describeInContext; the first status other than kOfxStatOK.
    OfxStatus loadAndDescribe(std::string_view context = kOfxImageEffectContextFilter);

    // What describe() left in "OfxPropPluginDescription"; empty when none.
    std::string description() const;

    // Null until describe() / describeInContext(context) ran.
    Effect* descriptor() const { return descriptor_.get(); }
    Effect* contextDescriptor(std::string_view context = kOfxImageEffectContextFilter) const;

    // Makes an instance from the context's descriptor (none: no clips or controls),
    // sets `settings` on its controls and sends "OfxActionCreateInstance"; see
    // Instance::creationStatus().
    std::unique_ptr<Instance> createInstance(std::string_view context = kOfxImageEffectContextFilter,
                                             std::span<const ControlSetting> settings = {});
    // One frame as a quiet host renders it: a new instance with `settings` set
    // before it is created, `prepare` run on it (the clips' set-up, say), one
    // render, and the instance destroyed. The creation's status when that
    // fails, else the render's.
    OfxStatus renderInNewInstance(std::span<const ControlSetting> settings, const RenderArgs& args,
                                  const std::function<void(Instance&)>& prepare = {},
                                  std::string_view context = kOfxImageEffectContextFilter);

    // The plug-in's mainEntry, as is.
    OfxStatus callAction(const char* action, const void* handle, PropertySet* inArgs, PropertySet* outArgs) const;

private:
    Host& host_;
    OfxPlugin* record_;
    std::shared_ptr<PluginLibrary> library_;
    bool loadSent_ = false;
    bool unloadSent_ = false;
    std::unique_ptr<Effect> descriptor_;
    std::map<std::string, std::unique_ptr<Effect>, std::less<>> contexts_;
};

}  // namespace lumeq::host
