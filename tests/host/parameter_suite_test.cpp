// The parameter suite through the C ABI: definition-time information, values per
// instance with the variadic calling convention, the time of each read, and the
// notifications that follow edits by the plug-in and by the user.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/host/fake_plugin_fixture.hpp"
#include "host/ofx_host_names.hpp"

namespace lumeq::host::test {
namespace {

using ParameterSuiteTest = FakePluginTest;

// Reads the context descriptor rather than an instance. The checks go by position, so they depend
// on the order in which the fake plug-in's controls are listed: Mode first, then Amount, a
// Boolean, and a control whose minimum is -5.
TEST_F(ParameterSuiteTest, DescribeTimeInformationIsKeptForEveryControl) {
    const Effect* descriptor = plugin->contextDescriptor();
    ASSERT_NE(descriptor, nullptr);
    const auto& params = descriptor->params().params();
    ASSERT_EQ(params.size(), 4u);
    const ParamInfo mode = params[0]->info();
    EXPECT_EQ(mode.name, "Mode");
    EXPECT_EQ(mode.kind, ParamKind::Choice);
    EXPECT_EQ(mode.label, "Modo");
    // A choice's default is an index into its entries, so 1 means "Dois".
    EXPECT_EQ(mode.defaultValue, 1);
    EXPECT_EQ(mode.entries, (std::vector<std::string>{"Um", "Dois", "Três"}));
    EXPECT_FALSE(mode.animates);
    const ParamInfo amount = params[1]->info();
    EXPECT_EQ(amount.name, "Amount");
    EXPECT_EQ(amount.label, "Amount");  // no label set: the name
    EXPECT_EQ(amount.defaultValue, 0.5);
    EXPECT_EQ(amount.min, 0.0);
    EXPECT_EQ(amount.max, 1.0);
    // The display range lies inside the permitted range 0 to 1 and is kept apart from it; neither
    // may overwrite the other.
    EXPECT_EQ(amount.displayMin, 0.25);
    EXPECT_EQ(amount.displayMax, 0.75);
    EXPECT_TRUE(amount.animates);
    EXPECT_EQ(params[2]->info().kind, ParamKind::Boolean);
    EXPECT_EQ(params[2]->info().defaultValue, 0);
    EXPECT_EQ(params[3]->info().min, -5);
    // The write log keeps the order of the calls. No label appears in it, which is why Amount's
    // label above falls back to its name.
    EXPECT_EQ(params[1]->properties().pluginWrites(),
              (std::vector<std::string>{kOfxParamPropDefault, kOfxParamPropMin, kOfxParamPropMax,
                                        kOfxParamPropDisplayMin, kOfxParamPropDisplayMax}));
    EXPECT_EQ(host.errors().size(), 0u) << host.errorReport();
}

TEST_F(ParameterSuiteTest, EachInstanceHoldsItsOwnValuesFromTheDefaults) {
    // Created before the edit below, so a value shared through the descriptor would show up as 0.9
    // in this instance too.
    auto other = plugin->createInstance();
    EXPECT_EQ(instance->intValue("Mode"), 1);
    EXPECT_EQ(instance->value("Amount"), 0.5);
    EXPECT_EQ(instance->intValue("Count"), 3);
    instance->setValue("Amount", 0.9);
    EXPECT_EQ(other->value("Amount"), 0.5);
    // On the host's own interface an unknown name is an exception; through the suite it is a
    // status code.
    EXPECT_THROW(instance->param("Nope"), HostError);
}

TEST_F(ParameterSuiteTest, ValuesAreReadWithTheVariadicConventionAndTheTimeIsRecorded) {
    instance->setValue("Mode", 2);
    instance->setValue("Amount", 0.25);
    int mode = -1;
    double amount = -1;
    // The output pointer travels through variadic arguments, so the compiler cannot check it: a
    // choice needs an int* and a double control needs a double*.
    ASSERT_EQ(fake.params->paramGetValue(param("Mode"), &mode), kOfxStatOK);
    ASSERT_EQ(fake.params->paramGetValueAtTime(param("Amount"), 12.5, &amount), kOfxStatOK);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(amount, 0.25);
    EXPECT_EQ(instance->param("Amount").lastTimeAsked(), 12.5);
    ASSERT_EQ(fake.params->paramGetValueAtTime(param("Mode"), -3.0, &mode), kOfxStatOK);
    EXPECT_EQ(instance->param("Mode").lastTimeAsked(), -3.0);
    // Both forms of reading count: one paramGetValue and one paramGetValueAtTime.
    EXPECT_EQ(instance->param("Mode").readCount(), 2u);
    // Host-side values the plug-in must survive come through unchanged.
    instance->setValue("Amount", std::numeric_limits<double>::quiet_NaN());
    // The host's setValue lets NaN through, while the same value from paramSetValue is refused as
    // out of range.
    ASSERT_EQ(fake.params->paramGetValueAtTime(param("Amount"), 0.0, &amount), kOfxStatOK);
    EXPECT_TRUE(std::isnan(amount));
}

// Keyframes set by the host: counted and timed for the plug-in, doubles
// interpolated between keys and held outside them, choices held from the last key.
TEST_F(ParameterSuiteTest, AnimatedControlsAnswerByTheirKeys) {
    // A value that none of the sampled times produces, so a read that wrongly mixes keys with the
    // standing value is noticed.
    instance->setValue("Amount", 0.9);
    // Given out of order on purpose; the key times read back below must be sorted.
    instance->param("Amount").setKeys({{20.0, 1.0}, {10.0, 0.0}});
    instance->param("Mode").setKeys({{0.0, 0}, {10.0, 2}});
    unsigned int keys = 0;
    ASSERT_EQ(fake.params->paramGetNumKeys(param("Amount"), &keys), kOfxStatOK);
    EXPECT_EQ(keys, 2u);
    OfxTime first = -1;
    ASSERT_EQ(fake.params->paramGetKeyTime(param("Amount"), 0, &first), kOfxStatOK);
    EXPECT_EQ(first, 10.0);  // sorted by time
    // Amount runs from 0 at time 10 to 1 at time 20, so 12.5 gives (12.5 - 10) / (20 - 10) = 0.25,
    // while -5 and 99 hold the nearest key. Mode never blends: 9.5 still gives 0, and 2 applies
    // from time 10 exactly. Before its first key, at -5, it takes that key's value.
    const struct {
        double time;
        double amount;
        int mode;
    } cases[] = {{-5, 0.0, 0},    {9.5, 0.0, 0}, {10, 0.0, 2}, {10.5, 0.05, 2},
                 {12.5, 0.25, 2}, {15, 0.5, 2},  {20, 1.0, 2}, {99, 1.0, 2}};
    for (const auto& c : cases) {
        double amount = -1;
        int mode = -1;
        ASSERT_EQ(fake.params->paramGetValueAtTime(param("Amount"), c.time, &amount), kOfxStatOK);
        ASSERT_EQ(fake.params->paramGetValueAtTime(param("Mode"), c.time, &mode), kOfxStatOK);
        // Interpolated values such as 0.05 may differ in the last bits, so doubles are compared
        // with a tolerance of a few units in the last place.
        EXPECT_DOUBLE_EQ(amount, c.amount) << c.time;
        EXPECT_EQ(mode, c.mode) << c.time;
    }
    // The value as it stands is the host's own, not a key's.
    double now = -1;
    ASSERT_EQ(fake.params->paramGetValue(param("Amount"), &now), kOfxStatOK);
    EXPECT_EQ(now, 0.9);
    // An empty list removes the animation, and a read at any time then returns the standing value
    // of 0.9 again.
    instance->param("Amount").setKeys({});
    ASSERT_EQ(fake.params->paramGetNumKeys(param("Amount"), &keys), kOfxStatOK);
    EXPECT_EQ(keys, 0u);
    double amount = -1;
    ASSERT_EQ(fake.params->paramGetValueAtTime(param("Amount"), 15, &amount), kOfxStatOK);
    EXPECT_EQ(amount, 0.9);
    EXPECT_EQ(host.errors().size(), 0u) << host.errorReport();
}

TEST_F(ParameterSuiteTest, APluginEditSetsTheValueAndNotifiesWithPluginEdited) {
    // Set before the edits, because each notification carries the instance's current time.
    instance->setTime(4.0);
    ASSERT_EQ(fake.params->paramSetValue(param("Mode"), 0), kOfxStatOK);
    // The literal must be a double: an int passed through the variadic call would be read as the
    // wrong type.
    ASSERT_EQ(fake.params->paramSetValue(param("Amount"), 0.75), kOfxStatOK);
    ASSERT_EQ(fake.params->paramSetValue(param("Flag"), 1), kOfxStatOK);
    EXPECT_EQ(instance->intValue("Mode"), 0);
    EXPECT_EQ(instance->value("Amount"), 0.75);
    EXPECT_EQ(instance->intValue("Flag"), 1);
    EXPECT_EQ(instance->pluginEdits(), (std::vector<std::string>{"Mode", "Amount", "Flag"}));
    // One notification per edit, in the order of the edits, so index 1 is Amount's.
    ASSERT_EQ(fake.notifications.size(), 3u);
    const Notification& n = fake.notifications[1];
    EXPECT_EQ(n.type, names::kOfxTypeParameter);
    EXPECT_EQ(n.name, "Amount");
    EXPECT_EQ(n.reason, kOfxChangePluginEdited);
    EXPECT_EQ(n.time, 4.0);
    EXPECT_EQ(n.scale[0], 1.0);
    EXPECT_EQ(n.scale[1], 1.0);
}

TEST_F(ParameterSuiteTest, APluginEditOutsideTheRangeIsRefusedAndChangesNothing) {
    // Each call is wrapped in a function so that it passes its own argument type, int or double,
    // through the variadic call. Mode has three entries, so 3 is the first index past the end. NaN
    // is the special case: it compares false with both limits, so a test for "below min or above
    // max" alone would accept it.
    const struct {
        const char* name;
        std::function<OfxStatus(OfxParamHandle)> set;
    } cases[] = {
        {"Mode", [&](OfxParamHandle p) { return fake.params->paramSetValue(p, 3); }},
        {"Mode", [&](OfxParamHandle p) { return fake.params->paramSetValue(p, -1); }},
        {"Flag", [&](OfxParamHandle p) { return fake.params->paramSetValue(p, 2); }},
        {"Amount", [&](OfxParamHandle p) { return fake.params->paramSetValue(p, 1.5); }},
        {"Amount", [&](OfxParamHandle p) { return fake.params->paramSetValue(p, std::nan("")); }},
        {"Count", [&](OfxParamHandle p) { return fake.params->paramSetValue(p, 6); }},
    };
    for (const auto& c : cases) {
        // Read afresh for each case, since several cases use the same control.
        const double before = instance->value(c.name);
        EXPECT_EQ(c.set(param(c.name)), kOfxStatErrValue) << c.name;
        EXPECT_EQ(instance->value(c.name), before) << c.name;
    }
    EXPECT_TRUE(fake.notifications.empty());
    // Each refusal logs exactly one error, and none of them notifies the plug-in.
    EXPECT_EQ(host.errors().size(), std::size(cases));
}

TEST_F(ParameterSuiteTest, AUserEditSetsTheValueAndNotifiesWithUserEdited) {
    std::vector<std::string> actions;
    // Notes the name of each action sent to the plug-in; the fake still records its notifications,
    // as the checks below show.
    fake.hook = [&](const char* action, const void*, OfxPropertySetHandle, OfxPropertySetHandle) {
        actions.emplace_back(action);
        return kOfxStatReplyDefault;
    };
    instance->setTime(2.0);
    ASSERT_EQ(instance->userEdit("Amount", 0.1), kOfxStatOK);
    EXPECT_EQ(instance->value("Amount"), 0.1);
    // Even a single edit is bracketed by a begin and an end action.
    EXPECT_EQ(actions, (std::vector<std::string>{kOfxActionBeginInstanceChanged, kOfxActionInstanceChanged,
                                                 kOfxActionEndInstanceChanged}));
    ASSERT_EQ(fake.notifications.size(), 1u);
    EXPECT_EQ(fake.notifications[0].name, "Amount");
    EXPECT_EQ(fake.notifications[0].reason, kOfxChangeUserEdited);
    EXPECT_EQ(fake.notifications[0].time, 2.0);
    // A clip edit takes the same path and adds a second notification, which differs in its type.
    ASSERT_EQ(instance->userEditClip("Source"), kOfxStatOK);
    EXPECT_EQ(fake.notifications[1].type, names::kOfxTypeClip);
    EXPECT_THROW(instance->userEditClip("Nope"), HostError);
}

TEST_F(ParameterSuiteTest, APluginThatEditsOnEveryNotificationCannotRecurseForever) {
    // Every notification sets Flag, and that edit notifies again, so the chain would never end
    // unless the host refused an edit at some depth.
    fake.onChanged = [&](const void* effect, const Notification&) {
        fake.params->paramSetValue(fake.param(effect, "Flag"), 1);
    };
    ASSERT_EQ(instance->userEdit("Amount", 0.3), kOfxStatOK);
    // An upper bound rather than an exact depth, so the host's limit can change without breaking
    // the test. The user's edit still succeeds; the refusal is logged against the nested
    // paramSetValue.
    EXPECT_LE(fake.notifications.size(), 20u);
    ASSERT_FALSE(host.errors().empty());
    EXPECT_EQ(host.errors().back().function, "paramSetValue");
}

TEST_F(ParameterSuiteTest, AFaultyHostCanReportPluginEditsAsUserEdits) {
    // The reason given here replaces the normal one in notifications for plug-in edits.
    host.faults().pluginEditReason = kOfxChangeUserEdited;
    ASSERT_EQ(fake.params->paramSetValue(param("Mode"), 2), kOfxStatOK);
    ASSERT_EQ(fake.notifications.size(), 1u);
    EXPECT_EQ(fake.notifications[0].reason, kOfxChangeUserEdited);
    // An empty reason suppresses the notification: the next edit succeeds, yet the count stays at
    // 1.
    host.faults().pluginEditReason.clear();
    ASSERT_EQ(fake.params->paramSetValue(param("Mode"), 1), kOfxStatOK);
    EXPECT_EQ(fake.notifications.size(), 1u);
}

TEST_F(ParameterSuiteTest, MisusedHandlesAndNamesGetThePublishedStatuses) {
    // Definitions belong to the descriptor's set and values to the instance's, so using either for
    // the other's job must give a bad handle.
    OfxParamSetHandle descriptorSet = plugin->contextDescriptor()->params().handle();
    OfxParamSetHandle instanceSet = instance->params().handle();
    OfxParamHandle descriptorParam = nullptr;
    // Asserted because a null handle also gives kOfxStatErrBadHandle: if this lookup failed, the
    // descriptor cases below would pass for the wrong reason.
    ASSERT_EQ(fake.params->paramGetHandle(descriptorSet, "Mode", &descriptorParam, nullptr), kOfxStatOK);
    OfxParamHandle p = nullptr;
    OfxPropertySetHandle props = nullptr;
    int i = 0;
    // Near misses get different statuses: a genuine OFX type that this host does not offer, such
    // as RGBA, is unsupported, while a misspelled type is unknown. A null output is a bad value,
    // and a null control is a bad handle.
    const struct {
        const char* what;
        std::function<OfxStatus()> call;
        OfxStatus expected;
    } cases[] = {
        {"unknown control", [&] { return fake.params->paramGetHandle(instanceSet, "Nope", &p, nullptr); },
         kOfxStatErrUnknown},
        {"defined twice",
         [&] { return fake.params->paramDefine(descriptorSet, kOfxParamTypeDouble, "Amount", &props); },
         kOfxStatErrExists},
        {"type not offered",
         [&] { return fake.params->paramDefine(descriptorSet, "OfxParamTypeRGBA", "Colour", &props); },
         kOfxStatErrUnsupported},
        {"made-up type", [&] { return fake.params->paramDefine(descriptorSet, "OfxParamTypeChoise", "X", &props); },
         kOfxStatErrUnknown},
        {"define on an instance",
         [&] { return fake.params->paramDefine(instanceSet, kOfxParamTypeDouble, "Y", &props); }, kOfxStatErrBadHandle},
        {"value of a descriptor", [&] { return fake.params->paramGetValue(descriptorParam, &i); },
         kOfxStatErrBadHandle},
        {"set a descriptor", [&] { return fake.params->paramSetValue(descriptorParam, 0); }, kOfxStatErrBadHandle},
        {"null control", [&] { return fake.params->paramGetValue(nullptr, &i); }, kOfxStatErrBadHandle},
        {"into null", [&] { return fake.params->paramGetValue(param("Mode"), static_cast<int*>(nullptr)); },
         kOfxStatErrValue},
        {"a parameter set as a control",
         [&] { return fake.params->paramGetValue(reinterpret_cast<OfxParamHandle>(instanceSet), &i); },
         kOfxStatErrBadHandle},
        {"keys into null", [&] { return fake.params->paramGetNumKeys(param("Amount"), nullptr); }, kOfxStatErrValue},
        {"keys of a descriptor",
         [&] {
             unsigned n = 0;
             return fake.params->paramGetNumKeys(descriptorParam, &n);
         },
         kOfxStatErrBadHandle},
        {"time of a key that is not there",
         [&] {
             // Amount has no keys in this test, so even index 0 is out of range.
             OfxTime t = 0;
             return fake.params->paramGetKeyTime(param("Amount"), 0, &t);
         },
         kOfxStatErrBadIndex},
        {"set at time", [&] { return fake.params->paramSetValueAtTime(param("Amount"), 1.0, 0.5); },
         kOfxStatErrUnsupported},
    };
    // The calls run here, in table order, not while the table is being built.
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
}

TEST_F(ParameterSuiteTest, AMissingSuiteIsNotServed) {
    Host faulty;
    faulty.faults().missingSuites.insert(kOfxParameterSuite);
    // A fresh record, because the fixture's plug-in has already been taken in by another host.
    FakePlugin other;
    auto p = faulty.adoptPlugin(&other.record);
    EXPECT_EQ(p->load(), kOfxStatErrMissingHostFeature);
    const auto requests = faulty.suiteRequests();
    // The size is asserted before the entries are read. The requests are kept in order, including
    // the one that was refused.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].served);
    EXPECT_TRUE(requests[1].served);
    EXPECT_FALSE(requests[2].served);
    EXPECT_EQ(requests[2].name, kOfxParameterSuite);
    // The fault names only the parameter suite, so this null comes from the version asked for.
    EXPECT_EQ(faulty.fetchSuite(kOfxPropertySuite, 2), nullptr);
}

// A plain TEST without the fixture, since it needs a record that no host has accepted yet.
TEST(PluginRecordTest, ARecordOfAnotherApiOrVersionIsRefused) {
    FakePlugin fake;
    Host host;
    // Differs from the published name only in the case of its last letters, so the comparison has
    // to be case-sensitive.
    fake.record.pluginApi = "OfxImageEffectPluginApi";
    EXPECT_THROW(host.adoptPlugin(&fake.record), HostError);
    // Restored first, so that the version alone is the cause of the next refusal.
    fake.record.pluginApi = kOfxImageEffectPluginApi;
    fake.record.apiVersion = 2;
    EXPECT_THROW(host.adoptPlugin(&fake.record), HostError);
    EXPECT_THROW(host.adoptPlugin(nullptr), HostError);
    EXPECT_THROW(host.loadPlugin("/nonexistent/X.ofx.bundle"), HostError);
    EXPECT_EQ(fake.host, nullptr);  // setHost only for an accepted record
}

}  // namespace
}  // namespace lumeq::host::test
