// A fake host with one effect that has the two clips, loaded into the frame.
#pragma once

#include <gtest/gtest.h>

#include "tests/frame/fake_host.hpp"
#include "frame/action_dispatch.hpp"
#include "frame/effect_instance.hpp"
#include "frame/host_suites.hpp"

namespace lumeq::test {

// Creating and destroying instances needs nothing of the effect.
inline const EffectDefinition kNoEffect{};

class FrameFixture : public ::testing::Test {
public:
    void SetUp() override {
        effect.clips["Source"];
        effect.clips["Output"];
        setHost(&host.record);
        ASSERT_EQ(loadHostSuites(), kOfxStatOK);
    }

    // A host destroys what it created.
    void TearDown() override {
        if (getInstance(effect.handle())) {
            EXPECT_EQ(dispatchAction(kNoEffect, kOfxActionDestroyInstance, effect.handle(), nullptr, nullptr),
                      kOfxStatOK);
        }
    }

    // Create an instance the way the host's action would.
    EffectInstance* createInstance(const EffectDefinition& definition) {
        EXPECT_EQ(dispatchAction(definition, kOfxActionCreateInstance, effect.handle(), nullptr, nullptr), kOfxStatOK);
        return getInstance(effect.handle());
    }

    FakeHost host;
    FakeEffect effect;
};

}  // namespace lumeq::test
