// One effect instance: its controls' values, its clips' images, and the
// actions a host sends to it (instance changed, is identity, render, destroy).
//
// Render and identity calls may run on several threads at once; each call has
// its own inArgs and outArgs. Control values are atomics; image bookkeeping is
// under a lock. User edits and notifications are meant for one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frame/ofx_abi.hpp"
#include "host/effect.hpp"
#include "host/host.hpp"
#include "host/image_buffer.hpp"

namespace lumeq::host {

class Plugin;

struct RenderArgs {
    OfxTime time = 0;
    OfxRectI window{0, 0, 0, 0};
    double scaleX = 1, scaleY = 1;
    std::string field = "OfxImageFieldNone";
    // Images for this call, by clip name, served to fetches made on the calling
    // thread; any other fetch gets the image set with Clip::setImage. Lets several
    // threads render different frames of one instance at once.
    std::map<std::string, std::shared_ptr<ImageBuffer>, std::less<>> images;
};

// A control as a host sets it on a new instance before creating it: a value,
// or keys when it is animated.
struct ControlSetting {
    std::string name;
    double value = 0;
    std::vector<ParamKey> keys = {};
};

// The answer to "OfxImageEffectActionGetClipPreferences".
struct ClipPreferences {
    OfxStatus status = kOfxStatReplyDefault;
    bool frameVarying = false;  // outArgs "OfxImageEffectFrameVarying" (default 0)
    std::vector<std::string> written;  // the outArgs the plug-in set, in order
};

struct IdentityResult {
    OfxStatus status = kOfxStatReplyDefault;
    std::string clip;  // outArgs "OfxPropName"
    OfxTime time = 0;  // outArgs "OfxPropTime"
};

class Instance {
public:
    // Sets `settings` on the controls (throwing HostError for a name the
    // plug-in did not define), sends "OfxActionCreateInstance", then asks for
    // the clip preferences as a host does once the clips are attached.
    // `descriptor` may be null.
    Instance(Plugin& plugin, const Effect* descriptor, std::string_view context,
             std::span<const ControlSetting> settings = {});
    // Sends "OfxActionDestroyInstance" unless destroy() already did or creation failed.
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // kOfxStatOK also when the plug-in did not handle the action (kOfxStatReplyDefault).
    OfxStatus creationStatus() const { return creationStatus_; }
    Plugin& plugin() const { return plugin_; }
    Effect& effect() { return *effect_; }
    OfxImageEffectHandle handle() { return effect_->handle(); }
    PropertySet& properties() { return effect_->properties(); }

    // Throw HostError for a name the plug-in did not define.
    Clip& clip(std::string_view name);
    Param& param(std::string_view name);
    ParamSet& params() { return effect_->params(); }

    double value(std::string_view name) { return param(name).value(); }
    int intValue(std::string_view name) { return param(name).intValue(); }
    // Host-side write without notification (see Param::setValue).
    void setValue(std::string_view name, double value) { param(name).setValue(value); }

    // The user edits a control: the value is set, then "OfxActionBeginInstanceChanged",
    // "OfxActionInstanceChanged" (reason "OfxChangeUserEdited") and
    // "OfxActionEndInstanceChanged" are sent, and the clip preferences are asked
    // again when the effect declared the control as one they depend on
    // ("OfxImageEffectPropClipPreferencesSlaveParam"). Returns the instance-changed status.
    // A quiet host (HostMode::Quiet) only sets the value, in these three alike.
    OfxStatus userEdit(std::string_view name, double value);
    // The user animates a control (keys replace any earlier ones; none ends the
    // animation); the clip preferences are asked again as after an edit.
    void userSetKeys(std::string_view name, std::vector<ParamKey> keys);
    // The user changes a clip (a new source): the same notifications with type "OfxTypeClip".
    OfxStatus userEditClip(std::string_view name);
    // One bare "OfxActionInstanceChanged" with the given fields.
    OfxStatus notifyChanged(std::string_view type, std::string_view name, std::string_view reason, OfxTime time);
    // The time sent with notifications.
    void setTime(OfxTime time) { time_ = time; }

    // Names of the controls the plug-in set with paramSetValue, in order.
    std::vector<std::string> pluginEdits() const;
    void clearPluginEdits();

    // Sends the clip-preferences action with the host's defaults in outArgs and
    // keeps the answer.
    ClipPreferences askClipPreferences();
    // The last answer; frameVarying() tells a caching host to render every frame.
    ClipPreferences clipPreferences() const;
    bool frameVarying() const { return clipPreferences().frameVarying; }
    // The controls the effect declared its clip preferences depend on.
    bool isClipPreferencesSlave(std::string_view name) const;

    IdentityResult isIdentity(OfxTime time, OfxRectI window, double scale = 1.0);
    OfxStatus render(const RenderArgs& args);

    // The host's answer to the plug-in's abort query; counted.
    void setAbortCallback(std::function<bool()> callback);
    bool abortRequested();
    std::uint64_t abortQueries() const { return abortQueries_.load(); }

    // Images of this instance fetched and not yet released.
    int outstandingImages() const { return outstanding_.load(); }
    void noteImageFetched() { ++outstanding_; }
    void noteImageReleased() { --outstanding_; }
    // The image a render call in progress on this thread gave for `clip`, if any.
    std::shared_ptr<ImageBuffer> callImage(const Clip& clip) const;

    // Messages the plug-in posted for this instance, in order. Safe from any thread.
    void postMessage(PostedMessage message);
    std::vector<PostedMessage> messages() const;
    // The text of the last error (or fatal) message posted on the calling
    // thread since its last render began: what went wrong in that render.
    std::string lastErrorOnThisThread() const;
    // What setPersistentMessage left showing; empty once cleared.
    std::optional<PostedMessage> persistentMessage() const;
    void setPersistentMessage(std::optional<PostedMessage> message);

    // Sends "OfxActionDestroyInstance" (again, if called twice: a faulty host).
    OfxStatus destroy();
    // True once a destroy was sent, or when creation failed (nothing to destroy).
    bool destroyed() const { return destroyed_; }
    OfxStatus callAction(const char* action, PropertySet* inArgs, PropertySet* outArgs);

    // paramSetValue's notification for a control the plug-in changed.
    void notePluginEdit(const Param& param);

private:
    OfxStatus sendChanged(std::string_view type, std::string_view name, std::string_view reason, bool bracket);

    Plugin& plugin_;
    std::unique_ptr<Effect> effect_;
    OfxStatus creationStatus_ = kOfxStatFailed;
    bool destroyed_ = false;
    OfxTime time_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> pluginEdits_;
    ClipPreferences clipPreferences_;
    std::vector<PostedMessage> messages_;
    std::map<std::thread::id, std::string> lastErrors_;
    std::optional<PostedMessage> persistent_;
    std::shared_ptr<std::function<bool()>> abortCallback_;
    std::atomic<std::uint64_t> abortQueries_{0};
    std::atomic<int> outstanding_{0};
};

}  // namespace lumeq::host
