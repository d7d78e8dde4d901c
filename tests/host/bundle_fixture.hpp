// Tests through the real boundary: the built .ofx of each deliverable, loaded by
// our host with dlopen, never the frame linked in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/host/effect_expectations.hpp"
#include "host/host.hpp"
#include "host/instance.hpp"
#include "host/plugin.hpp"
#include "tests/support/host_images.hpp"

namespace lumeq::host::test {

using lumeq::test::bundlePath;

// Parameterised by deliverable: loaded, described in the filter context, one instance.
class BundleTest : public ::testing::TestWithParam<const ExpectedEffect*> {
protected:
    const ExpectedEffect& expected() const { return *GetParam(); }

    void SetUp() override {
        plugin = host.loadPlugin(bundlePath(expected().bundle));
        ASSERT_EQ(plugin->loadAndDescribe(), kOfxStatOK);
        instance = plugin->createInstance();
        ASSERT_EQ(instance->creationStatus(), kOfxStatOK);
    }
    void TearDown() override {
        instance.reset();
        plugin.reset();
        // A sound plug-in makes no call that the host has to refuse.
        if (expectNoSuiteErrors) {
            EXPECT_TRUE(host.errors().empty()) << host.errorReport();
        }
    }

    Host host;
    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<Instance> instance;
    bool expectNoSuiteErrors = true;
};

inline std::string effectName(const ::testing::TestParamInfo<const ExpectedEffect*>& info) {
    return info.param->bundle;
}

#define LUMEQ_FOR_BOTH_EFFECTS(Suite) \
    INSTANTIATE_TEST_SUITE_P(Bundles, Suite, ::testing::Values(&scribbleExpected(), &pixelSortExpected()), effectName)

}  // namespace lumeq::host::test
