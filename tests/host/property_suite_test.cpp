// The property suite as a plug-in reaches it: status codes, dimensions, string
// lifetime, read-only sets and handles of the wrong kind.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "host/effect.hpp"
#include "host/host.hpp"
#include "host/property_set.hpp"

namespace lumeq::host {
namespace {

// Exercises the property suite's C functions on property sets built directly, with no plug-in
// involved. The host side defines the properties, the tests reach them through raw handles as a
// plug-in would, and the results are checked through the returned status, the set's own getters
// and the host's error log. Each test gets fresh sets, but calls within one test act on the same
// set and can depend on one another.
class PropertySuiteTest : public ::testing::Test {
protected:
    PropertySuiteTest() {
        set.defineString("Label", "a");
        // A list that can grow, unlike Bounds, whose dimension is fixed at the four values given.
        set.defineStrings("Entries", {"x", "y"});
        set.defineInts("Bounds", {1, 2, 3, 4});
        set.defineDouble("Time", 1.5);
        set.definePointer("Data", nullptr);
        readOnly.defineInt("Fixed", 7);
    }
    // Declared before the sets that hold its address, so it is built first and destroyed last.
    Host host;
    // The name given here is the one that appears in the text of logged errors.
    PropertySet set{"test set", PropertySet::Access::PluginWritable, &host};
    PropertySet readOnly{"read-only set", PropertySet::Access::ReadOnly, &host};
    const OfxPropertySuiteV1& suite = Host::propertySuite();
};

// One row of a table: the call receives the suite and both handles, so a row can aim at either
// set. Its text names the row when the status is wrong.
struct StatusCase {
    const char* what;
    std::function<OfxStatus(const OfxPropertySuiteV1&, OfxPropertySetHandle set, OfxPropertySetHandle readOnly)> call;
    OfxStatus expected;
};

TEST_F(PropertySuiteTest, StatusCodesFollowThePublishedApi) {
    int i = 0;
    double d = 0;
    char* s = nullptr;
    void* p = nullptr;
    // One element more than Bounds holds, so the calls that ask for five have a buffer of matching
    // size and only the count is wrong.
    int four[5] = {};
    // The rows run in order on the same sets. Appending at index 2 succeeds because Entries has
    // two strings, and makes it three; index 5 would then leave 3 and 4 unset and is refused. For
    // Bounds the valid indices are 0 to 3. On the read-only set an unknown name is still reported
    // as unknown, so the name is judged before the right to write.
    const StatusCase cases[] = {
        {"unknown property", [&](auto& x, auto h, auto) { return x.propGetInt(h, "Nope", 0, &i); }, kOfxStatErrUnknown},
        {"unknown property set", [&](auto& x, auto h, auto) { return x.propSetInt(h, "Nope", 0, 1); },
         kOfxStatErrUnknown},
        {"index past a fixed dimension", [&](auto& x, auto h, auto) { return x.propGetInt(h, "Bounds", 4, &i); },
         kOfxStatErrBadIndex},
        {"negative index", [&](auto& x, auto h, auto) { return x.propGetInt(h, "Bounds", -1, &i); },
         kOfxStatErrBadIndex},
        {"set past a fixed dimension", [&](auto& x, auto h, auto) { return x.propSetInt(h, "Bounds", 4, 9); },
         kOfxStatErrBadIndex},
        {"append to a list", [&](auto& x, auto h, auto) { return x.propSetString(h, "Entries", 2, "z"); }, kOfxStatOK},
        {"gap in a list", [&](auto& x, auto h, auto) { return x.propSetString(h, "Entries", 5, "z"); },
         kOfxStatErrBadIndex},
        {"wrong type get", [&](auto& x, auto h, auto) { return x.propGetString(h, "Bounds", 0, &s); },
         kOfxStatErrValue},
        {"wrong type set", [&](auto& x, auto h, auto) { return x.propSetDouble(h, "Bounds", 0, 1.0); },
         kOfxStatErrValue},
        {"null output", [&](auto& x, auto h, auto) { return x.propGetDouble(h, "Time", 0, nullptr); },
         kOfxStatErrValue},
        {"null string value", [&](auto& x, auto h, auto) { return x.propSetString(h, "Label", 0, nullptr); },
         kOfxStatErrValue},
        {"null property name", [&](auto& x, auto h, auto) { return x.propGetDouble(h, nullptr, 0, &d); },
         kOfxStatErrValue},
        {"count past the dimension", [&](auto& x, auto h, auto) { return x.propGetIntN(h, "Bounds", 5, four); },
         kOfxStatErrBadIndex},
        {"whole dimension", [&](auto& x, auto h, auto) { return x.propGetIntN(h, "Bounds", 4, four); }, kOfxStatOK},
        {"set N past a fixed dimension", [&](auto& x, auto h, auto) { return x.propSetIntN(h, "Bounds", 5, four); },
         kOfxStatErrBadIndex},
        {"pointer", [&](auto& x, auto h, auto) { return x.propGetPointer(h, "Data", 0, &p); }, kOfxStatOK},
        {"null set", [&](auto& x, auto, auto) { return x.propGetInt(nullptr, "Bounds", 0, &i); }, kOfxStatErrBadHandle},
        {"write to a read-only set", [&](auto& x, auto, auto r) { return x.propSetInt(r, "Fixed", 0, 1); },
         kOfxStatErrValue},
        {"unknown on a read-only set", [&](auto& x, auto, auto r) { return x.propSetInt(r, "Nope", 0, 1); },
         kOfxStatErrUnknown},
        {"reset on a read-only set", [&](auto& x, auto, auto r) { return x.propReset(r, "Fixed"); }, kOfxStatErrValue},
        {"read of a read-only set", [&](auto& x, auto, auto r) { return x.propGetInt(r, "Fixed", 0, &i); }, kOfxStatOK},
        {"dimension of unknown", [&](auto& x, auto h, auto) { return x.propGetDimension(h, "Nope", &i); },
         kOfxStatErrUnknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(suite, set.handle(), readOnly.handle()), c.expected) << c.what;
    }
}

TEST_F(PropertySuiteTest, EveryRefusalIsLoggedWithTheFunctionAndProperty) {
    int i = 0;
    suite.propGetInt(set.handle(), "Nope", 0, &i);
    // The list starts empty for each test, so the single entry must come from the call above.
    const auto errors = host.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].function, "propGetInt");
    // The detail names both the property and the set, using the name passed to the set's
    // constructor.
    EXPECT_NE(errors[0].detail.find("\"Nope\" of test set"), std::string::npos) << errors[0].detail;
    EXPECT_EQ(errors[0].status, kOfxStatErrUnknown);
}

