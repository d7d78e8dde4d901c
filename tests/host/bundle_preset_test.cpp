// The preset protocol through the real boundary: user edits reset "Preset",
// keepers leave it alone, picking a preset sets its controls in order, our own
// notifications and other reasons change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tests/host/bundle_fixture.hpp"
#include "host/ofx_host_names.hpp"

namespace lumeq::host::test {
namespace {

using PresetTest = BundleTest;

// A value the control can take that differs from its current one.
double anotherValue(const ExpectedControl& c, double current) {
    switch (c.kind) {
        // Neither number appears in a preset row, so a Double set here cannot be mistaken for one
        // that a preset has set.
        case ParamKind::Double: return current == 0.37 ? 0.61 : 0.37;
        case ParamKind::Boolean: return current == 0 ? 1 : 0;
        // Toggles between the first entry and the last: with three entries, 0 goes to 2, and 1 or
        // 2 goes to 0. The control must have entries, as size() is unsigned and 0 - 1 would wrap.
        default: return current == 0 ? static_cast<double>(c.entries.size() - 1) : 0;
    }
}

// The snapshot includes "Preset" itself, so comparing two of them shows a change in any listed
// control, not just the one a test has edited.
std::map<std::string, double> valuesOf(Instance& instance, const ExpectedEffect& e) {
    std::map<std::string, double> values;
    for (const auto& c : e.controls) values[c.name] = instance.value(c.name);
    return values;
}

// Compares text, not pointers. Pixel Sort has an empty keeper list, so the answer there is false
// for every name.
bool isKeeper(const ExpectedEffect& e, const std::string& name) {
    for (const char* k : e.keeperControls) {
        if (name == k) return true;
    }
    return false;
}

TEST_P(PresetTest, AUserEditOfAnyOtherControlSelectsPersonalizadoAndChangesNothingElse) {
    for (const auto& c : expected().controls) {
        const std::string name = c.name;
        if (name == "Preset") continue;
        SCOPED_TRACE(name);
        // Put back on each pass because the previous edit may have left it at 0. Preset 3 exists
        // in both menus and is not 0, so a reset is visible.
        instance->setValue("Preset", 3);
        instance->clearPluginEdits();
        auto before = valuesOf(*instance, expected());
        const double edited = anotherValue(c, before[name]);
        ASSERT_EQ(instance->userEdit(name, edited), kOfxStatOK);
        before[name] = edited;
        if (isKeeper(expected(), name)) {
            EXPECT_TRUE(instance->pluginEdits().empty());
        } else {
            // Entry 0 is "Personalizado" in both menus. From here the snapshot holds the expected
            // state: the edited control, this reset, and everything else untouched.
            before["Preset"] = 0;
            EXPECT_EQ(instance->pluginEdits(), (std::vector<std::string>{"Preset"}));
        }
        EXPECT_EQ(valuesOf(*instance, expected()), before);
    }
}

TEST_P(PresetTest, EachInstanceKeepsItsOwnPresetState) {
    auto other = plugin->createInstance();
    ASSERT_EQ(other->creationStatus(), kOfxStatOK);
    // "Amount" exists in both effects and is a keeper in neither, so this edit resets "Preset" on
    // either bundle.
    ASSERT_EQ(instance->userEdit("Amount", 0.5), kOfxStatOK);
    EXPECT_EQ(instance->intValue("Preset"), 0);
    EXPECT_EQ(other->intValue("Preset"), expected().defaultPreset);
    ASSERT_EQ(other->userEdit("Preset", 1), kOfxStatOK);
    // Eleven edits for Scribble and nine for Pixel Sort, all logged on this instance; the first
    // one still has its single reset of "Preset".
    EXPECT_EQ(other->pluginEdits().size(), expected().presetControls.size());
    EXPECT_TRUE(instance->pluginEdits().size() == 1);
}

TEST_P(PresetTest, ClipEditsAreTakenByNameSourceKeepsThePreset) {
    instance->setValue("Preset", 2);
    ASSERT_EQ(instance->userEditClip("Source"), kOfxStatOK);
    EXPECT_EQ(instance->intValue("Preset"), 2);
    EXPECT_TRUE(instance->pluginEdits().empty());
    // "Output" is no keeper: the name is taken as it comes, clip or control.
    ASSERT_EQ(instance->userEditClip("Output"), kOfxStatOK);
    EXPECT_EQ(instance->intValue("Preset"), 0);
}

TEST_P(PresetTest, PickingAPresetSetsItsControlsInOrderAfterFreeEdits) {
    const auto& e = expected();
    // Starts at 1 because entry 0 has no row; preset 1 is row 0.
    for (std::size_t index = 1; index <= e.presetValues.size(); ++index) {
        SCOPED_TRACE(index);
        // Free edits first: every control away from what the preset will set.
        for (const auto& c : e.controls) {
            if (std::string(c.name) != "Preset") instance->setValue(c.name, anotherValue(c, instance->value(c.name)));
        }
        // Taken after the free edits, so controls outside the preset, such as Scribble's "Motion"
        // and "Seed", must still hold their edited values after the pick.
        auto want = valuesOf(*instance, e);
        instance->clearPluginEdits();
        ASSERT_EQ(instance->userEdit("Preset", static_cast<double>(index)), kOfxStatOK);
        for (std::size_t k = 0; k < e.presetControls.size(); ++k)
            want[e.presetControls[k]] = e.presetValues[index - 1][k];
        want["Preset"] = static_cast<double>(index);
        EXPECT_EQ(valuesOf(*instance, e), want);
        // The log must match in order and length, so a control set twice, or a write to "Preset"
        // itself, fails here.
        EXPECT_EQ(instance->pluginEdits(), std::vector<std::string>(e.presetControls.begin(), e.presetControls.end()));
    }
}

TEST_P(PresetTest, PersonalizadoAndIndicesPastTheMenuSetNothing) {
    // One past the last preset: 5 for Scribble with four rows, 9 for Pixel Sort with eight.
    const int past = static_cast<int>(expected().presetValues.size()) + 1;
    for (int index : {0, past, past + 7, -1}) {
        SCOPED_TRACE(index);
        instance->clearPluginEdits();
        auto before = valuesOf(*instance, expected());
        ASSERT_EQ(instance->userEdit("Preset", index), kOfxStatOK);
        // The odd index must stay as the user left it, neither clamped to the menu nor turned back
        // to 0.
        before["Preset"] = index;
        EXPECT_EQ(valuesOf(*instance, expected()), before);
        EXPECT_TRUE(instance->pluginEdits().empty());
    }
}

TEST_P(PresetTest, UserEditedNotificationsWhileAPresetAppliesAreIgnored) {
    // A host that reports each of the plug-in's own edits as a user edit: were
    // they not ignored, the first would turn "Preset" back to "Personalizado".
    host.faults().pluginEditReason = kOfxChangeUserEdited;
    const auto& e = expected();
    // The last preset, 4 or 8; not being 0, it shows at once if a nested notification has reset
    // it.
    const int index = static_cast<int>(e.presetValues.size());
    ASSERT_EQ(instance->userEdit("Preset", index), kOfxStatOK);
    EXPECT_EQ(instance->intValue("Preset"), index);
    for (std::size_t k = 0; k < e.presetControls.size(); ++k) {
        EXPECT_EQ(instance->value(e.presetControls[k]), e.presetValues[index - 1][k]) << e.presetControls[k];
    }
    EXPECT_EQ(instance->pluginEdits(), std::vector<std::string>(e.presetControls.begin(), e.presetControls.end()));
}

TEST_P(PresetTest, ChangesForAnyOtherReasonChangeNothing) {
    // The last three are near misses of the real reason: a lower-case first letter, a trailing
    // space and an empty string. They hold the plug-in to an exact match.
    const char* reasons[] = {kOfxChangePluginEdited, kOfxChangeTime, "ofxChangeUserEdited", "OfxChangeUserEdited ", ""};
    for (const char* reason : reasons) {
        // These two would betray a wrongly accepted reason in different ways: "Preset" would apply
        // preset 3, and "Amount" would reset "Preset" to 0.
        for (const char* name : {"Preset", "Amount"}) {
            SCOPED_TRACE(std::string(reason) + " / " + name);
            instance->setValue("Preset", 3);
            instance->clearPluginEdits();
            const auto before = valuesOf(*instance, expected());
            ASSERT_EQ(instance->notifyChanged(names::kOfxTypeParameter, name, reason, 0.0), kOfxStatOK);
            EXPECT_EQ(valuesOf(*instance, expected()), before);
            EXPECT_TRUE(instance->pluginEdits().empty());
        }
    }
}

TEST_P(PresetTest, ANotificationWithoutNameOrReasonChangesNothing) {
    instance->setValue("Preset", 3);
    for (const char* missing : {kOfxPropName, kOfxPropChangeReason}) {
        SCOPED_TRACE(missing);
        PropertySet inArgs("partial inArgs", PropertySet::Access::ReadOnly, &host);
        inArgs.defineString(kOfxPropType, names::kOfxTypeParameter);
        inArgs.defineString(kOfxPropName, "Amount");
        inArgs.defineString(kOfxPropChangeReason, kOfxChangeUserEdited);
        inArgs.defineDouble(kOfxPropTime, 0);
        // All the arguments are defined first and one is then removed, so each pass lacks exactly
        // one. With both present this would be a user edit of "Amount", and "Preset" would drop to
        // 0.
        inArgs.remove(missing);
        EXPECT_EQ(instance->callAction(kOfxActionInstanceChanged, &inArgs, nullptr), kOfxStatOK);
        EXPECT_EQ(instance->intValue("Preset"), 3);
    }
    // The plug-in asked for a property that was not there.
    expectNoSuiteErrors = false;
}

// effectName puts the bundle's name into each test's name, so a failure tells which effect it came
// from.
LUMEQ_FOR_BOTH_EFFECTS(PresetTest);

}  // namespace
}  // namespace lumeq::host::test
