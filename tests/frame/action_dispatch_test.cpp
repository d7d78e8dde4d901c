// The frame's action entry driven directly: the exception handler, the guards
// against a host without its suites, and the instance record's lifetime.
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "frame/identity.hpp"
#include "tests/frame/frame_fixture.hpp"

namespace lumeq::test {
namespace {

// The render hook of the test definitions runs whatever the test puts here.
std::function<OfxStatus()> gRender;
OfxStatus testRender(OfxImageEffectHandle, OfxPropertySetHandle) { return gRender(); }

constexpr const char* kIdentityControls[] = {"Amount", "Progress"};
const EffectDefinition kDefinition{
    .label = "Test",
    .pluginIdentifier = "com.qyx.lumeq.test",
    .controls = {},
    .presets = {},
    .presetKeepers = {},
    .identityControls = kIdentityControls,
    .renderAction = &testRender,
};

using ActionDispatch = FrameFixture;

struct ThrowCase {
    const char* what;
    std::function<OfxStatus()> render;
    OfxStatus expected;
    const char* message;  // the error message posted for the instance; null: none
};

// The status stays the one the handler gives; a host with a message suite is
// told why, in the exception's own words (a '%' in them stays a '%'), and a
// host without one sees no difference.
TEST_F(ActionDispatch, ExceptionsBecomeStatusesAndTheirTextAMessage) {
    const ThrowCase cases[] = {
        {"returns normally", [] { return kOfxStatOK; }, kOfxStatOK, nullptr},
        {"returns failure", [] { return kOfxStatFailed; }, kOfxStatFailed, nullptr},
        {"bad_alloc", []() -> OfxStatus { throw std::bad_alloc(); }, kOfxStatErrMemory, "not enough memory"},
        {"bad_array_new_length", []() -> OfxStatus { throw std::bad_array_new_length(); }, kOfxStatErrMemory,
         "not enough memory"},
        {"runtime_error", []() -> OfxStatus { throw std::runtime_error("device lost HRESULT=1"); }, kOfxStatFailed,
         "device lost HRESULT=1"},
        {"percent in the text", []() -> OfxStatus { throw std::runtime_error("100% of 16384 %s %n"); }, kOfxStatFailed,
         "100% of 16384 %s %n"},
        {"logic_error", []() -> OfxStatus { throw std::out_of_range("index"); }, kOfxStatFailed, "index"},
        {"not a std::exception", []() -> OfxStatus { throw 42; }, kOfxStatFailed, nullptr},
    };
    for (const bool offered : {true, false}) {
        host.offerMessage = offered;
        setHost(&host.record);
        ASSERT_EQ(dispatchAction(kDefinition, kOfxActionLoad, nullptr, nullptr, nullptr), kOfxStatOK);
        for (const ThrowCase& c : cases) {
            host.messages.clear();
            gRender = c.render;
            EXPECT_EQ(dispatchAction(kDefinition, kOfxImageEffectActionRender, effect.handle(), nullptr, nullptr),
                      c.expected)
                << c.what;
            std::vector<FakeHost::Message> expected;
            if (offered && c.message) {
                expected.push_back({effect.handle(), kOfxMessageError, "com.qyx.lumeq.test", c.message});
            }
            EXPECT_EQ(host.messages, expected) << c.what << (offered ? "" : " (no message suite)");
        }
    }
}

// Only a render says why it failed: a throwing host callback during instance
// creation is the host's own fault, not news for the user.
TEST_F(ActionDispatch, OnlyRenderFailuresPostMessages) {
    host.offerMessage = true;
    setHost(&host.record);
    ASSERT_EQ(dispatchAction(kDefinition, kOfxActionLoad, nullptr, nullptr, nullptr), kOfxStatOK);
    host.throwInClipGetHandle = true;
    dispatchAction(kDefinition, kOfxActionCreateInstance, effect.handle(), nullptr, nullptr);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ActionDispatch, HostCallbackThrowingDuringCreateStoresNoInstance) {
    host.throwInClipGetHandle = true;
    EXPECT_EQ(dispatchAction(kDefinition, kOfxActionCreateInstance, effect.handle(), nullptr, nullptr),
              kOfxStatErrMemory);
    EXPECT_FALSE(effect.props.has(kOfxPropInstanceData));
}

TEST_F(ActionDispatch, CreateFailsWhenTheHostCannotKeepTheRecord) {
    // Reported as created, the instance could never render and its record
    // would be lost for good.
    host.refusePointerWrites = true;
    EXPECT_EQ(dispatchAction(kDefinition, kOfxActionCreateInstance, effect.handle(), nullptr, nullptr), kOfxStatFailed);
    EXPECT_FALSE(effect.props.has(kOfxPropInstanceData));
}

TEST_F(ActionDispatch, NullAndUnlistedActionsGetTheDefaultReply) {
    for (const char* action : {static_cast<const char*>(nullptr), "", "ofxActionLoad", "OfxActionUnload",
                               "OfxImageEffectActionGetClipPreferences", "OfxImageEffectActionRender "}) {
        EXPECT_EQ(dispatchAction(kDefinition, action, effect.handle(), nullptr, nullptr), kOfxStatReplyDefault)
            << (action ? action : "(null)");
    }
}

TEST_F(ActionDispatch, LoadFetchesTheThreeSuitesInOrderAtVersionOneThenTheMessageSuite) {
    const std::vector<std::pair<std::string, int>> expected = {
        {"OfxPropertySuite", 1}, {"OfxImageEffectSuite", 1}, {"OfxParameterSuite", 1}, {"OfxMessageSuite", 1}};
    EXPECT_EQ(host.fetched, expected);
}

TEST_F(ActionDispatch, DestroyClearsTheInstanceDataBeforeDeleting) {
    ASSERT_NE(createInstance(kDefinition), nullptr);
    EXPECT_EQ(dispatchAction(kDefinition, kOfxActionDestroyInstance, effect.handle(), nullptr, nullptr), kOfxStatOK);
    EXPECT_EQ(effect.props.get<void*>(kOfxPropInstanceData), nullptr);
    // A host that destroys twice, or keeps talking to a destroyed instance,
    // finds no instance rather than freed memory.
    EXPECT_EQ(dispatchAction(kDefinition, kOfxActionDestroyInstance, effect.handle(), nullptr, nullptr), kOfxStatOK);
    FakeProps args;
    args.set(kOfxPropTime, 0.0);
    FakeProps out;
    EXPECT_EQ(
        dispatchAction(kDefinition, kOfxImageEffectActionIsIdentity, effect.handle(), args.handle(), out.handle()),
        kOfxStatReplyDefault);
    args.set(kOfxPropName, std::string("Amount"));
    args.set(kOfxPropChangeReason, std::string(kOfxChangeUserEdited));
    EXPECT_EQ(dispatchAction(kDefinition, kOfxActionInstanceChanged, effect.handle(), args.handle(), nullptr),
              kOfxStatOK);
}

// Hosts that cannot serve the frame: every action that needs the host answers
// kOfxStatFailed without calling through a null pointer.
struct BrokenHost {
    const char* what;
    void (*breakIt)(FakeHost&);
    bool clearRecord;  // setHost(nullptr)
};

TEST(BrokenHosts, LoadFailsAndEveryHostActionFailsCleanly) {
    const BrokenHost cases[] = {
        {"no host record", [](FakeHost&) {}, true},
        {"null fetchSuite", [](FakeHost& h) { h.record.fetchSuite = nullptr; }, false},
        {"no property suite", [](FakeHost& h) { h.offerProperty = false; }, false},
        {"no image-effect suite", [](FakeHost& h) { h.offerImageEffect = false; }, false},
        {"no parameter suite", [](FakeHost& h) { h.offerParameter = false; }, false},
    };
    const char* hostActions[] = {kOfxActionDescribe,         kOfxImageEffectActionDescribeInContext,
                                 kOfxActionCreateInstance,   kOfxActionDestroyInstance,
                                 kOfxActionInstanceChanged,  kOfxImageEffectActionIsIdentity,
                                 kOfxImageEffectActionRender};
    gRender = [] { return kOfxStatOK; };
    for (const BrokenHost& c : cases) {
        FakeHost host;
        FakeEffect effect;
        c.breakIt(host);
        setHost(c.clearRecord ? nullptr : &host.record);
        EXPECT_EQ(dispatchAction(kDefinition, kOfxActionLoad, nullptr, nullptr, nullptr), kOfxStatErrMissingHostFeature)
            << c.what;
        FakeProps args;
        for (const char* action : hostActions) {
            EXPECT_EQ(dispatchAction(kDefinition, action, effect.handle(), args.handle(), args.handle()),
                      kOfxStatFailed)
                << c.what << ": " << action;
        }
        EXPECT_EQ(dispatchAction(kDefinition, "OfxActionUnload", effect.handle(), nullptr, nullptr),
                  kOfxStatReplyDefault)
            << c.what;
        EXPECT_TRUE(effect.props.empty()) << c.what;
    }
}

TEST(BrokenHosts, LoadSucceedsAgainOnceTheHostOffersEverySuite) {
    FakeHost host;
    host.offerParameter = false;
    setHost(&host.record);
    EXPECT_EQ(loadHostSuites(), kOfxStatErrMissingHostFeature);
    host.offerParameter = true;
    EXPECT_EQ(loadHostSuites(), kOfxStatOK);
    EXPECT_TRUE(hostSuites().complete());
}

// The identity rule walks its controls in order; NaN counts as above 0, and a
// control after the first that is at or below 0 is not read.
struct IdentityCase {
    double amount;
    double progress;
    bool identity;
    bool progressRead;
};

TEST_F(ActionDispatch, IdentityReadsItsControlsInOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const IdentityCase cases[] = {
        {1.0, 1.0, false, true},       {0.0, 1.0, true, false}, {-0.0, 1.0, true, false}, {-0.5, nan, true, false},
        {0.5, 0.0, true, true},        {0.5, -1.0, true, true}, {nan, 0.0, true, true},   {nan, nan, false, true},
        {1e-300, 1e-300, false, true}, {0.0, nan, true, false},
    };
    EffectInstance* instance = createInstance(kDefinition);
    ASSERT_NE(instance, nullptr);
    for (const IdentityCase& c : cases) {
        effect.params["Amount"].doubleValue = c.amount;
        effect.params["Progress"].doubleValue = c.progress;
        host.paramReads.clear();
        FakeProps args;
        args.set(kOfxPropTime, 12.5);
        FakeProps out;
        const OfxStatus status =
            dispatchAction(kDefinition, kOfxImageEffectActionIsIdentity, effect.handle(), args.handle(), out.handle());
        const std::string label = std::to_string(c.amount) + " / " + std::to_string(c.progress);
        EXPECT_EQ(status, c.identity ? kOfxStatOK : kOfxStatReplyDefault) << label;
        EXPECT_EQ(host.paramReads.size(), c.progressRead ? 2u : 1u) << label;
        if (c.identity) {
            EXPECT_EQ(out.get<std::string>(kOfxPropName), "Source") << label;
            EXPECT_EQ(out.get<double>(kOfxPropTime), 12.5) << label;
        } else {
            EXPECT_TRUE(out.empty()) << label;
        }
    }
}

TEST_F(ActionDispatch, IdentityOfAControlTheHostCannotFindIsZero) {
    // Absent values read as 0, which is at or below 0.
    ASSERT_NE(createInstance(kDefinition), nullptr);
    FakeProps args;
    FakeProps out;
    EXPECT_EQ(
        dispatchAction(kDefinition, kOfxImageEffectActionIsIdentity, effect.handle(), args.handle(), out.handle()),
        kOfxStatOK);
    EXPECT_EQ(out.get<double>(kOfxPropTime), 0.0);
}

}  // namespace
}  // namespace lumeq::test