TEST_F(PropertySuiteTest, AHandleOfAnotherKindIsABadHandle) {
    // A real, live handle, so the refusal must come from its kind and not from a null or stale
    // address.
    Effect effect(host, nullptr);
    int i = 0;
    // An effect handle passed where its property set belongs.
    EXPECT_EQ(suite.propGetInt(reinterpret_cast<OfxPropertySetHandle>(effect.handle()), kOfxPropLabel, 0, &i),
              kOfxStatErrBadHandle);
}

TEST_F(PropertySuiteTest, ValuesWrittenComeBackTypedAndMultiDimensional) {
    const int bounds[4] = {-3, -2, 10, 20};
    ASSERT_EQ(suite.propSetIntN(set.handle(), "Bounds", 4, bounds), kOfxStatOK);
    // Changes one element of the four and leaves its neighbours: 10 becomes 11.
    ASSERT_EQ(suite.propSetInt(set.handle(), "Bounds", 2, 11), kOfxStatOK);
    int back[4] = {};
    ASSERT_EQ(suite.propGetIntN(set.handle(), "Bounds", 4, back), kOfxStatOK);
    EXPECT_EQ(std::vector<int>(back, back + 4), (std::vector<int>{-3, -2, 11, 20}));

    int marker = 0;
    ASSERT_EQ(suite.propSetPointer(set.handle(), "Data", 0, &marker), kOfxStatOK);
    void* p = nullptr;
    ASSERT_EQ(suite.propGetPointer(set.handle(), "Data", 0, &p), kOfxStatOK);
    EXPECT_EQ(p, &marker);

    const char* entries[] = {"only"};
    // Writing N values replaces the whole list, so it shrinks from two strings to one.
    ASSERT_EQ(suite.propSetStringN(set.handle(), "Entries", 1, entries), kOfxStatOK);
    int count = -1;
    ASSERT_EQ(suite.propGetDimension(set.handle(), "Entries", &count), kOfxStatOK);
    EXPECT_EQ(count, 1);

    // Reset restores the values the host defined, not an empty list.
    ASSERT_EQ(suite.propReset(set.handle(), "Entries"), kOfxStatOK);
    EXPECT_EQ(set.getStrings("Entries"), (std::vector<std::string>{"x", "y"}));
    // One entry per call, repeats included: Bounds was written whole and then by element, and the
    // reset of Entries counts as a write.
    EXPECT_EQ(set.pluginWrites(), (std::vector<std::string>{"Bounds", "Bounds", "Data", "Entries", "Entries"}));
}

