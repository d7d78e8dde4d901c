// Both effects in a quiet host, one that only stores control values (it sets
// them before it creates an instance, reports no change and makes an instance
// for every frame), against a host that notifies every edit: each preset, alone,
// with edits after it and with an animated control, renders the same picture in
// both, and in the notifying host the same picture as its stored controls give
// with "Personalizado" chosen, as renders read them before presets counted.
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/plugin_library.hpp"
#include "pixelsort/pixelsort_controls.hpp"
#include "tests/render/render_fixture.hpp"
#include "scribble/scribble_controls.hpp"

namespace lumeq::test {
namespace {

using host::ControlSetting;
using host::HostMode;
using host::ParamKey;

// The time of every render.
constexpr double kTime = 3.0;

struct Effect {
    const char* bundle;
    OfxRectI bounds;  // of the source and the output, away from the origin
    int presets;  // entries after "Personalizado"
    int defaultPreset;
    std::vector<ControlSetting> edits;  // values a user sets on purpose, none a default
    // A control a preset sets, animated by the user, at its default at the
    // render time: an animated control is never taken for one left alone.
    ControlSetting animated;
    const char* amount;  // the effect's "Amount"
};

const Effect kEffects[] = {
    {"QYXPixelSort",
     {-3, 2, 29, 22},
     8,
     1,
     {{pixelsort::kParamAmount, 0.6}, {pixelsort::kParamOrientation, 1}, {pixelsort::kParamMinimum, 0.3}},
     {pixelsort::kParamMinimum, 0, {{kTime, 0.15}, {10, 0.7}}},
     pixelsort::kParamAmount},
    {"QYXScribble",
     {-5, 3, 59, 51},
     4,
     2,
     {{scribble::kParamAmount, 0.6}, {scribble::kParamStyle, 0}, {scribble::kParamThickness, 0.5}},
     {scribble::kParamDensity, 0, {{kTime, 0.65}, {10, 0.9}}},
     scribble::kParamAmount},
};

// Names the effect in test listings.
void PrintTo(const Effect& effect, std::ostream* out) { *out << effect.bundle; }

enum class After { Nothing, Edits, Animation };

struct Scenario {
    const char* what;
    After after;
};

const Scenario kScenarios[] = {
    {"the preset alone", After::Nothing},
    {"edits after the preset", After::Edits},
    {"an animated control, then the preset", After::Animation},
};

class QuietHost : public ::testing::TestWithParam<Effect> {
protected:
    // Keeps the bundles loaded between tests, so that Scribble's engine (and
    // the kernels' compilation) is made once, not per test.
    static void SetUpTestSuite() {
        for (const Effect& e : kEffects) {
            pinned().push_back(std::make_unique<host::PluginLibrary>(lumeq::test::bundlePath(e.bundle)));
        }
    }
    static void TearDownTestSuite() { pinned().clear(); }

    void SetUp() override {
        plugin = host.loadPlugin(lumeq::test::bundlePath(GetParam().bundle));
        ASSERT_EQ(plugin->loadAndDescribe(), kOfxStatOK);
        source = lumeq::test::noiseImage(GetParam().bounds, 5);
    }
    void TearDown() override {
        plugin.reset();
        EXPECT_TRUE(host.errors().empty()) << host.errorReport();
        EXPECT_EQ(host.outstandingImages(), 0);
    }

    // The output of one render, made by `render` with this call's images.
    template <class Render>
    std::vector<std::byte> picture(Render&& render, const std::string& what) {
        auto output = untouchedImage(GetParam().bounds);
        const host::RenderArgs args{
            .time = kTime, .window = GetParam().bounds, .images = {{"Source", source}, {"Output", output}}};
        EXPECT_EQ(render(args), kOfxStatOK) << what;
        return pixelBytes(*output);
    }

    // What a quiet host sets before it creates the frame's instance.
    static std::vector<ControlSetting> quietSettings(int preset, After after) {
        std::vector<ControlSetting> settings{{kPresetControlName, static_cast<double>(preset)}};
        if (after == After::Edits) settings.insert(settings.end(), GetParam().edits.begin(), GetParam().edits.end());
        if (after == After::Animation) settings.push_back(GetParam().animated);
        return settings;
    }

    // The same choices made by a user of a notifying host, in order.
    std::unique_ptr<host::Instance> notifiedInstance(int preset, After after) {
        auto instance = plugin->createInstance();
        EXPECT_EQ(instance->creationStatus(), kOfxStatOK);
        if (after == After::Animation) instance->userSetKeys(GetParam().animated.name, GetParam().animated.keys);
        EXPECT_EQ(instance->userEdit(kPresetControlName, preset), kOfxStatOK);
        if (after == After::Edits) {
            for (const ControlSetting& edit : GetParam().edits)
                EXPECT_EQ(instance->userEdit(edit.name, edit.value), kOfxStatOK);
        }
        return instance;
    }

