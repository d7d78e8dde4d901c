// The clip-preferences answer driven directly: an effect with a frame-varying
// rule tells the host so through outArgs, one without leaves the default, and
// describe names the controls that make the host ask again.
#include <limits>
#include <string>

#include "frame/params.hpp"
#include "tests/frame/frame_fixture.hpp"

namespace lumeq::test {
namespace {

OfxStatus noRender(OfxImageEffectHandle, OfxPropertySetHandle) { return kOfxStatOK; }

// The rule Scribble uses: "Motion" not 0 as it stands, or animated.
bool motionVaries(const EffectInstance& instance) {
    return !(readParamDoubleNow(instance, "Motion") == 0.0) || paramKeyCount(instance, "Motion") > 0;
}

constexpr const char* kSlaves[] = {"Motion", "Seed"};
const EffectDefinition kVarying{
    .label = "Varying",
    .pluginIdentifier = "com.qyx.lumeq.varying",
    .description = "Descrição",
    .controls = {},
    .presets = {},
    .presetKeepers = {},
    .identityControls = {},
    .renderAction = &noRender,
    .isFrameVarying = &motionVaries,
    .frameVaryingControls = kSlaves,
};
const EffectDefinition kSteady{
    .label = "Steady",
    .pluginIdentifier = "com.qyx.lumeq.steady",
    .controls = {},
    .presets = {},
    .presetKeepers = {},
    .identityControls = {},
    .renderAction = &noRender,
};

using ClipPreferences = FrameFixture;

struct VaryingCase {
    const char* what;
    double motion;
    unsigned int keys;
    bool varying;
};

TEST_F(ClipPreferences, FrameVaryingWhenMotionIsSetOrAnimated) {
    const VaryingCase cases[] = {
        {"still", 0.0, 0, false},
        {"negative zero", -0.0, 0, false},
        {"motion set", 0.25, 0, true},
        {"smallest motion", std::numeric_limits<double>::denorm_min(), 0, true},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0, true},
        {"animated, at 0 now", 0.0, 2, true},
        {"animated and set", 1.0, 1, true},
    };
    ASSERT_NE(createInstance(kVarying), nullptr);
    for (const VaryingCase& c : cases) {
        effect.params["Motion"].doubleValue = c.motion;
        effect.params["Motion"].keys = c.keys;
        FakeProps out;
        const OfxStatus status =
            dispatchAction(kVarying, kOfxImageEffectActionGetClipPreferences, effect.handle(), nullptr, out.handle());
        if (c.varying) {
            EXPECT_EQ(status, kOfxStatOK) << c.what;
            // Only the frame-varying flag: depth, components and premultiplication stay the host's.
            ASSERT_EQ(out.names().size(), 1u) << c.what;
            EXPECT_EQ(out.get<int>(kOfxImageEffectFrameVarying), 1) << c.what;
        } else {
            EXPECT_EQ(status, kOfxStatReplyDefault) << c.what;
            EXPECT_TRUE(out.empty()) << c.what;
        }
    }
}

// The host sends the user's edit, then asks again (the control is declared as
// one the answer depends on): the answer follows the edit both ways.
TEST_F(ClipPreferences, AUserEditOfMotionSwitchesTheAnswer) {
    ASSERT_NE(createInstance(kVarying), nullptr);
    for (const double motion : {0.0, 0.5, 0.0}) {
        effect.params["Motion"].doubleValue = motion;
        FakeProps change;
        change.set(kOfxPropName, std::string("Motion"));
        change.set(kOfxPropChangeReason, std::string(kOfxChangeUserEdited));
        ASSERT_EQ(dispatchAction(kVarying, kOfxActionInstanceChanged, effect.handle(), change.handle(), nullptr),
                  kOfxStatOK);
        FakeProps out;
        const OfxStatus status =
            dispatchAction(kVarying, kOfxImageEffectActionGetClipPreferences, effect.handle(), nullptr, out.handle());
        EXPECT_EQ(status, motion != 0.0 ? kOfxStatOK : kOfxStatReplyDefault) << motion;
        EXPECT_EQ(out.has(kOfxImageEffectFrameVarying), motion != 0.0) << motion;
    }
}

TEST_F(ClipPreferences, DefaultReplyWithoutARuleOrAnInstance) {
    effect.params["Motion"].doubleValue = 1.0;
    FakeProps out;
    // No instance yet: nothing to judge by.
    EXPECT_EQ(dispatchAction(kVarying, kOfxImageEffectActionGetClipPreferences, effect.handle(), nullptr, out.handle()),
              kOfxStatReplyDefault);
    ASSERT_NE(createInstance(kSteady), nullptr);
    EXPECT_EQ(dispatchAction(kSteady, kOfxImageEffectActionGetClipPreferences, effect.handle(), nullptr, out.handle()),
              kOfxStatReplyDefault);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(host.paramReads.empty());
}

TEST_F(ClipPreferences, AHostThatRefusesTheFlagGetsAFailure) {
    // A host without outArgs cannot be told; claiming a change would be a lie.
    effect.params["Motion"].doubleValue = 0.5;
    ASSERT_NE(createInstance(kVarying), nullptr);
    EXPECT_EQ(dispatchAction(kVarying, kOfxImageEffectActionGetClipPreferences, effect.handle(), nullptr, nullptr),
              kOfxStatFailed);
}

TEST_F(ClipPreferences, DescribeNamesTheDescriptionAndTheControlsThatChangeTheAnswer) {
    ASSERT_EQ(dispatchAction(kVarying, kOfxActionDescribe, effect.handle(), nullptr, nullptr), kOfxStatOK);
    EXPECT_EQ(effect.props.get<std::string>(kOfxPropPluginDescription), "Descrição");
    ASSERT_EQ(effect.props.dimension(kOfxImageEffectPropClipPreferencesSlaveParam), 2);
    EXPECT_EQ(effect.props.get<std::string>(kOfxImageEffectPropClipPreferencesSlaveParam, 0), "Motion");
    EXPECT_EQ(effect.props.get<std::string>(kOfxImageEffectPropClipPreferencesSlaveParam, 1), "Seed");

    FakeEffect steady;
    ASSERT_EQ(dispatchAction(kSteady, kOfxActionDescribe, steady.handle(), nullptr, nullptr), kOfxStatOK);
    EXPECT_FALSE(steady.props.has(kOfxPropPluginDescription));
    EXPECT_FALSE(steady.props.has(kOfxImageEffectPropClipPreferencesSlaveParam));
}

}  // namespace
}  // namespace lumeq::test
