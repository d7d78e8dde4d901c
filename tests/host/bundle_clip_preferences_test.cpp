// The clip-preferences answer through the built bundles: Scribble tells a
// caching host to render every frame while "Motion" moves its strokes, Pixel
// Sort never does, and the host asks again after the edits that matter.
#include <gtest/gtest.h>

#include "tests/host/bundle_fixture.hpp"
#include "host/ofx_host_names.hpp"

namespace lumeq::host::test {
namespace {

using ClipPreferencesTest = BundleTest;
// Each effect's own answers, on its bundle alone.
class ScribbleClipPreferences : public BundleTest {};
class PixelSortClipPreferences : public BundleTest {};

TEST_P(ClipPreferencesTest, ANewInstanceIsNotFrameVarying) {
    // Asked once at creation: still drawings stay cacheable.
    const ClipPreferences answer = instance->clipPreferences();
    EXPECT_EQ(answer.status, kOfxStatReplyDefault);
    EXPECT_FALSE(instance->frameVarying());
    EXPECT_TRUE(answer.written.empty());
}

TEST_P(PixelSortClipPreferences, EveryControlEditLeavesTheDefault) {
    for (const ExpectedControl& control : expected().controls) {
        instance->userEdit(control.name, control.kind == ParamKind::Double ? 0.5 : 1);
        EXPECT_FALSE(instance->isClipPreferencesSlave(control.name)) << control.name;
        const ClipPreferences answer = instance->askClipPreferences();
        EXPECT_EQ(answer.status, kOfxStatReplyDefault) << control.name;
        EXPECT_TRUE(answer.written.empty()) << control.name;
    }
}

struct MotionStep {
    const char* what;
    double motion;  // set by a user edit
    std::vector<ParamKey> keys;  // then the animation, as the user leaves it
    bool varying;
};

TEST_P(ScribbleClipPreferences, FollowsMotionThroughUserEdits) {
    const MotionStep steps[] = {
        {"motion turned on", 0.4, {}, true},
        {"motion back to 0", 0.0, {}, false},
        {"animated from 0 to 1", 0.0, {{1, 0.0}, {50, 1.0}}, true},
        {"animated, all keys at 0", 0.0, {{1, 0.0}, {50, 0.0}}, true},
        {"animation removed", 0.0, {}, false},
        {"on again", 1.0, {}, true},
    };
    for (const MotionStep& step : steps) {
        // The host asks by itself after each edit: nothing here calls the action.
        instance->userEdit("Motion", step.motion);
        instance->userSetKeys("Motion", step.keys);
        const ClipPreferences answer = instance->clipPreferences();
        EXPECT_EQ(instance->frameVarying(), step.varying) << step.what;
        if (step.varying) {
            EXPECT_EQ(answer.status, kOfxStatOK) << step.what;
            // Depth, components, premultiplication and the rest stay the host's.
            EXPECT_EQ(answer.written, std::vector<std::string>{kOfxImageEffectFrameVarying}) << step.what;
        } else {
            EXPECT_EQ(answer.status, kOfxStatReplyDefault) << step.what;
            EXPECT_TRUE(answer.written.empty()) << step.what;
        }
    }
}

TEST_P(ScribbleClipPreferences, IsAskedAgainOnlyAfterMotion) {
    // A host-side write (a loaded project) is not an edit: the answer stays
    // until the host asks, which an edit of another control does not make it do.
    instance->setValue("Motion", 0.5);
    instance->userEdit("Seed", 0.7);
    EXPECT_FALSE(instance->frameVarying());
    EXPECT_TRUE(instance->askClipPreferences().frameVarying);
    EXPECT_TRUE(instance->isClipPreferencesSlave("Motion"));
    EXPECT_FALSE(instance->isClipPreferencesSlave("Seed"));
}

LUMEQ_FOR_BOTH_EFFECTS(ClipPreferencesTest);
INSTANTIATE_TEST_SUITE_P(Bundles, ScribbleClipPreferences, ::testing::Values(&scribbleExpected()), effectName);
INSTANTIATE_TEST_SUITE_P(Bundles, PixelSortClipPreferences, ::testing::Values(&pixelSortExpected()), effectName);

}  // namespace
}  // namespace lumeq::host::test
