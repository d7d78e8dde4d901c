// Controls as a render reads them next to a chosen preset: the preset's value
// stands in for a control that the host holds at its default and unanimated
// (a host that stores a pick without ever applying it), and never otherwise.
#include <cmath>
#include <limits>
#include <string>

#include "frame/identity.hpp"
#include "frame/params.hpp"
#include "tests/frame/frame_fixture.hpp"

namespace lumeq::test {
namespace {

using enum ControlKind;

// Reads controls through the parameter readers and the identity check on a fake host whose
// instance has five controls and three presets. For each row of kCases the controls go back to a
// new instance's values, then one control's stored value and key count and the preset index are
// set, and the read is compared with the expected value. Another test asks the identity check the
// same question. The last one builds an instance by hand, with no definition tied to it, and gets
// the host's values alone.
constexpr const char* kPresetEntries[] = {"Personalizado", "Plain", "Bold", "Off"};
constexpr const char* kModeEntries[] = {"A", "B", "C"};
constexpr ControlDescriptor kControls[] = {
    {"Preset", Choice, "Preset", 1, "-", kPresetEntries},
    {"Level", Double, "Level", 0.5, "-"},
    {"Mode", Choice, "Mode", 0, "-", kModeEntries},
    {"Flag", Boolean, "Flag", 0, "-"},
    {"Extra", Double, "Extra", 0.25, "-"},
};
constexpr const char* kPresetControls[] = {"Level", "Mode", "Flag"};
// One row for each preset and one column for each name in kPresetControls. Menu index 2 takes the
// second row, so its "Level" is 0.9; index 0 has no row and sets nothing.
constexpr double kPresetValues[] = {
    0.5, 0, 0,  // 1 "Plain": the defaults
    0.9, 2, 1,  // 2 "Bold"
    0.0, 1, 0,  // 3 "Off"
};
static_assert(presetTableFits(kControls, PresetTable{kPresetControls, kPresetValues}));

// "Mode" is left out, so preset 3 can count as an identity with "Level" at 0 although it also sets
// "Mode" to 1.
constexpr const char* kIdentityControls[] = {"Level"};
const EffectDefinition kDefinition{
    .label = "Test",
    .pluginIdentifier = "com.qyx.lumeq.test",
    .controls = kControls,
    .presets = {kPresetControls, kPresetValues},
    .presetKeepers = {},
    .identityControls = kIdentityControls,
    .renderAction = nullptr,
};

class PresetInForce : public FrameFixture {
public:
    void SetUp() override {
        FrameFixture::SetUp();
        resetControls();
    }

