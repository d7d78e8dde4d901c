// The render prologue and epilogue shared by both effects: what reaches the
// effect's work, the status it turns into, and the images always given back,
// output first.
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "frame/render_frame.hpp"
#include "tests/frame/frame_fixture.hpp"

namespace lumeq::test {
namespace {

// Runs renderFrame through dispatchAction on a fake host, with a work callback that records its
// arguments in gSeen and then returns or throws as gWorkResult says. The fixture describes two 4x2
// float RGBA images and the render arguments; a test swaps the work or spoils one input, then
// checks the status, the number of calls and the order of host.released. testRender receives only
// handles, so recorder and result are globals that reset() must restore. The work is reached only
// after createInstance.
struct Seen {
    int calls = 0;
    const EffectInstance* instance = nullptr;
    double time = -1.0;
    OfxRectI window{};
    unsigned char* sourceData = nullptr;
    unsigned char* outputData = nullptr;
};

// The test definition's render action: the shared prologue around a work
// that records what it got and then does what the test says.
Seen gSeen;
// Must hold a callable before a render reaches the work, since calling an empty std::function
// throws std::bad_function_call. reset() puts in one that succeeds.
std::function<bool()> gWorkResult;

OfxStatus testRender(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
    return renderFrame(effect, inArgs,
                       [](const EffectInstance& instance, double time, const OfxRectI& window, const HostImage& source,
                          const HostImage& output) {
                           // Everything is recorded before gWorkResult runs, so a work that throws
                           // still leaves its call counted.
                           ++gSeen.calls;
                           gSeen.instance = &instance;
                           gSeen.time = time;
                           gSeen.window = window;
                           gSeen.sourceData = source.data();
                           gSeen.outputData = output.data();
                           return gWorkResult();
                       });
}

const EffectDefinition kDefinition{
    .label = "Test",
    .pluginIdentifier = "com.qyx.lumeq.test",
    .controls = {},
    .presets = {},
    .presetKeepers = {},
    .identityControls = {},
    .renderAction = &testRender,
};

class RenderFrame : public FrameFixture {
public:
    void SetUp() override {
        FrameFixture::SetUp();
        reset();
    }

    // Two sound 4x2 images, a render at time 7 over x 1..3, nothing released yet.
    void reset() {
        describe(sourceImage, kOfxBitDepthFloat, sourcePixels);
        describe(outputImage, kOfxBitDepthFloat, outputPixels);
        // Restores image and fetch status together, because the refusal cases spoil either one.
        for (auto& [name, image] : {std::pair{"Source", &sourceImage}, std::pair{"Output", &outputImage}}) {
            effect.clips[name].image = image;
            effect.clips[name].fetchStatus = kOfxStatOK;
        }
        host.released.clear();
        args.set(kOfxPropTime, 7.0);
        // The order is x1, y1, x2, y2, with the upper ends exclusive: two pixels wide and two rows
        // high, smaller than the 4x2 images.
        args.defineInts(kOfxImageEffectPropRenderWindow, {1, 0, 3, 2});
        gSeen = {};
        gWorkResult = [] { return true; };
    }

    // Static, so that the refusal lambdas, which capture nothing, can call it with another depth.
    static void describe(FakeProps& image, const char* depth, float* pixels) {
        image.set(kOfxImageEffectPropPixelDepth, std::string(depth));
        image.set(kOfxImageEffectPropComponents, std::string(kOfxImageComponentRGBA));
        image.set(kOfxImagePropData, static_cast<void*>(pixels));
        image.defineInts(kOfxImagePropBounds, {0, 0, 4, 2});
        // Four pixels of four 4-byte floats make 64 bytes, so the rows are packed without padding.
        image.set(kOfxImagePropRowBytes, 64);
    }

    OfxStatus render() {
        return dispatchAction(kDefinition, kOfxImageEffectActionRender, effect.handle(), args.handle(), nullptr);
    }

    // Output first: comparing vectors checks the order of release as well as the number.
    std::vector<OfxPropertySetHandle> bothReleased() { return {outputImage.handle(), sourceImage.handle()}; }