TEST_F(PropertySuiteTest, AStringHandedOutStaysValidWhenThePropertyChanges) {
    char* first = nullptr;
    char* entry = nullptr;
    // Both pointers are taken before any change and read again after the changes.
    ASSERT_EQ(suite.propGetString(set.handle(), "Label", 0, &first), kOfxStatOK);
    ASSERT_EQ(suite.propGetString(set.handle(), "Entries", 0, &entry), kOfxStatOK);
    // Overwrite, and grow the list so that its storage moves.
    ASSERT_EQ(suite.propSetString(set.handle(), "Label", 0, "a much longer label than before"), kOfxStatOK);
    // Starts at 2, the current length, so every call appends without a gap, and the list ends with
    // 40 strings.
    for (int i = 2; i < 40; ++i) ASSERT_EQ(suite.propSetString(set.handle(), "Entries", i, "more"), kOfxStatOK);
    // The old pointers must still show the old text, which a plug-in may go on using after the
    // property has changed.
    EXPECT_STREQ(first, "a");
    EXPECT_STREQ(entry, "x");
    char* now = nullptr;
    ASSERT_EQ(suite.propGetString(set.handle(), "Label", 0, &now), kOfxStatOK);
    EXPECT_STREQ(now, "a much longer label than before");
}

// An open set declares what the plug-in writes, typed by the first write, and
// is otherwise the same store: a declared type holds, gaps are refused, and the
// host's own writes to unknown names still fail.
TEST_F(PropertySuiteTest, AnOpenSetDeclaresWhatThePluginWrites) {
    PropertySet open{"open set", PropertySet::Access::Open, &host};
    const OfxPropertySetHandle h = open.handle();
    const int bounds[2] = {4, 5};
    ASSERT_EQ(suite.propSetString(h, "Label", 0, "a"), kOfxStatOK);
    // Index 1 equals the current length, so this appends to the property that the line above
    // declared.
    ASSERT_EQ(suite.propSetString(h, "Label", 1, "b"), kOfxStatOK);
    ASSERT_EQ(suite.propSetIntN(h, "Bounds", 2, bounds), kOfxStatOK);
    EXPECT_EQ(open.getStrings("Label"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(open.getInts("Bounds"), (std::vector<int>{4, 5}));
    // Names are listed in the order of their first write.
    EXPECT_EQ(open.names(), (std::vector<std::string>{"Label", "Bounds"}));

    // The first write made Label a string property, and a later write of another type cannot
    // change that.
    EXPECT_EQ(suite.propSetDouble(h, "Label", 0, 1.0), kOfxStatErrValue);
    // A refused first write declares nothing.
    const char* withNull[] = {"x", nullptr};
    // Index 1 of a property that does not exist yet would leave index 0 unset.
    EXPECT_EQ(suite.propSetInt(h, "Gap", 1, 1), kOfxStatErrBadIndex);
    EXPECT_EQ(suite.propSetIntN(h, "Negative", -1, bounds), kOfxStatErrBadIndex);
    // The first string is valid and only the second is null, so the whole array must be checked
    // before anything is declared.
    EXPECT_EQ(suite.propSetStringN(h, "WithNull", 2, withNull), kOfxStatErrValue);
    EXPECT_EQ(open.names(), (std::vector<std::string>{"Label", "Bounds"}));
    int i = 0;
    // Reading never declares, even in an open set.
    EXPECT_EQ(suite.propGetInt(h, "Never", 0, &i), kOfxStatErrUnknown);
    // This goes to the set directly and not through the suite, so it does not have the plug-in's
    // right to declare.
    EXPECT_EQ(open.setInt("HostSide", 1), kOfxStatErrUnknown);
    EXPECT_FALSE(open.has("HostSide"));
}

}  // namespace
}  // namespace lumeq::host
