// The deliverables' entry points and actions through the real boundary:
// identity, names that are not ours, hosts that lack a suite or destroy twice,
// refused images at render, threads, and what the binary exports.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

#include "tests/host/bundle_fixture.hpp"
#include "tests/host/exported_symbols.hpp"
#include "host/plugin_library.hpp"

namespace lumeq::host::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr OfxRectI kWindow{0, 0, 8, 8};

using ActionsTest = BundleTest;

struct IdentityCase {
    double amount;
    double progress;  // Pixel Sort only
    bool scribbleIdentity;
    bool pixelSortIdentity;
};

TEST_P(ActionsTest, IdentityFollowsAmountAndProgressWithNaNCountingAsAboveZero) {
    const IdentityCase cases[] = {
        {1.0, 1.0, false, false},  {0.0, 1.0, true, true},   {-0.5, 1.0, true, true},    {1e-9, 1.0, false, false},
        {kNaN, 1.0, false, false}, {0.5, 0.0, false, true},  {0.5, 0.5, false, false},   {0.5, -1.0, false, true},
        {0.0, kNaN, true, true},   {kNaN, 0.0, false, true}, {kNaN, kNaN, false, false}, {0.5, 1e-9, false, false},
    };
    const bool pixelSort = std::string(expected().bundle) == "QYXPixelSort";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "Amount " << c.amount << ", Progress " << c.progress);
        instance->setValue("Amount", c.amount);
        if (pixelSort) instance->setValue("Progress", c.progress);
        const IdentityResult r = instance->isIdentity(5.0, kWindow);
        const bool identity = pixelSort ? c.pixelSortIdentity : c.scribbleIdentity;
        EXPECT_EQ(r.status, identity ? kOfxStatOK : kOfxStatReplyDefault);
        if (identity) {
            EXPECT_EQ(r.clip, "Source");
            EXPECT_EQ(r.time, 5.0);
        }
        // Read at the asked time.
        EXPECT_EQ(instance->param("Amount").lastTimeAsked(), 5.0);
    }
}

