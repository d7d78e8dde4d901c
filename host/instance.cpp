/*
 * Runs one effect instance from the host's side: it builds the instance from a descriptor, sends
 * the plug-in its actions and keeps what the plug-in reports back. Each action goes through
 * callAction with property sets that live on the caller's stack for that call. While an action
 * runs, the plug-in may call back into the same instance to fetch images, post messages, edit
 * controls or ask about aborting. For that reason mutex_ is held only around stored state and not
 * across an action. Per-call render images and the notification depth are kept per thread.
 */
#include "host/instance.hpp"

#include <algorithm>

#include "host/host.hpp"
#include "host/ofx_host_names.hpp"
#include "host/plugin.hpp"
#include "host/standard_properties.hpp"
#include "host/suites.hpp"

namespace lumeq::host {

namespace {

// The render calls in progress on this thread, innermost first, so that a
// clipGetImage inside a render finds the images that call brought.
struct RenderFrame {
    // Both pointers refer to things that outlive the frame: the frame sits on the stack of
    // Instance::render, and the arguments belong to its caller.
    const Instance* instance;
    const RenderArgs* args;
    const RenderFrame* outer;
};
thread_local const RenderFrame* currentRender = nullptr;

// Plug-in edits notify the plug-in, which may edit again: bound the nesting so a
// plug-in that answers every notification with an edit cannot overflow the stack.
thread_local int notificationDepth = 0;
// Edits at depths 0 to 15 are notified, so 16 notifications can be nested; the edit made inside
// the sixteenth is recorded but not sent.
constexpr int kMaxNotificationDepth = 16;

}  // namespace

Instance::Instance(Plugin& plugin, const Effect* descriptor, std::string_view context,
                   std::span<const ControlSetting> settings)
    : plugin_(plugin), effect_(std::make_unique<Effect>(plugin.host(), this)) {
    // The controls must exist before the settings are applied, since param() throws HostError for
    // a name it cannot find. A throw there leaves the constructor before the create action is
    // sent, and the destructor does not run, so no destroy action is sent either.
    if (descriptor != nullptr) {
        effect_->properties().copyFrom(descriptor->properties());
        effect_->params().instantiateFrom(descriptor->params());
        effect_->instantiateClipsFrom(*descriptor);
    }
    for (const ControlSetting& setting : settings) {
        Param& control = param(setting.name);
        control.setValue(setting.value);
        // Empty keys mean a control that is not animated, which keeps just the value set above.
        if (!setting.keys.empty()) control.setKeys(setting.keys);
    }
    defineEffectInstanceProperties(effect_->properties(), context);
    creationStatus_ = callAction(kOfxActionCreateInstance, nullptr, nullptr);
    // Not handled: nothing of the plug-in's own was needed to make it.
    if (creationStatus_ == kOfxStatReplyDefault) creationStatus_ = kOfxStatOK;
    // A host does not destroy what was never created.
    destroyed_ = creationStatus_ != kOfxStatOK;
    if (creationStatus_ == kOfxStatOK) askClipPreferences();
}

Instance::~Instance() {
    // The destroy action goes out while effect_ is still alive, as its handle is passed along.
    // Images the plug-in still holds are then detached, so releasing one later does not reach into
    // this dead object.
    if (!destroyed_) destroy();
    forgetInstanceImages(this);
}

Clip& Instance::clip(std::string_view name) {
    Clip* c = effect_->clip(name);
    if (c == nullptr) throw HostError("the plug-in defined no clip \"" + std::string(name) + "\"");
    return *c;
}

Param& Instance::param(std::string_view name) {
    Param* p = effect_->params().find(name);
    if (p == nullptr) throw HostError("the plug-in defined no control \"" + std::string(name) + "\"");
    return *p;
}

OfxStatus Instance::callAction(const char* action, PropertySet* inArgs, PropertySet* outArgs) {
    return plugin_.callAction(action, effect_->handle(), inArgs, outArgs);
}

OfxStatus Instance::destroy() {
    // Set before the action is sent, and whatever its status, so the destructor does not send a
    // second one.
    destroyed_ = true;
    return callAction(kOfxActionDestroyInstance, nullptr, nullptr);
}

// Builds the inArgs anew for each action. With bracket set, the change is wrapped in begin and end
// actions carrying the same reason; their statuses are ignored and only that of the middle action
// is returned.
OfxStatus Instance::sendChanged(std::string_view type, std::string_view name, std::string_view reason, bool bracket) {
    Host& host = plugin_.host();
    if (bracket) {
        PropertySet begin("begin-instance-changed inArgs", PropertySet::Access::ReadOnly, &host);
        begin.defineString(kOfxPropChangeReason, reason);
        callAction(kOfxActionBeginInstanceChanged, &begin, nullptr);
    }
    PropertySet inArgs("instance-changed inArgs", PropertySet::Access::ReadOnly, &host);
    inArgs.defineString(kOfxPropType, type);
    inArgs.defineString(kOfxPropName, name);
    inArgs.defineString(kOfxPropChangeReason, reason);
    inArgs.defineDouble(kOfxPropTime, time_);
    inArgs.defineDoubles(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    const OfxStatus status = callAction(kOfxActionInstanceChanged, &inArgs, nullptr);
    if (bracket) {
        PropertySet end("end-instance-changed inArgs", PropertySet::Access::ReadOnly, &host);
        end.defineString(kOfxPropChangeReason, reason);
        callAction(kOfxActionEndInstanceChanged, &end, nullptr);
    }
    return status;
}

OfxStatus Instance::userEdit(std::string_view name, double value) {
    // The value is stored before the plug-in is told, so a plug-in that reads the control while
    // handling the notification sees the new value.
    param(name).setValue(value);
    if (plugin_.host().mode() == HostMode::Quiet) return kOfxStatOK;
    const OfxStatus status = sendChanged(names::kOfxTypeParameter, name, kOfxChangeUserEdited, true);
    if (isClipPreferencesSlave(name)) askClipPreferences();
    return status;
}

void Instance::userSetKeys(std::string_view name, std::vector<ParamKey> keys) {
    param(name).setKeys(std::move(keys));
    if (plugin_.host().mode() == HostMode::Quiet) return;
    sendChanged(names::kOfxTypeParameter, name, kOfxChangeUserEdited, true);
    if (isClipPreferencesSlave(name)) askClipPreferences();
}

bool Instance::isClipPreferencesSlave(std::string_view name) const {
    const std::vector<std::string> slaves =
        effect_->properties().getStrings(kOfxImageEffectPropClipPreferencesSlaveParam);
    // An exact, case-sensitive match; an effect that declared no such controls gets false for
    // every name.
    return std::ranges::find(slaves, name) != slaves.end();
}

ClipPreferences Instance::askClipPreferences() {
    Host& host = plugin_.host();
    // What the host would choose by itself; the plug-in may change some of it.
    PropertySet outArgs("clip-preferences outArgs", PropertySet::Access::PluginWritable, &host);
    std::string premultiplication = kOfxImagePreMultiplied;
    for (const auto& clip : effect_->clips()) {
        const PropertySet& p = clip->properties();
        // One property per clip, its name made by joining prefix and clip name, so each clip can
        // be answered for separately. Values missing on the clip fall back to RGBA, float and a
        // pixel aspect ratio of 1.0.
        outArgs.defineString(names::kOfxImageClipPropComponentsPrefix + clip->name(),
                             p.getString(kOfxImageEffectPropComponents).value_or(kOfxImageComponentRGBA));
        outArgs.defineString(names::kOfxImageClipPropDepthPrefix + clip->name(),
                             p.getString(kOfxImageEffectPropPixelDepth).value_or(kOfxBitDepthFloat));
        outArgs.defineDouble(names::kOfxImageClipPropParPrefix + clip->name(),
                             p.getDouble(kOfxImagePropPixelAspectRatio).value_or(1.0));
        // The output's premultiplication follows the source clip when there is one; otherwise it
        // stays premultiplied.
        if (clip->name() == kOfxImageEffectSimpleSourceClipName) {
            premultiplication = p.getString(kOfxImageEffectPropPreMultiplication).value_or(premultiplication);
        }
    }
    outArgs.defineDouble(names::kOfxImageEffectPropFrameRate, 25.0);
    outArgs.defineString(names::kOfxImageClipPropFieldOrder, names::kOfxImageFieldNone);
    outArgs.defineString(kOfxImageEffectPropPreMultiplication, premultiplication);
    outArgs.defineInt(names::kOfxImageClipPropContinuousSamples, 0);
    outArgs.defineInt(kOfxImageEffectFrameVarying, 0);

    ClipPreferences answer;
    answer.status = callAction(kOfxImageEffectActionGetClipPreferences, nullptr, &outArgs);
    answer.written = outArgs.pluginWrites();
    // A default reply leaves every value the host's, whatever was written.
    answer.frameVarying = answer.status == kOfxStatOK && outArgs.getInt(kOfxImageEffectFrameVarying).value_or(0) != 0;
    // Locked only after the action has returned: the plug-in may post messages or edit controls
    // during it, and both take this non-recursive mutex.
    std::lock_guard lock(mutex_);
    clipPreferences_ = answer;
    return answer;
}

ClipPreferences Instance::clipPreferences() const {
    std::lock_guard lock(mutex_);
    return clipPreferences_;
}

OfxStatus Instance::userEditClip(std::string_view name) {
    // Called only for its HostError on an unknown name, which a quiet host therefore raises too.
    clip(name);
    if (plugin_.host().mode() == HostMode::Quiet) return kOfxStatOK;
    return sendChanged(names::kOfxTypeClip, name, kOfxChangeUserEdited, true);
}

OfxStatus Instance::notifyChanged(std::string_view type, std::string_view name, std::string_view reason, OfxTime time) {
    // sendChanged reads the time from time_, so it is swapped for the call. With time_ at 10 and a
    // notification for 25, the plug-in is told 25 and later edits are sent with 10 again.
    const OfxTime saved = time_;
    time_ = time;
    const OfxStatus status = sendChanged(type, name, reason, false);
    time_ = saved;
    return status;
}

void Instance::notePluginEdit(const Param& param) {
    {
        // The lock ends before the notification, because the plug-in may answer with another edit
        // that comes back into this method.
        std::lock_guard lock(mutex_);
        pluginEdits_.push_back(param.name());
    }
    const std::string reason = plugin_.host().faults().pluginEditReason;
    if (reason.empty() || plugin_.host().mode() == HostMode::Quiet) return;
    if (notificationDepth >= kMaxNotificationDepth) {
        reportSuiteError(&plugin_.host(), "paramSetValue",
                         "notifications for \"" + param.name() + "\" nested too deep; not sent", kOfxStatFailed);
        return;
    }
    ++notificationDepth;
    sendChanged(names::kOfxTypeParameter, param.name(), reason, false);
    --notificationDepth;
}

std::vector<std::string> Instance::pluginEdits() const {
    std::lock_guard lock(mutex_);
    return pluginEdits_;
}

void Instance::clearPluginEdits() {
    std::lock_guard lock(mutex_);
    pluginEdits_.clear();
}

IdentityResult Instance::isIdentity(OfxTime time, OfxRectI window, double scale) {
    Host& host = plugin_.host();
    PropertySet inArgs("is-identity inArgs", PropertySet::Access::ReadOnly, &host);
    inArgs.defineDouble(kOfxPropTime, time);
    inArgs.defineString(kOfxImageEffectPropFieldToRender, names::kOfxImageFieldNone);
    inArgs.defineInts(kOfxImageEffectPropRenderWindow, {window.x1, window.y1, window.x2, window.y2});
    inArgs.defineDoubles(kOfxImageEffectPropRenderScale, {scale, scale});
    PropertySet outArgs("is-identity outArgs", PropertySet::Access::PluginWritable, &host);
    // Both outputs are filled in beforehand, so a plug-in that writes only the clip name gets the
    // requested time back with it. They are read whatever the status, so a caller has to look at
    // the status first.
    outArgs.defineString(kOfxPropName, "");
    outArgs.defineDouble(kOfxPropTime, time);
    IdentityResult result;
    result.status = callAction(kOfxImageEffectActionIsIdentity, &inArgs, &outArgs);
    result.clip = outArgs.getString(kOfxPropName).value_or("");
    result.time = outArgs.getDouble(kOfxPropTime).value_or(time);
    return result;
}

OfxStatus Instance::render(const RenderArgs& args) {
    Host& host = plugin_.host();
    PropertySet inArgs("render inArgs", PropertySet::Access::ReadOnly, &host);
    inArgs.defineDouble(kOfxPropTime, args.time);
    inArgs.defineString(kOfxImageEffectPropFieldToRender, args.field);
    inArgs.defineInts(kOfxImageEffectPropRenderWindow,
                      {args.window.x1, args.window.y1, args.window.x2, args.window.y2});
    inArgs.defineDoubles(kOfxImageEffectPropRenderScale, {args.scaleX, args.scaleY});
    inArgs.defineInt(names::kOfxImageEffectPropSequentialRenderStatus, 0);
    inArgs.defineInt(names::kOfxImageEffectPropInteractiveRenderStatus, 0);
    inArgs.defineInt(names::kOfxImageEffectPropRenderQualityDraft, 0);
    {
        std::lock_guard lock(mutex_);
        // Forgets this thread's error from an earlier render, so that lastErrorOnThisThread speaks
        // only of this one. Other threads' entries are kept, as they may be rendering too.
        lastErrors_.erase(std::this_thread::get_id());
    }
    // Pushes a frame onto this thread's chain for the length of the action; the line after the
    // call pops it. Nested renders on one thread thus each see their own images first.
    const RenderFrame frame{this, &args, currentRender};
    currentRender = &frame;
    const OfxStatus status = callAction(kOfxImageEffectActionRender, &inArgs, nullptr);
    currentRender = frame.outer;
    return status;
}

std::shared_ptr<ImageBuffer> Instance::callImage(const Clip& clip) const {
    // Walks outwards from the innermost render, skipping other instances. A frame of this instance
    // without the clip does not end the search: an outer render of it may still have the image. On
    // a thread with no render in progress the chain is empty and the result is null.
    for (const RenderFrame* f = currentRender; f != nullptr; f = f->outer) {
        if (f->instance != this) continue;
        auto it = f->args->images.find(clip.name());
        if (it != f->args->images.end()) return it->second;
    }
    return nullptr;
}

void Instance::setAbortCallback(std::function<bool()> callback) {
    // The callback is held through a shared pointer so that it can be replaced while another
    // thread is still running the old one. An empty function becomes a null pointer, which means
    // no abort.
    auto shared = callback ? std::make_shared<std::function<bool()>>(std::move(callback)) : nullptr;
    std::lock_guard lock(mutex_);
    abortCallback_ = std::move(shared);
}

bool Instance::abortRequested() {
    ++abortQueries_;
    std::shared_ptr<std::function<bool()>> callback;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock but called outside it, so the callback may use this instance's
        // locking methods. A callback replaced meanwhile can still finish this one query.
        callback = abortCallback_;
    }
    return callback && (*callback)();
}

void Instance::postMessage(PostedMessage message) {
    std::lock_guard lock(mutex_);
    if (message.type == kOfxMessageError || message.type == kOfxMessageFatal) {
        // Must come before the push below, which moves the text out of the message. Only the
        // latest error per thread is kept here, while the message list keeps them all.
        lastErrors_[std::this_thread::get_id()] = message.text;
    }
    messages_.push_back(std::move(message));
}

std::vector<PostedMessage> Instance::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::string Instance::lastErrorOnThisThread() const {
    std::lock_guard lock(mutex_);
    const auto found = lastErrors_.find(std::this_thread::get_id());
    return found == lastErrors_.end() ? std::string() : found->second;
}

std::optional<PostedMessage> Instance::persistentMessage() const {
    std::lock_guard lock(mutex_);
    return persistent_;
}

void Instance::setPersistentMessage(std::optional<PostedMessage> message) {
    std::lock_guard lock(mutex_);
    persistent_ = std::move(message);
}

}  // namespace lumeq::host
