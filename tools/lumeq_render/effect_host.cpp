/*
 * Wraps the host library so that callers deal only in the renderer's own types and in Failure. A
 * binary's plug-ins are loaded and described, the filter descriptor is turned into ControlInfo
 * records, and the resulting effect makes instances that take edits and render frames. The order
 * is fixed: load, describe, describe in context, create an instance. The plug-ins share one Host
 * object, and each instance has mutexes for the bookkeeping that concurrent calls share.
 */
#include "tools/lumeq_render/effect_host.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "tools/lumeq_render/exit_codes.hpp"
#include "host/host.hpp"
#include "host/instance.hpp"
#include "host/plugin.hpp"
#include "host/plugin_library.hpp"

namespace lumeq::render {
namespace {

using host::HostError;

// Built on first use, which C++ makes thread-safe for a local static, and kept until the program
// exits.
host::Host& sharedHost() {
    static host::Host instance;
    return instance;
}

// The message names the binary because the catalog stores it, and findEffect may show it well
// after the load.
Failure unusable(const std::string& binary, const std::string& reason) {
    return Failure(ExitCode::pluginUnusable, "cannot use plug-in '" + binary + "': " + reason);
}

// Without a default case a compiler can warn when ParamKind gains a value; such a kind becomes
// `other`, which is listed but cannot be set.
ControlKind kindOf(host::ParamKind kind) {
    switch (kind) {
        case host::ParamKind::Double: return ControlKind::number;
        case host::ParamKind::Integer: return ControlKind::integer;
        case host::ParamKind::Choice: return ControlKind::choice;
        case host::ParamKind::Boolean: return ControlKind::boolean;
    }
    return ControlKind::other;
}

const char* premultiplicationName(AlphaState alpha) {
    switch (alpha) {
        case AlphaState::opaque: return kOfxImageOpaque;
        case AlphaState::premultiplied: return kOfxImagePreMultiplied;
        case AlphaState::unpremultiplied: return kOfxImageUnPreMultiplied;
    }
    return kOfxImageOpaque;
}

// Loads, describes and describes in the filter context: all a host does before
// it can show the controls or make an instance.
std::unique_ptr<host::Plugin> loadDescribed(const std::string& binary, int index) {
    std::unique_ptr<host::Plugin> plugin;
    try {
        plugin = sharedHost().loadPlugin(binary, index);
    } catch (const HostError& error) {
        throw unusable(binary, error.what());
    }
    // Each action relies on the one before it, so the first failure ends the sequence; the
    // unique_ptr then releases the half-prepared plug-in.
    if (plugin->load() != kOfxStatOK) throw unusable(binary, "the plug-in refused to load");
    if (plugin->describe() != kOfxStatOK) throw unusable(binary, "the plug-in failed to describe itself");
    if (plugin->describeInContext(kOfxImageEffectContextFilter) != kOfxStatOK) {
        throw unusable(binary, "the plug-in offers no filter effect");
    }
    return plugin;
}

std::string labelOf(const host::Plugin& plugin) {
    const host::Effect* descriptor = plugin.descriptor();
    if (descriptor) {
        // A missing and an empty label are treated alike: both fall back to the identifier, so the
        // effect still has a name to show.
        if (auto label = descriptor->properties().getString(kOfxPropLabel); label && !label->empty()) return *label;
    }
    return plugin.identifier();
}

}  // namespace

std::vector<PluginSummary> summarisePlugins(const std::string& binary) {
    int count = 0;
    try {
        count = host::PluginLibrary(binary).numberOfPlugins();
    } catch (const HostError& error) {
        throw unusable(binary, error.what());
    }
    std::vector<PluginSummary> summaries;
    for (int index = 0; index < count; ++index) {
        std::unique_ptr<host::Plugin> plugin;
        try {
            plugin = loadDescribed(binary, index);
        } catch (const Failure&) {
            // When the binary holds a single plug-in, its failure is the binary's failure; passing
            // it on lets discoverEffects record the reason.
            if (count == 1) throw;
            continue;  // one bad record in a multi-effect binary leaves the others usable
        }
        summaries.push_back(PluginSummary{plugin->identifier(), labelOf(*plugin), plugin->record().pluginVersionMajor,
                                          plugin->record().pluginVersionMinor});
    }
    return summaries;
}

// The texts and controls are copies made in the constructor, so the references that the accessors
// return stay valid for the life of the effect.
struct PluginEffect::Impl {
    std::unique_ptr<host::Plugin> plugin;
    std::string identifier;
    std::string label;
    std::string description;
    std::vector<ControlInfo> controls;
};

// One mutex guards the alpha state last passed to the clips, the other the count of messages
// already handed out. They are separate so that collecting log lines does not hold up a render.
struct PluginInstance::Impl {
    std::unique_ptr<host::Instance> instance;
    std::mutex premultiplicationMutex;
    std::optional<AlphaState> premultiplication;
    std::mutex messagesMutex;
    std::size_t messagesSeen = 0;
};

PluginEffect::PluginEffect(const std::string& binary, const std::string& identifier) : impl_(std::make_unique<Impl>()) {
    int count = 0;
    try {
        count = host::PluginLibrary(binary).numberOfPlugins();
    } catch (const HostError& error) {
        throw unusable(binary, error.what());
    }
    // A catalog entry holds no index, so plug-ins are described in turn until one has the wanted
    // identifier; those passed over are released straight away.
    for (int index = 0; index < count && !impl_->plugin; ++index) {
        std::unique_ptr<host::Plugin> plugin = loadDescribed(binary, index);
        if (plugin->identifier() == identifier) impl_->plugin = std::move(plugin);
    }
    if (!impl_->plugin) throw unusable(binary, "it no longer offers " + identifier);
    impl_->identifier = identifier;
    impl_->label = labelOf(*impl_->plugin);
    impl_->description = impl_->plugin->description();

    // OFX lets a plug-in define different parameters for each context, so the controls are read
    // from the filter context, the same one createInstance uses.
    const host::Effect* descriptor = impl_->plugin->contextDescriptor(kOfxImageEffectContextFilter);
    for (const std::unique_ptr<host::Param>& param : descriptor->params().params()) {
        const host::ParamInfo info = param->info();
        ControlInfo control;
        control.name = info.name;
        control.label = info.label.empty() ? info.name : info.label;
        control.kind = kindOf(info.kind);
        control.ofxType = info.type;
        control.defaultValue = info.defaultValue;
        // Bounds are taken over only for numbers and integers; the other kinds keep ControlInfo's
        // wide defaults.
        if (control.kind == ControlKind::number || control.kind == ControlKind::integer) {
            control.minimum = info.min;
            control.maximum = info.max;
        }
        control.entries = info.entries;
        control.hint = info.hint;
        impl_->controls.push_back(std::move(control));
    }
}

// Defaulted here, not in the header, because unique_ptr needs the complete Impl to delete it.
PluginEffect::~PluginEffect() = default;

const std::string& PluginEffect::identifier() const { return impl_->identifier; }
const std::string& PluginEffect::label() const { return impl_->label; }
const std::string& PluginEffect::description() const { return impl_->description; }
const std::vector<ControlInfo>& PluginEffect::controls() const { return impl_->controls; }

std::unique_ptr<PluginInstance> PluginEffect::createInstance() {
    auto impl = std::make_unique<PluginInstance::Impl>();
    impl->instance = impl_->plugin->createInstance(kOfxImageEffectContextFilter);
    // An instance object can exist even though its creation failed, so the status is checked as
    // well as the pointer.
    if (!impl->instance || impl->instance->creationStatus() != kOfxStatOK) {
        throw Failure(ExitCode::pluginUnusable, impl_->label + " refused to make an instance");
    }
    return std::make_unique<PluginInstance>(std::move(impl));
}

PluginInstance::PluginInstance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PluginInstance::~PluginInstance() = default;

void PluginInstance::userEdit(const ControlInfo& control, const ControlValue& value) {
    // The host takes a double for every kind; an int converts to double exactly, so an index or
    // 0/1 arrives unchanged.
    const double typed = control.kind == ControlKind::number ? value.number : static_cast<double>(value.integer);
    impl_->instance->userEdit(control.name, typed);
}

ControlValue PluginInstance::value(const ControlInfo& control, double) const {
    // Both readings are fetched whatever the kind; the caller uses the field that fits the
    // control.
    ControlValue value;
    value.number = impl_->instance->value(control.name);
    value.integer = impl_->instance->intValue(control.name);
    return value;
}

void PluginInstance::setAbortQuery(std::function<bool()> abort) { impl_->instance->setAbortCallback(std::move(abort)); }

RenderResult PluginInstance::render(const RgbaImage& source, RgbaImage& output, double time) {
    {
        // The clip's premultiplication is the instance's, not the frame's; a
        // sequence is one clip, so only a change of state is passed on.
        std::lock_guard lock(impl_->premultiplicationMutex);
        // The optional starts empty and so differs from any state, which makes the first render
        // set the clips. Both are set under the lock, so another thread starting a frame waits
        // until they agree.
        if (impl_->premultiplication != source.alpha) {
            impl_->instance->clip(kOfxImageEffectSimpleSourceClipName)
                .setPremultiplication(premultiplicationName(source.alpha));
            impl_->instance->clip(kOfxImageEffectOutputClipName)
                .setPremultiplication(premultiplicationName(source.alpha));
            impl_->premultiplication = source.alpha;
        }
    }

    // The images are the host's buffers themselves (top-down, as files store
    // them): nothing is copied on the way in or out.
    output = makeRgbaImage(source.width, source.height, source.alpha);
    host::RenderArgs args;
    args.time = time;
    // OFX rectangles exclude their upper edge, so a 1920 by 1080 frame gives 0 to 1920 and 0 to
    // 1080, the full image.
    args.window = OfxRectI{0, 0, source.width, source.height};
    args.images[kOfxImageEffectSimpleSourceClipName] = source.buffer;
    args.images[kOfxImageEffectOutputClipName] = output.buffer;
    // On failure `output` has already been replaced by an image of the source's size, so its
    // former content is gone. Ask lastFailureReason on this same thread, since it reads the
    // calling thread's error.
    if (impl_->instance->render(args) != kOfxStatOK) return RenderResult::failed;
    return RenderResult::ok;
}

namespace {

// One line for the user, whatever the plug-in wrote.
std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.')) text.pop_back();
    // Trimming came first, so a final newline disappears instead of becoming a trailing space:
    // "Out of memory.\n" gives "Out of memory". Breaks inside the text become spaces.
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

}  // namespace

std::string PluginInstance::lastFailureReason() const { return oneLine(impl_->instance->lastErrorOnThisThread()); }

std::vector<std::string> PluginInstance::takeLogMessages() {
    // The snapshot is taken before the lock, so two threads calling at once may hold lists of
    // different lengths.
    const std::vector<host::PostedMessage> posted = impl_->instance->messages();
    std::lock_guard lock(impl_->messagesMutex);
    std::vector<std::string> lines;
    // With 5 messages posted and 3 seen, items 3 and 4 are examined. Messages of other types are
    // skipped here but still count as seen.
    for (std::size_t i = impl_->messagesSeen; i < posted.size(); ++i) {
        if (posted[i].type == kOfxMessageLog) lines.push_back(oneLine(posted[i].text));
    }
    // A thread with an older, shorter snapshot may get the lock second; the max keeps it from
    // lowering the count, which would hand out messages twice.
    impl_->messagesSeen = std::max(impl_->messagesSeen, posted.size());
    return lines;
}

}  // namespace lumeq::render
