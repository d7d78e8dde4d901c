// A host with the in-process fake plug-in loaded, described and instantiated.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/host/fake_plugin.hpp"
#include "host/host.hpp"
#include "host/instance.hpp"
#include "host/plugin.hpp"

namespace lumeq::host::test {

class FakePluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = host.adoptPlugin(&fake.record);
        ASSERT_EQ(plugin->loadAndDescribe(), kOfxStatOK);
        instance = plugin->createInstance();
        ASSERT_EQ(instance->creationStatus(), kOfxStatOK);
    }
    void TearDown() override {
        // Hooks may capture the test body's locals.
        fake.hook = nullptr;
        fake.onChanged = nullptr;
        instance.reset();
        plugin.reset();
    }
    OfxParamHandle param(const char* name) { return fake.param(instance->handle(), name); }

    FakePlugin fake;
    Host host;
    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<Instance> instance;
};

}  // namespace lumeq::host::test
