// What each deliverable declares: its record, the effect's properties, the two
// clips and every control with its exact properties.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/host/bundle_fixture.hpp"
#include "host/ofx_host_names.hpp"

namespace lumeq::host::test {
namespace {

using DescribeTest = BundleTest;

// The identifier is the one field here that differs by bundle. API version 1 and plug-in version
// 1.0 are literals shared by both, so giving one effect its own version means moving that number
// into ExpectedEffect.
TEST_P(DescribeTest, TheRecordNamesTheEffect) {
    const OfxPlugin& record = plugin->record();
    EXPECT_STREQ(record.pluginApi, "OfxImageEffectPluginAPI");
    EXPECT_EQ(record.apiVersion, 1);
    EXPECT_STREQ(record.pluginIdentifier, expected().identifier);
    EXPECT_EQ(record.pluginVersionMajor, 1u);
    EXPECT_EQ(record.pluginVersionMinor, 0u);
}

// Each row fills either strings or ints, and the same table serves twice: first for the values,
// then for the order in which the plug-in wrote them.
TEST_P(DescribeTest, EffectPropertiesHaveTheirExactValues) {
    const PropertySet& p = plugin->descriptor()->properties();
    const struct {
        const char* name;
        std::vector<std::string> strings;
        std::vector<int> ints;
    } cases[] = {
        {kOfxPropLabel, {expected().label}, {}},
        {kOfxImageEffectPluginPropGrouping, {"QYX Lumeq Effects"}, {}},
        {kOfxImageEffectPropSupportedContexts, {"OfxImageEffectContextFilter"}, {}},
        {kOfxImageEffectPropSupportedPixelDepths, {"OfxBitDepthFloat"}, {}},
        {kOfxImageEffectPropSupportsTiles, {}, {0}},
        {kOfxImageEffectPropTemporalClipAccess, {}, {0}},
        {kOfxImageEffectPluginPropHostFrameThreading, {}, {0}},
        {kOfxImageEffectPluginRenderThreadSafety, {"OfxImageEffectRenderFullySafe"}, {}},
    };
    // Filled from the rows as they are checked, so the order of the table is itself under test:
    // swapping two rows fails the last comparison even when every value is right.
    std::vector<std::string> order;
    for (const auto& c : cases) {
        order.emplace_back(c.name);
        // An empty list means the row is not of this type and its check is skipped, so a row
        // cannot demand that a property be empty.
        if (!c.strings.empty()) {
            EXPECT_EQ(p.getStrings(c.name), c.strings) << c.name;
        }
        if (!c.ints.empty()) {
            EXPECT_EQ(p.getInts(c.name), c.ints) << c.name;
        }
    }
    // Beside those, the description a host shows with the effect, and the
    // controls whose edits make it ask for the clip preferences again.
    EXPECT_NE(p.getString(kOfxPropPluginDescription).value_or(""), "");
    // Any non-empty text passes, but its write has to come right after the eight rows of the
    // table.
    order.emplace_back(kOfxPropPluginDescription);
    EXPECT_EQ(p.getStrings(kOfxImageEffectPropClipPreferencesSlaveParam), expected().frameVaryingControls);
    // One entry per control in the list: Scribble adds one for "Motion", making ten writes in all,
    // and Pixel Sort's empty list adds none, leaving nine.
    order.insert(order.end(), expected().frameVaryingControls.size(), kOfxImageEffectPropClipPreferencesSlaveParam);
    // Set once each, in the published order, and nothing else.
    EXPECT_EQ(p.pluginWrites(), order);
}

TEST_P(DescribeTest, TheTwoClipsTakeWholeRgbaImages) {
    const Effect* context = plugin->contextDescriptor();
    ASSERT_NE(context, nullptr);
    // Has to stop the test on a wrong count, since the loop below indexes two clips without a
    // check.
    ASSERT_EQ(context->clips().size(), 2u);
    const char* names[] = {"Source", "Output"};
    for (int i = 0; i < 2; ++i) {
        const Clip& clip = *context->clips()[i];
        EXPECT_EQ(clip.name(), names[i]);
        EXPECT_EQ(clip.properties().getStrings(kOfxImageEffectPropSupportedComponents),
                  (std::vector<std::string>{"OfxImageComponentRGBA"}));
        EXPECT_EQ(clip.properties().getInts(kOfxImageEffectPropSupportsTiles), (std::vector<int>{0}));
        // Comparing the whole write log also catches a property set twice, set in the other order,
        // or set beyond these two.
        EXPECT_EQ(clip.properties().pluginWrites(),
                  (std::vector<std::string>{kOfxImageEffectPropSupportedComponents, kOfxImageEffectPropSupportsTiles}));
    }
}

TEST_P(DescribeTest, EveryControlIsDeclaredInHostOrderWithItsExactProperties) {
    const auto& params = plugin->contextDescriptor()->params().params();
    const auto& want = expected().controls;
    // Fatal on a mismatch, because params[i] is read for each expected index.
    ASSERT_EQ(params.size(), want.size());
    // Controls are paired by position, not looked up by name, so two swapped controls fail even if
    // each is declared correctly.
    for (std::size_t i = 0; i < want.size(); ++i) {
        const ExpectedControl& w = want[i];
        SCOPED_TRACE(w.name);
        const ParamInfo got = params[i]->info();
        EXPECT_EQ(got.name, w.name);
        EXPECT_EQ(got.kind, w.kind);
        EXPECT_EQ(got.label, w.label);
        EXPECT_EQ(got.defaultValue, w.defaultValue);
        EXPECT_EQ(got.entries, w.entries);
        // The std::string makes this a comparison of text; comparing the two char pointers would
        // compare addresses.
        EXPECT_EQ(got.animates, std::string(w.name) != "Preset") << "only \"Preset\" stops animating";

        const PropertySet& p = params[i]->properties();
        // Every control has a tooltip, a sentence of its own.
        EXPECT_GT(got.hint.size(), 20u);
        // Starts with the three writes common to all kinds, and the switch appends those of the
        // kind in the order expected. A Double ends with seven: these three, then minimum, maximum
        // and the two display limits.
        std::vector<std::string> writes{kOfxPropLabel, kOfxParamPropHint, kOfxParamPropDefault};
        switch (w.kind) {
            case ParamKind::Double:
                EXPECT_EQ(p.getDoubles(kOfxParamPropMin), (std::vector<double>{0.0}));
                EXPECT_EQ(p.getDoubles(kOfxParamPropMax), (std::vector<double>{1.0}));
                EXPECT_EQ(p.getDoubles(kOfxParamPropDisplayMin), (std::vector<double>{0.0}));
                EXPECT_EQ(p.getDoubles(kOfxParamPropDisplayMax), (std::vector<double>{1.0}));
                EXPECT_EQ(p.getDoubles(kOfxParamPropDefault), (std::vector<double>{w.defaultValue}));
                writes.insert(writes.end(),
                              {kOfxParamPropMin, kOfxParamPropMax, kOfxParamPropDisplayMin, kOfxParamPropDisplayMax});
                break;
            case ParamKind::Choice:
                EXPECT_EQ(p.getInts(kOfxParamPropDefault), (std::vector<int>{static_cast<int>(w.defaultValue)}));
                // Each option is a write of its own. Scribble's "Resolution" has three entries, so
                // six writes; its "Preset" has five, so eight, and the animation flag makes nine.
                writes.insert(writes.end(), w.entries.size(), kOfxParamPropChoiceOption);
                if (std::string(w.name) == "Preset") writes.emplace_back(kOfxParamPropAnimates);
                break;
            case ParamKind::Boolean:
            // The expected default is a literal 0, not w.defaultValue, so a control of these kinds
            // that starts at 1 needs this branch changed too.
            case ParamKind::Integer: EXPECT_EQ(p.getInts(kOfxParamPropDefault), (std::vector<int>{0})); break;
        }
        // Increment, digits, the kind of double and the rest keep the host's defaults.
        EXPECT_EQ(p.pluginWrites(), writes);
    }
}

TEST_P(DescribeTest, ANewInstanceStartsOnTheDefaultPresetWithoutApplyingIt) {
    EXPECT_EQ(instance->intValue("Preset"), expected().defaultPreset);
    EXPECT_TRUE(instance->pluginEdits().empty());
    // The defaults are the default preset's values, so nothing needs setting.
    const auto& row = expected().presetValues[expected().defaultPreset - 1];
    // Presets count from 1 and rows from 0: Scribble's default 2 reads row 1, where "Thickness" is
    // 0.18, the same as its declared default. The comparison is exact, so a value rounded through
    // float would fail.
    for (std::size_t k = 0; k < expected().presetControls.size(); ++k) {
        EXPECT_EQ(instance->value(expected().presetControls[k]), row[k]) << expected().presetControls[k];
    }
}

// A TEST_P body runs only for the parameters given here, so this line is what runs the tests above
// once per bundle.
LUMEQ_FOR_BOTH_EFFECTS(DescribeTest);

}  // namespace
}  // namespace lumeq::host::test