    float sourcePixels[32] = {};
    float outputPixels[32] = {};
    FakeProps sourceImage, outputImage, args;
};

TEST_F(RenderFrame, WorkGetsTheInstanceTimeWindowAndBothImages) {
    const EffectInstance* instance = createInstance(kDefinition);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(render(), kOfxStatOK);
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.instance, instance);
    EXPECT_EQ(gSeen.time, 7.0);
    EXPECT_EQ(gSeen.window.x1, 1);
    EXPECT_EQ(gSeen.window.y1, 0);
    EXPECT_EQ(gSeen.window.x2, 3);
    EXPECT_EQ(gSeen.window.y2, 2);
    EXPECT_EQ(gSeen.sourceData, reinterpret_cast<unsigned char*>(sourcePixels));
    EXPECT_EQ(gSeen.outputData, reinterpret_cast<unsigned char*>(outputPixels));
    EXPECT_EQ(host.released, bothReleased());
}

struct OutcomeCase {
    const char* what;
    std::function<bool()> work;
    OfxStatus expected;
};

TEST_F(RenderFrame, WorkOutcomeBecomesTheStatusAndImagesGoBackAnyway) {
    // std::bad_alloc has a status of its own; any other outcome here that isn't success, a plain
    // false or another exception, ends as kOfxStatFailed.
    const OutcomeCase cases[] = {
        {"work wrote the output", [] { return true; }, kOfxStatOK},
        {"work gave up (aborted, refused)", [] { return false; }, kOfxStatFailed},
        {"work ran out of memory", []() -> bool { throw std::bad_alloc(); }, kOfxStatErrMemory},
        {"work threw", []() -> bool { throw std::runtime_error("lost"); }, kOfxStatFailed},
    };
    ASSERT_NE(createInstance(kDefinition), nullptr);
    for (const OutcomeCase& c : cases) {
        // Only the release list needs clearing between these cases, as none of them changes the
        // images or the arguments.
        host.released.clear();
        gWorkResult = c.work;
        EXPECT_EQ(render(), c.expected) << c.what;
        EXPECT_EQ(host.released, bothReleased()) << c.what;
    }
}

struct RefusalCase {
    const char* what;
    std::function<void(RenderFrame&)> spoil;
    int expectedReleases;  // images fetched, all of which must go back
};

TEST_F(RenderFrame, RefusedImagesEndTheRenderBeforeTheWork) {
    // A fetch that fails or brings no image leaves one image to give back, hence 1; an image
    // refused for its format has been fetched along with the other, hence 2. The stride of 48
    // bytes holds three float RGBA pixels where the bounds ask for four.
    const RefusalCase cases[] = {
        {"8-bit source", [](RenderFrame& f) { describe(f.sourceImage, kOfxBitDepthByte, f.sourcePixels); }, 2},
        {"16-bit output", [](RenderFrame& f) { describe(f.outputImage, kOfxBitDepthShort, f.outputPixels); }, 2},
        {"RGB source",
         [](RenderFrame& f) { f.sourceImage.set(kOfxImageEffectPropComponents, std::string(kOfxImageComponentRGB)); },
         2},
        {"output row stride below a row", [](RenderFrame& f) { f.outputImage.set(kOfxImagePropRowBytes, 48); }, 2},
        {"output fetch fails", [](RenderFrame& f) { f.effect.clips["Output"].fetchStatus = kOfxStatFailed; }, 1},
        {"source fetch fails", [](RenderFrame& f) { f.effect.clips["Source"].fetchStatus = kOfxStatFailed; }, 1},
        {"output fetch OK with no image", [](RenderFrame& f) { f.effect.clips["Output"].image = nullptr; }, 1},
    };
    ASSERT_NE(createInstance(kDefinition), nullptr);
    for (const RefusalCase& c : cases) {
        // Comes before spoil, or the damage of earlier cases would pile up and hide which one
        // caused the refusal.
        reset();
        c.spoil(*this);
        EXPECT_EQ(render(), kOfxStatFailed) << c.what;
        EXPECT_EQ(gSeen.calls, 0) << c.what;
        EXPECT_EQ(static_cast<int>(host.released.size()), c.expectedReleases) << c.what;
        // Order means something only with two images; for a single release the count is enough.
        if (c.expectedReleases == 2) {
            EXPECT_EQ(host.released, bothReleased()) << c.what;
        }
        // The pixels start at zero and the recording work doesn't write them, so any other value
        // would come from the shared prologue or epilogue.
        for (float v : outputPixels) ASSERT_EQ(v, 0.0f) << c.what;
    }
}

TEST_F(RenderFrame, NoRenderWindowFetchesNothingAndFails) {
    ASSERT_NE(createInstance(kDefinition), nullptr);
    // The images are still sound, so the failure comes from the missing window, and the empty
    // release list shows that no image was given back.
    args.remove(kOfxImageEffectPropRenderWindow);
    EXPECT_EQ(render(), kOfxStatFailed);
    EXPECT_EQ(gSeen.calls, 0);
    EXPECT_TRUE(host.released.empty());
}

TEST_F(RenderFrame, NoInstanceFetchesNothing) {
    // No createInstance here, while images and arguments are complete: the missing instance alone
    // ends the render.
    EXPECT_EQ(render(), kOfxStatFailed);
    EXPECT_EQ(gSeen.calls, 0);
    EXPECT_TRUE(host.released.empty());
}

}  // namespace
}  // namespace lumeq::test