    // A new instance's values: "Plain" picked, every control at its default.
    void resetControls() {
        effect.params["Preset"] = FakeParam{.isDouble = false, .intValue = 1};
        effect.params["Level"] = FakeParam{.doubleValue = 0.5};
        effect.params["Mode"] = FakeParam{.isDouble = false};
        effect.params["Flag"] = FakeParam{.isDouble = false};
        effect.params["Extra"] = FakeParam{.doubleValue = 0.25};
    }
};

struct Case {
    const char* what;
    int preset;
    const char* control;
    double stored;  // what the host holds
    unsigned int keys;
    double read;  // what a render reads
};

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Two rows bracket the tolerance for "at its default": 0.5f + 3e-7f lies about 3e-7 above 0.5 and
// still reads 0.9, while 0.5 + 1e-5 counts as set on purpose.
const Case kCases[] = {
    {"a picked preset fills a control left at its default", 2, "Level", 0.5, 0, 0.9},
    {"a default given back in single precision is still the default", 2, "Level", double(0.5f + 3e-7f), 0, 0.9},
    {"a choice at its default", 2, "Mode", 0, 0, 2},
    {"a boolean at its default", 2, "Flag", 0, 0, 1},
    {"the preset's value as a notifying host holds it", 2, "Level", 0.9, 0, 0.9},
    {"a value set on purpose wins", 2, "Level", 0.3, 0, 0.3},
    {"a choice set on purpose wins", 2, "Mode", 1, 0, 1},
    {"one step off the default is set on purpose", 2, "Level", 0.5 + 1e-5, 0, 0.5 + 1e-5},
    {"an animated control keeps its curve", 2, "Level", 0.5, 2, 0.5},
    {"an animated choice keeps its keys", 2, "Mode", 0, 1, 0},
    {"Personalizado reads every control as stored", 0, "Level", 0.5, 0, 0.5},
    {"Personalizado reads a choice as stored", 0, "Mode", 0, 0, 0},
    {"the default preset reads the defaults", 1, "Level", 0.5, 0, 0.5},
    {"a control no preset sets", 2, "Extra", 0.25, 0, 0.25},
    {"an index past the menu sets nothing", 4, "Level", 0.5, 0, 0.5},
    {"a negative index sets nothing", -1, "Level", 0.5, 0, 0.5},
    {"NaN is no default", 2, "Level", kNan, 0, kNan},
};

TEST_F(PresetInForce, EachControlReadsThePresetOnlyWhereTheHostHoldsItsDefault) {
    EffectInstance* instance = createInstance(kDefinition);
    ASSERT_NE(instance, nullptr);
    for (const Case& c : kCases) {
        // Replaces each FakeParam whole, so the value and keys of the case before don't carry
        // over.
        resetControls();
        FakeParam& param = effect.params[c.control];
        if (param.isDouble) {
            param.doubleValue = c.stored;
        } else {
            param.intValue = static_cast<int>(c.stored);
        }
        param.keys = c.keys;
        effect.params["Preset"].intValue = c.preset;
        // Integers are widened to double so that one exact comparison serves both kinds; a
        // preset's value must come through without any rounding.
        const double read = param.isDouble ? readParamDouble(*instance, c.control, 3.0)
                                           : static_cast<double>(readParamInt(*instance, c.control, 3.0));
        // NaN is unequal to itself, so EXPECT_EQ would fail here even on the right answer.
        if (std::isnan(c.read)) {
            EXPECT_TRUE(std::isnan(read)) << c.what;
        } else {
            EXPECT_EQ(read, c.read) << c.what;
        }
        if (std::string(c.control) == "Flag") {
            EXPECT_EQ(readParamBool(*instance, c.control, 3.0), c.read != 0) << c.what;
        }
    }
}

TEST_F(PresetInForce, TheIdentityAnswerReadsTheSameValues) {
    EffectInstance* instance = createInstance(kDefinition);
    ASSERT_NE(instance, nullptr);
    // "Off" sets "Level" to 0: an identity, though the host holds the default 0.5.
    effect.params["Preset"].intValue = 3;
    EXPECT_TRUE(isIdentityAt(kDefinition, *instance, 0.0));
    // With no preset in force "Level" reads its stored 0.5, which is no identity.
    effect.params["Preset"].intValue = 0;
    EXPECT_FALSE(isIdentityAt(kDefinition, *instance, 0.0));
    effect.params["Preset"].intValue = 3;
    // Keys outrank the preset: "Level" stays at its 0.5 instead of taking the 0 of preset 3.
    effect.params["Level"].keys = 2;
    EXPECT_FALSE(isIdentityAt(kDefinition, *instance, 0.0));
}

TEST_F(PresetInForce, AnInstanceMadeWithoutTheEffectReadsTheHostsValues) {
    EffectInstance bare;
    // Only the parameter set is filled in. With the definition known, preset 2 would turn the 0.5
    // into 0.9.
    bare.paramSet = reinterpret_cast<OfxParamSetHandle>(&effect);
    effect.params["Preset"].intValue = 2;
    EXPECT_EQ(readParamDouble(bare, "Level", 0.0), 0.5);
}

}  // namespace
}  // namespace lumeq::test