    host::Host host;
    std::unique_ptr<host::Plugin> plugin;
    std::shared_ptr<ImageBuffer> source;

private:
    static std::vector<std::unique_ptr<host::PluginLibrary>>& pinned() {
        static std::vector<std::unique_ptr<host::PluginLibrary>> libraries;
        return libraries;
    }
};

std::string effectName(const ::testing::TestParamInfo<Effect>& info) { return info.param.bundle; }

TEST_P(QuietHost, EveryPresetRendersAsWhenPickedInANotifyingHost) {
    std::vector<std::vector<std::byte>> alone;  // the quiet host's frame of each preset alone
    for (const Scenario& scenario : kScenarios) {
        for (int preset = 0; preset <= GetParam().presets; ++preset) {
            const std::string what = std::string(scenario.what) + ", preset " + std::to_string(preset);
            host.setMode(HostMode::Quiet);
            const auto settings = quietSettings(preset, scenario.after);
            const auto quiet = picture(
                [&](const host::RenderArgs& args) { return plugin->renderInNewInstance(settings, args); }, what);
            host.setMode(HostMode::Notifying);
            auto instance = notifiedInstance(preset, scenario.after);
            const auto notified = picture([&](const host::RenderArgs& args) { return instance->render(args); }, what);
            // The stored controls alone, "Preset" moved without telling the plug-in.
            instance->setValue(kPresetControlName, 0);
            const auto stored = picture([&](const host::RenderArgs& args) { return instance->render(args); }, what);

            EXPECT_TRUE(quiet == notified) << what << ": the quiet host's frame differs";
            EXPECT_TRUE(notified == stored) << what << ": the notifying host's frame is not its stored controls'";
            if (scenario.after == After::Nothing) alone.push_back(quiet);
        }
    }
    // Not a comparison of look-alikes: every preset but the default one changes
    // the new instance's picture ("Personalizado" is that picture).
    const auto& untouched = alone.at(static_cast<std::size_t>(GetParam().defaultPreset));
    for (int preset = 1; preset <= GetParam().presets; ++preset) {
        if (preset != GetParam().defaultPreset) {
            EXPECT_FALSE(alone.at(static_cast<std::size_t>(preset)) == untouched) << "preset " << preset;
        }
    }
    EXPECT_TRUE(alone.front() == untouched);
}

TEST_P(QuietHost, EditsAreOnlyStored) {
    host.setMode(HostMode::Quiet);
    auto instance = plugin->createInstance();
    ASSERT_EQ(instance->creationStatus(), kOfxStatOK);
    const double amount = instance->value(GetParam().amount);
    EXPECT_EQ(instance->userEdit(kPresetControlName, GetParam().presets), kOfxStatOK);
    EXPECT_EQ(instance->userEdit(GetParam().edits.back().name, GetParam().edits.back().value), kOfxStatOK);
    instance->userSetKeys(GetParam().animated.name, GetParam().animated.keys);
    EXPECT_EQ(instance->userEditClip("Source"), kOfxStatOK);
    // No notification reached the plug-in: the preset applied nothing, and the
    // edits after it did not turn it back to "Personalizado".
    EXPECT_TRUE(instance->pluginEdits().empty());
    EXPECT_EQ(instance->intValue(kPresetControlName), GetParam().presets);
    EXPECT_EQ(instance->value(GetParam().amount), amount);
}

TEST_P(QuietHost, SettingsReachTheControlsBeforeTheInstanceIsCreated) {
    const std::vector<ControlSetting> settings{{kPresetControlName, 0}, GetParam().edits.front(), GetParam().animated};
    auto instance = plugin->createInstance(kOfxImageEffectContextFilter, settings);
    ASSERT_EQ(instance->creationStatus(), kOfxStatOK);
    EXPECT_EQ(instance->intValue(kPresetControlName), 0);
    EXPECT_EQ(instance->value(GetParam().edits.front().name), GetParam().edits.front().value);
    EXPECT_EQ(instance->param(GetParam().animated.name).keys().size(), GetParam().animated.keys.size());
    const std::vector<ControlSetting> unknown{{"NoSuchControl", 1}};
    EXPECT_THROW(plugin->createInstance(kOfxImageEffectContextFilter, unknown), host::HostError);
}

INSTANTIATE_TEST_SUITE_P(Bundles, QuietHost, ::testing::ValuesIn(kEffects), effectName);

}  // namespace
}  // namespace lumeq::test
