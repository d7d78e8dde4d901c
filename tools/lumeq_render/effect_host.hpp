// The renderer's view of an OFX plug-in, loaded and driven through our host
// library: what a bundle offers, the controls of an effect, instances that
// take user edits and render frames. Only effect_host.cpp sees the host.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/lumeq_render/control_info.hpp"
#include "tools/lumeq_render/image_file.hpp"

namespace lumeq::render {

struct PluginSummary {
    std::string identifier;
    std::string label;
    unsigned versionMajor = 0;
    unsigned versionMinor = 0;
};

// Loads the binary and describes each image-effect plug-in it offers.
// Throws Failure(pluginUnusable) with the reason.
std::vector<PluginSummary> summarisePlugins(const std::string& binary);

class PluginInstance;

class PluginEffect {
public:
    // Throws Failure(pluginUnusable) when the binary cannot be loaded or the
    // plug-in does not describe itself as a filter.
    PluginEffect(const std::string& binary, const std::string& identifier);
    ~PluginEffect();
    PluginEffect(const PluginEffect&) = delete;
    PluginEffect& operator=(const PluginEffect&) = delete;

    const std::string& identifier() const;
    const std::string& label() const;
    // The plug-in's description of the effect; empty when none.
    const std::string& description() const;
    // In the order the plug-in defined them, which is the order hosts show.
    const std::vector<ControlInfo>& controls() const;

    // Throws Failure(pluginUnusable) when the plug-in refuses the instance.
    std::unique_ptr<PluginInstance> createInstance();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

enum class RenderResult { ok, failed };

class PluginInstance {
public:
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // Sets the value and tells the plug-in the user edited it, so the plug-in's
    // own reaction (a preset applying, "Preset" turning to its first entry) runs.
    void userEdit(const ControlInfo& control, const ControlValue& value);

    ControlValue value(const ControlInfo& control, double time = 0) const;

    // What the plug-in's abort query answers, for every render of the instance.
    void setAbortQuery(std::function<bool()> abort);

    // Renders `source` into `output` (made the source's size) at `time`. Safe
    // to call from several threads at once: the effects declare full thread
    // safety.
    RenderResult render(const RgbaImage& source, RgbaImage& output, double time);

    // Why the last render on the calling thread failed, as the plug-in posted
    // it through the message suite; empty when it said nothing.
    std::string lastFailureReason() const;

    // The log messages (kOfxMessageLog: what hosts keep in their logs, such
    // as which device draws) the plug-in posted for the instance since the
    // last call, one line each.
    std::vector<std::string> takeLogMessages();

    struct Impl;
    explicit PluginInstance(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumeq::render