TEST_P(ActionsTest, IdentityCallsOnSeveralThreadsAtOnceAgree) {
    instance->setValue("Amount", 0.0);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const double time = t * 1000 + i;
                const IdentityResult r = instance->isIdentity(time, kWindow);
                if (r.status != kOfxStatOK || r.clip != "Source" || r.time != time) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_P(ActionsTest, ActionsThatAreNotOursGetTheDefaultReply) {
    const char* actions[] = {"ofxActionLoad",
                             "OfxActionload",
                             "OFXACTIONDESCRIBE",
                             "OfxImageEffectActionrender",
                             "OfxImageEffectActionIsIdentity ",
                             "OfxActionUnload",
                             "OfxActionBeginInstanceChanged",
                             "OfxImageEffectActionGetRegionOfDefinition",
                             "OfxImageEffectActionGetClipPreferences",
                             "",
                             "Nonsense",
                             nullptr};
    for (const char* action : actions) {
        EXPECT_EQ(instance->callAction(action, nullptr, nullptr), kOfxStatReplyDefault) << (action ? action : "(null)");
    }
    // Nothing was touched: identity still answers for the instance.
    instance->setValue("Amount", 0.0);
    EXPECT_EQ(instance->isIdentity(0, kWindow).status, kOfxStatOK);
}

TEST_P(ActionsTest, OnlyTheFirstPluginIndexHasARecord) {
    ASSERT_NE(plugin->library(), nullptr);
    EXPECT_EQ(plugin->library()->numberOfPlugins(), 1);
    EXPECT_EQ(plugin->library()->plugin(0), &plugin->record());
    for (int nth : {1, -1, 2, 1000, std::numeric_limits<int>::min()}) {
        EXPECT_EQ(plugin->library()->plugin(nth), nullptr) << nth;
    }
    EXPECT_THROW(host.loadPlugin(bundlePath(expected().bundle), 1), HostError);
}

TEST_P(ActionsTest, DestroyClearsTheInstanceDataSoASecondDestroyOrALateActionIsHarmless) {
    EXPECT_NE(instance->properties().getPointer(kOfxPropInstanceData).value_or(nullptr), nullptr);
    ASSERT_EQ(instance->destroy(), kOfxStatOK);
    EXPECT_EQ(instance->properties().getPointer(kOfxPropInstanceData).value_or(this), nullptr);
    EXPECT_EQ(instance->destroy(), kOfxStatOK);
    // Late actions find no instance: nothing changes, nothing is answered for it.
    instance->setValue("Amount", 0.0);
    EXPECT_EQ(instance->userEdit("Amount", 0.5), kOfxStatOK);
    EXPECT_TRUE(instance->pluginEdits().empty());
    EXPECT_EQ(instance->isIdentity(0, kWindow).status, kOfxStatReplyDefault);
    RenderArgs args;
    args.window = kWindow;
    EXPECT_EQ(instance->render(args), kOfxStatFailed);
}

TEST_P(ActionsTest, RefusedImagesFailTheRenderAndGoBack) {
    // A render that cannot use its images must fail rather than report an
    // output it never wrote; whatever it fetched goes back to the host.
    struct Setup {
        const char* what;
        ImageFormat sourceFormat;
        ImageFault sourceFault;
        ImageFault outputFault;
    };
    const Setup setups[] = {
        {"byte source", {kOfxBitDepthByte, kOfxImageComponentRGBA}, ImageFault::None, ImageFault::None},
        {"RGB source", {kOfxBitDepthFloat, kOfxImageComponentRGB}, ImageFault::None, ImageFault::None},
        {"source fetch fails", {}, ImageFault::FetchFails, ImageFault::None},
        {"output fetch fails", {}, ImageFault::None, ImageFault::FetchFails},
        {"null image handle", {}, ImageFault::NullHandle, ImageFault::None},
        {"null pixel data", {}, ImageFault::None, ImageFault::NullData},
    };
    for (const auto& s : setups) {
        SCOPED_TRACE(s.what);
        instance->clip("Source").setImage(std::make_shared<ImageBuffer>(kWindow, s.sourceFormat));
        instance->clip("Source").setFault(s.sourceFault);
        auto output = std::make_shared<ImageBuffer>(kWindow, ImageFormat{}, 16, RowOrder::TopDown);
        instance->clip("Output").setImage(output);
        instance->clip("Output").setFault(s.outputFault);
        RenderArgs args;
        args.time = 2;
        args.window = kWindow;
        EXPECT_EQ(instance->render(args), kOfxStatFailed);
        EXPECT_EQ(instance->outstandingImages(), 0);
        EXPECT_TRUE(output->guardsIntact());
    }
    expectNoSuiteErrors = false;  // the failing fetches are logged
}

TEST_P(ActionsTest, OnlyTheTwoEntryPointsAreExported) {
    const auto binary = plugin->library()->binaryPath();
    const auto symbols = exportedSymbols(binary);
    ASSERT_TRUE(symbols) << "cannot read the exports of " << binary.string();
    EXPECT_EQ(*symbols, (std::set<std::string>{"OfxGetNumberOfPlugins", "OfxGetPlugin"}));
}

LUMEQ_FOR_BOTH_EFFECTS(ActionsTest);

// A host that lacks one suite: the load says so, and every later action fails
// cleanly instead of reaching through a null suite.
class MissingSuiteTest : public ::testing::TestWithParam<std::tuple<const ExpectedEffect*, const char*>> {};

TEST_P(MissingSuiteTest, LoadReportsItAndLaterActionsFailWithoutACrash) {
    const auto [effect, suite] = GetParam();
    {
        Host host;
        host.faults().missingSuites.insert(suite);
        auto plugin = host.loadPlugin(bundlePath(effect->bundle));
        EXPECT_EQ(plugin->load(), kOfxStatErrMissingHostFeature);
        EXPECT_EQ(plugin->describe(), kOfxStatFailed);
        EXPECT_EQ(plugin->describeInContext(), kOfxStatFailed);
        auto instance = plugin->createInstance();
        EXPECT_EQ(instance->creationStatus(), kOfxStatFailed);
        EXPECT_EQ(instance->properties().getPointer(kOfxPropInstanceData).value_or(&host), nullptr);
        EXPECT_EQ(instance->notifyChanged("OfxTypeParameter", "Amount", kOfxChangeUserEdited, 0), kOfxStatFailed);
        EXPECT_EQ(instance->isIdentity(0, kWindow).status, kOfxStatFailed);
        RenderArgs args;
        args.window = kWindow;
        EXPECT_EQ(instance->render(args), kOfxStatFailed);
        EXPECT_EQ(instance->callAction("Nonsense", nullptr, nullptr), kOfxStatReplyDefault);
    }
    {
        // A sound host afterwards gets a working plug-in again.
        Host host;
        auto plugin = host.loadPlugin(bundlePath(effect->bundle));
        EXPECT_EQ(plugin->loadAndDescribe(), kOfxStatOK);
        EXPECT_EQ(plugin->createInstance()->creationStatus(), kOfxStatOK);
    }
}

INSTANTIATE_TEST_SUITE_P(Bundles, MissingSuiteTest,
                         ::testing::Combine(::testing::Values(&scribbleExpected(), &pixelSortExpected()),
                                            ::testing::Values(kOfxPropertySuite, kOfxImageEffectSuite,
                                                              kOfxParameterSuite)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)->bundle) + "_without_" +
                                    std::get<1>(info.param);
                         });

}  // namespace
}  // namespace lumeq::host::test
