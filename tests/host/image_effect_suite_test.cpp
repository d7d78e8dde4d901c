// The image-effect suite through the C ABI: clips, images from host-owned
// buffers, their bookkeeping across threads, faults per clip, the abort query,
// and the arguments of render and identity calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/host/fake_plugin_fixture.hpp"

namespace lumeq::host::test {
namespace {

// The helpers go through the suite pointers the fake fetched on load, so the tests take the same
// route into the host as a plug-in. The fixture has already created the instance when a test body
// starts.
class ImageEffectSuiteTest : public FakePluginTest {
protected:
    // The lookup's status is dropped, so this is meant for clips the fake defines, "Source" and
    // "Output". Tests of failing lookups call the suite directly.
    OfxImageClipHandle clipHandle(const char* name) {
        OfxImageClipHandle clip = nullptr;
        fake.effects->clipGetHandle(instance->handle(), name, &clip, nullptr);
        return clip;
    }
    OfxStatus fetch(const char* clip, OfxPropertySetHandle* image, double time = 0) {
        return fake.effects->clipGetImage(clipHandle(clip), time, nullptr, image);
    }
    // A failed read becomes "(none)", so a missing property shows up as a failed comparison rather
    // than a null pointer turned into a string.
    std::string stringOf(OfxPropertySetHandle set, const char* name) {
        char* s = nullptr;
        return fake.props->propGetString(set, name, 0, &s) == kOfxStatOK ? s : "(none)";
    }
};

TEST_F(ImageEffectSuiteTest, AnImageDescribesTheHostBufferExactly) {
    // The bounds are 10 pixels wide and 7 high with a negative x origin, and the rows are padded
    // and stored top-down, so a host that assumed a zero origin, tight rows or a positive stride
    // would fail below.
    auto buffer = std::make_shared<ImageBuffer>(OfxRectI{-4, 2, 6, 9}, ImageFormat{}, 24, RowOrder::TopDown);
    instance->clip("Source").setImage(buffer);
    OfxPropertySetHandle image = nullptr;
    ASSERT_EQ(fetch("Source", &image, 7.0), kOfxStatOK);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(stringOf(image, kOfxImageEffectPropPixelDepth), kOfxBitDepthFloat);
    EXPECT_EQ(stringOf(image, kOfxImageEffectPropComponents), kOfxImageComponentRGBA);
    void* data = nullptr;
    int bounds[4] = {};
    int rowBytes = 0;
    ASSERT_EQ(fake.props->propGetPointer(image, kOfxImagePropData, 0, &data), kOfxStatOK);
    ASSERT_EQ(fake.props->propGetIntN(image, kOfxImagePropBounds, 4, bounds), kOfxStatOK);
    ASSERT_EQ(fake.props->propGetInt(image, kOfxImagePropRowBytes, 0, &rowBytes), kOfxStatOK);
    // The image must expose the buffer's own memory, not a copy of it.
    EXPECT_EQ(data, buffer->data());
    EXPECT_EQ(std::vector<int>(bounds, bounds + 4), (std::vector<int>{-4, 2, 6, 9}));
    // Ten pixels of 16 bytes plus 24 bytes of padding make 184, negative because the rows are
    // stored top-down.
    EXPECT_EQ(rowBytes, -(10 * 16 + 24));
    EXPECT_EQ(instance->clip("Source").lastFetchTime(), 7.0);
    // Images are the host's: the plug-in cannot write their properties.
    EXPECT_EQ(fake.props->propSetInt(image, kOfxImagePropRowBytes, 0, 16), kOfxStatErrValue);

    // The instance and the host each keep a count of images not yet released, and both must see
    // this one.
    EXPECT_EQ(instance->outstandingImages(), 1);
    EXPECT_EQ(host.outstandingImages(), 1);
    EXPECT_EQ(fake.effects->clipReleaseImage(image), kOfxStatOK);
    EXPECT_EQ(instance->outstandingImages(), 0);
    // A second release is refused without touching the freed image.
    EXPECT_EQ(fake.effects->clipReleaseImage(image), kOfxStatErrBadHandle);
    EXPECT_EQ(instance->outstandingImages(), 0);
    // This is a running total: the release does not lower it, and the refused second release does
    // not change it.
    EXPECT_EQ(host.imagesFetched(), 1u);
}

TEST_F(ImageEffectSuiteTest, EachClipCanMisbehaveOnItsOwn) {
    instance->clip("Source").setImage(std::make_shared<ImageBuffer>(OfxRectI{0, 0, 2, 2}));
    instance->clip("Output").setImage(std::make_shared<ImageBuffer>(OfxRectI{0, 0, 2, 2}));
    // `handle` and `data` say whether the fetch should yield an image and whether that image
    // should have a pixel pointer. The `NullHandle` case pairs a successful status with no image,
    // so checking the status alone is not enough.
    const struct {
        ImageFault fault;
        OfxStatus status;
        bool handle;
        bool data;
    } cases[] = {
        {ImageFault::None, kOfxStatOK, true, true},
        {ImageFault::FetchFails, kOfxStatFailed, false, false},
        {ImageFault::NullHandle, kOfxStatOK, false, false},
        {ImageFault::NullData, kOfxStatOK, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        instance->clip("Output").setFault(c.fault);
        OfxPropertySetHandle image = nullptr;
        EXPECT_EQ(fetch("Output", &image), c.status);
        EXPECT_EQ(image != nullptr, c.handle);
        if (image != nullptr) {
            // Starts as non-null, so the null expected in the `NullData` case can only have been
            // written by the read.
            void* data = reinterpret_cast<void*>(1);
            fake.props->propGetPointer(image, kOfxImagePropData, 0, &data);
            EXPECT_EQ(data != nullptr, c.data);
            fake.effects->clipReleaseImage(image);
        }
        // The other clip is unaffected.
        OfxPropertySetHandle source = nullptr;
        ASSERT_EQ(fetch("Source", &source), kOfxStatOK);
        fake.effects->clipReleaseImage(source);
    }
    // The second argument replaces the status that `FetchFails` gave in the table,
    // `kOfxStatFailed`.
    instance->clip("Output").setFault(ImageFault::FetchFails, kOfxStatErrMemory);
    OfxPropertySetHandle image = nullptr;
    EXPECT_EQ(fetch("Output", &image), kOfxStatErrMemory);
    // Fetches that failed or gave a null handle must not be counted as images held, and the others
    // were released in the loop.
    EXPECT_EQ(host.outstandingImages(), 0);
}

// The fixture attaches no buffers, so "Source" is defined but has nothing to serve.
TEST_F(ImageEffectSuiteTest, AClipWithoutAnImageFailsTheFetch) {
    OfxPropertySetHandle image = nullptr;
    EXPECT_EQ(fetch("Source", &image), kOfxStatFailed);
    EXPECT_EQ(image, nullptr);
}

TEST_F(ImageEffectSuiteTest, WrongFormatsAreServedAsTheTestChoseThem) {
    instance->clip("Source").setImage(
        std::make_shared<ImageBuffer>(OfxRectI{0, 0, 3, 1}, ImageFormat{kOfxBitDepthByte, kOfxImageComponentRGB}));
    OfxPropertySetHandle image = nullptr;
    ASSERT_EQ(fetch("Source", &image), kOfxStatOK);
    EXPECT_EQ(stringOf(image, kOfxImageEffectPropPixelDepth), kOfxBitDepthByte);
    EXPECT_EQ(stringOf(image, kOfxImageEffectPropComponents), kOfxImageComponentRGB);
    int rowBytes = 0;
    fake.props->propGetInt(image, kOfxImagePropRowBytes, 0, &rowBytes);
    // Three pixels of three one-byte components, with no padding, take 9 bytes.
    EXPECT_EQ(rowBytes, 9);
    fake.effects->clipReleaseImage(image);
}

TEST_F(ImageEffectSuiteTest, PremultiplicationOfTheSourceIsTheTestsChoice) {
    instance->clip("Source").setImage(std::make_shared<ImageBuffer>(OfxRectI{0, 0, 1, 1}));
    // Fetched once, ahead of the loop, so the reads below also show that a change of setting
    // reaches a property set the plug-in already holds.
    OfxPropertySetHandle clipProps = nullptr;
    ASSERT_EQ(fake.effects->clipGetPropertySet(clipHandle("Source"), &clipProps), kOfxStatOK);
    for (const char* value : {kOfxImageOpaque, kOfxImagePreMultiplied, kOfxImageUnPreMultiplied}) {
        // Set before the fetch, because the image is expected to carry the clip's value as well.
        instance->clip("Source").setPremultiplication(value);
        EXPECT_EQ(stringOf(clipProps, kOfxImageEffectPropPreMultiplication), value);
        OfxPropertySetHandle image = nullptr;
        ASSERT_EQ(fetch("Source", &image), kOfxStatOK);
        EXPECT_EQ(stringOf(image, kOfxImageEffectPropPreMultiplication), value);
        fake.effects->clipReleaseImage(image);
    }
    // Clearing the choice makes the property unreadable, with an unknown status, rather than
    // giving an empty string.
    instance->clip("Source").setPremultiplication(std::nullopt);
    char* s = nullptr;
    EXPECT_EQ(fake.props->propGetString(clipProps, kOfxImageEffectPropPreMultiplication, 0, &s), kOfxStatErrUnknown);
}

// Thread t renders at time t with a window starting at x = t and an output image t + 1 pixels
// wide, so anything taken from another thread's render is noticed. For t = 3 the window is {3, 0,
// 4, 1} and the image's right bound is 4.
TEST_F(ImageEffectSuiteTest, ConcurrentRendersEachGetTheirOwnImagesAndArguments) {
    constexpr int kThreads = 8;
    std::atomic<int> wrongImage{0}, wrongArgs{0};
    instance->setAbortCallback([] { return false; });
    // The hook and the abort callback are installed before the threads start and stay unchanged
    // while they run. The hook is entered by several threads at once, so its shared counters are
    // atomic and the rest of what it writes is local.
    fake.hook = [&](const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle) {
        if (std::strcmp(action, kOfxImageEffectActionRender) != 0) return kOfxStatReplyDefault;
        auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
        double time = -1;
        int window[4] = {};
        fake.props->propGetDouble(in, kOfxPropTime, 0, &time);
        fake.props->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, window);
        if (window[0] != static_cast<int>(time)) ++wrongArgs;
        OfxImageClipHandle clip = nullptr;
        fake.effects->clipGetHandle(effect, "Output", &clip, nullptr);
        // Repeated fetches and releases make the threads overlap in the host's image bookkeeping,
        // which a single round might not do.
        for (int round = 0; round < 50; ++round) {
            OfxPropertySetHandle image = nullptr;
            if (fake.effects->clipGetImage(clip, time, nullptr, &image) != kOfxStatOK) return kOfxStatFailed;
            int bounds[4] = {};
            fake.props->propGetIntN(image, kOfxImagePropBounds, 4, bounds);
            if (bounds[2] != static_cast<int>(time) + 1) ++wrongImage;
            // The answer is ignored; the call is made so that the query total can be checked at
            // the end.
            fake.effects->abort(effect);
            fake.effects->clipReleaseImage(image);
        }
        return kOfxStatOK;
    };
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing it. The other captures are
        // references, valid because the threads are joined before the test ends.
        threads.emplace_back([&, t] {
            RenderArgs args;
            args.time = t;
            args.window = {t, 0, t + 1, 1};
            // The buffer travels in the render's own arguments, not through `setImage` on the clip
            // that the threads share.
            args.images["Output"] = std::make_shared<ImageBuffer>(OfxRectI{0, 0, t + 1, 1});
            if (instance->render(args) != kOfxStatOK) ++failures;
        });
    }
    // The totals below are complete only once every thread has finished.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(wrongImage.load(), 0);
    EXPECT_EQ(wrongArgs.load(), 0);
    EXPECT_EQ(instance->outstandingImages(), 0);
    // Eight threads with 50 rounds each make 400 fetches, and likewise 400 abort queries; a lost
    // update would leave either total short.
    EXPECT_EQ(host.imagesFetched(), static_cast<std::uint64_t>(kThreads * 50));
    EXPECT_EQ(instance->abortQueries(), static_cast<std::uint64_t>(kThreads * 50));
}

TEST_F(ImageEffectSuiteTest, AbortAnswersWhatTheCallbackSays) {
    // With no callback installed, the answer is 0, to carry on.
    EXPECT_EQ(fake.effects->abort(instance->handle()), 0);
    instance->setAbortCallback([] { return true; });
    EXPECT_EQ(fake.effects->abort(instance->handle()), 1);
    // The callback belongs to the instance, so the descriptor still answers 0 while it returns
    // true.
    EXPECT_EQ(fake.effects->abort(plugin->descriptor()->handle()), 0);
    // Two of the three queries named the instance, and its count holds just those, with or without
    // a callback.
    EXPECT_EQ(instance->abortQueries(), 2u);
}

TEST_F(ImageEffectSuiteTest, RenderAndIdentityCarryTheirArguments) {
    // Filled inside the hook, so the checks after each call do not rely on the host's argument set
    // still existing.
    PropertySet seen("copy of inArgs");
    fake.hook = [&](const char* action, const void*, OfxPropertySetHandle in, OfxPropertySetHandle out) {
        if (std::strcmp(action, kOfxImageEffectActionIsIdentity) == 0) {
            seen.copyFrom(*PropertySet::fromHandle(in));
            // inArgs are the host's: writing them is refused.
            if (fake.props->propSetDouble(in, kOfxPropTime, 0, 99.0) != kOfxStatErrValue) return kOfxStatFailed;
            fake.props->propSetString(out, kOfxPropName, 0, "Source");
            // Differs from the 3.0 passed in, so a result that merely echoed the request would
            // fail.
            fake.props->propSetDouble(out, kOfxPropTime, 0, 3.5);
            return kOfxStatOK;
        }
        if (std::strcmp(action, kOfxImageEffectActionRender) == 0) {
            seen.copyFrom(*PropertySet::fromHandle(in));
            return kOfxStatOK;
        }
        return kOfxStatReplyDefault;
    };
    // The single scale of 0.5 must reach the plug-in as the pair {0.5, 0.5}.
    const IdentityResult identity = instance->isIdentity(3.0, {1, 2, 30, 40}, 0.5);
    EXPECT_EQ(identity.status, kOfxStatOK);
    EXPECT_EQ(identity.clip, "Source");
    EXPECT_EQ(identity.time, 3.5);
    EXPECT_EQ(seen.getDouble(kOfxPropTime), 3.0);
    EXPECT_EQ(seen.getInts(kOfxImageEffectPropRenderWindow), (std::vector<int>{1, 2, 30, 40}));
    EXPECT_EQ(seen.getDoubles(kOfxImageEffectPropRenderScale), (std::vector<double>{0.5, 0.5}));

    RenderArgs args;
    // Time and window differ from those of the identity call, so values left in `seen` from that
    // call cannot pass for the render's.
    args.time = 8;
    args.window = {0, 0, 16, 9};
    // No images are supplied, since this hook fetches none. The assertion stops the test on
    // failure, when `seen` might still hold the identity arguments.
    ASSERT_EQ(instance->render(args), kOfxStatOK);
    EXPECT_EQ(seen.getDouble(kOfxPropTime), 8.0);
    EXPECT_EQ(seen.getInts(kOfxImageEffectPropRenderWindow), (std::vector<int>{0, 0, 16, 9}));
    // The test never sets a field, so this value is the host's own addition.
    EXPECT_EQ(seen.getString(kOfxImageEffectPropFieldToRender), "OfxImageFieldNone");
}

// Each row wraps one suite call in a lambda, and the output variables above are shared by
// reference; only the returned status is compared.
TEST_F(ImageEffectSuiteTest, MisusedHandlesAndUnofferedMembersGetThePublishedStatuses) {
    OfxImageClipHandle clip = nullptr;
    OfxPropertySetHandle props = nullptr;
    // This is the descriptor on which the fake has already defined "Source", so defining that clip
    // again must report that it exists.
    OfxImageEffectHandle descriptor = plugin->contextDescriptor()->handle();
    OfxRectD rod{};
    OfxImageMemoryHandle memory = nullptr;
    const struct {
        const char* what;
        std::function<OfxStatus()> call;
        OfxStatus expected;
    } cases[] = {
        {"unknown clip", [&] { return fake.effects->clipGetHandle(instance->handle(), "Mask", &clip, nullptr); },
         kOfxStatErrUnknown},
        {"clip of a descriptor", [&] { return fake.effects->clipGetHandle(descriptor, "Source", &clip, nullptr); },
         kOfxStatErrBadHandle},
        {"clip defined twice", [&] { return fake.effects->clipDefine(descriptor, "Source", &props); },
         kOfxStatErrExists},
        {"clip defined on an instance", [&] { return fake.effects->clipDefine(instance->handle(), "Mask", &props); },
         kOfxStatErrBadHandle},
        {"null effect", [&] { return fake.effects->getPropertySet(nullptr, &props); }, kOfxStatErrBadHandle},
        {"property set as an effect",
         [&] {
             // The handle is genuine but of the wrong kind, so a null check alone would let it
             // through; the suite has to recognise what a handle refers to.
             return fake.effects->getPropertySet(
                 reinterpret_cast<OfxImageEffectHandle>(instance->properties().handle()), &props);
         },
         kOfxStatErrBadHandle},
        {"release of a non-image", [&] { return fake.effects->clipReleaseImage(instance->properties().handle()); },
         kOfxStatErrBadHandle},
        {"region of definition", [&] { return fake.effects->clipGetRegionOfDefinition(clipHandle("Source"), 0, &rod); },
         kOfxStatErrUnsupported},
        {"image memory", [&] { return fake.effects->imageMemoryAlloc(instance->handle(), 16, &memory); },
         kOfxStatErrUnsupported},
    };
    // The calls run here, in table order, not while the table is built, and the label names the
    // row that failed.
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
}

}  // namespace
}  // namespace lumeq::host::test
