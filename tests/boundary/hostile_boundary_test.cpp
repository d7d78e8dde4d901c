// Faults the boundary fuzzer once found, each shown through the same hostile
// host with the Pixel Sort deliverable's sources linked in, so that they stay
// fixed: through the whole deliverable the output must stay untouched, every
// image go back and nothing leak (the sanitizer build checks the last).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/ofx_abi.hpp"
#include "fuzz/hostile_host.hpp"

extern "C" OfxPlugin* OfxGetPlugin(int nth);

namespace lumeq::fuzz {
namespace {

// A host that behaves in every way until a test says otherwise, with the
// plug-in loaded and described.
class HostileBoundary : public ::testing::Test {
protected:
    HostileBoundary() : none(nullptr, 0), host(none) {}

    void SetUp() override {
        setCurrent(&host);
        plugin = OfxGetPlugin(0);
        plugin->setHost(host.record());
        ASSERT_EQ(call(kOfxActionLoad, nullptr), kOfxStatOK);
        ASSERT_EQ(call(kOfxActionDescribe, &host.descriptor), kOfxStatOK);
        ASSERT_EQ(call(kOfxImageEffectActionDescribeInContext, &host.descriptor), kOfxStatOK);
    }

    void TearDown() override {
        // Give the plug-in its chance to free the instance, as a sound host would.
        host.behave();
        if (host.instance) call(kOfxActionDestroyInstance, host.instance.get());
        host.dropInstance();
        setCurrent(nullptr);
    }

    OfxStatus call(const char* action, const void* handle, PropertySetObject* inArgs = nullptr) {
        return plugin->mainEntry(action, handle, reinterpret_cast<OfxPropertySetHandle>(inArgs), nullptr);
    }

    EffectObject& newInstance() { return host.createInstance(none); }

    // A sound 8 x 6 float RGBA image in the clip, every pixel component 0.5.
    static void giveImage(ClipObject& clip) {
        clip.claim.bounds = {0, 0, 8, 6};
        clip.claim.rowBytes = 8 * 16;
        clip.memory = std::make_unique<host::ImageBuffer>(clip.claim.bounds);
        clip.memory->fill({0.5f, 0.5f, 0.5f, 0.5f});
    }

    FuzzInput none;
    HostileHost host;
    OfxPlugin* plugin = nullptr;
};

// The instance's record is allocated and handed to the host; a host that
// cannot keep it (its property set cannot be had, or it refuses the pointer)
// used to lose the record for good, and the creation was reported as done
// although the instance could never render.
TEST_F(HostileBoundary, CreatingAnInstanceWhoseRecordTheHostCannotKeepFails) {
    EffectObject& e = newInstance();
    e.propertySetFails = true;
    EXPECT_NE(call(kOfxActionCreateInstance, &e), kOfxStatOK);
    host.dropInstance();

    host.setMode(kOfxPropInstanceData, PropMode::refusesWrites);
    EffectObject& f = newInstance();
    EXPECT_NE(call(kOfxActionCreateInstance, &f), kOfxStatOK);
}

// An image whose bounds the host did not give (or gave as another type) was
// taken as an empty image at the origin: the render "succeeded" without
// writing a pixel of the frame the host asked for. The data and the row
// stride are as necessary, so each of the three goes missing in turn.
TEST_F(HostileBoundary, ImagesThatCannotSayWhereTheirPixelsAreAreRefused) {
    struct Case {
        const char* property;
        PropMode mode;
    };
    const Case cases[] = {
        {kOfxImagePropBounds, PropMode::absent},   {kOfxImagePropBounds, PropMode::wrongType},
        {kOfxImagePropData, PropMode::absent},     {kOfxImagePropData, PropMode::wrongType},
        {kOfxImagePropRowBytes, PropMode::absent}, {kOfxImagePropRowBytes, PropMode::wrongType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + (c.mode == PropMode::absent ? " absent" : " of the wrong type"));
        EffectObject& e = newInstance();
        ASSERT_EQ(call(kOfxActionCreateInstance, &e), kOfxStatOK);
        giveImage(e.clips[kOfxImageEffectSimpleSourceClipName]);
        giveImage(e.clips[kOfxImageEffectOutputClipName]);
        PropertySetObject& inArgs = host.newArgs();
        inArgs.values[kOfxImageEffectPropRenderWindow] = {0, 0, 8, 6};
        const std::vector<std::byte> before = e.clips[kOfxImageEffectOutputClipName].memory->allBytes();

        host.setMode(c.property, c.mode);
        EXPECT_EQ(call(kOfxImageEffectActionRender, &e, &inArgs), kOfxStatFailed);
        EXPECT_EQ(e.clips[kOfxImageEffectOutputClipName].memory->allBytes(), before);
        EXPECT_EQ(host.liveImages(), 0);

        host.setMode(c.property, PropMode::normal);
        EXPECT_EQ(call(kOfxImageEffectActionRender, &e, &inArgs), kOfxStatOK) << "and told where, it renders";
        EXPECT_EQ(call(kOfxActionDestroyInstance, &e), kOfxStatOK);
        host.dropInstance();
    }
}

// A render without a window (or with one of another type) has no frame to
// write: it fails and fetches nothing.
TEST_F(HostileBoundary, RendersWithoutAWindowTheyCanReadFail) {
    EffectObject& e = newInstance();
    ASSERT_EQ(call(kOfxActionCreateInstance, &e), kOfxStatOK);
    giveImage(e.clips[kOfxImageEffectSimpleSourceClipName]);
    giveImage(e.clips[kOfxImageEffectOutputClipName]);
    const std::vector<std::byte> before = e.clips[kOfxImageEffectOutputClipName].memory->allBytes();
    const std::vector<Value> windows[] = {{}, {0, 0, 8}, {0.0, 0.0, 8.0, 6.0}};
    for (const std::vector<Value>& window : windows) {
        SCOPED_TRACE(window.size());
        PropertySetObject& inArgs = host.newArgs();
        if (!window.empty()) inArgs.values[kOfxImageEffectPropRenderWindow] = window;
        EXPECT_EQ(call(kOfxImageEffectActionRender, &e, &inArgs), kOfxStatFailed);
        EXPECT_EQ(e.clips[kOfxImageEffectOutputClipName].memory->allBytes(), before);
        EXPECT_EQ(host.liveImages(), 0);
    }
}

}  // namespace
}  // namespace lumeq::fuzz
