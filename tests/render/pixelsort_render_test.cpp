// Pixel Sort rendered through its bundle: the frame equals what the sorter
// gives for the same controls, and only the pixels it should write change.
#include <climits>
#include <cmath>
#include <limits>

#include "tests/render/pixelsort_fixture.hpp"

namespace lumeq::test {
namespace {

// `what` goes into the failure messages, since one test loops over many cases.
struct ControlsCase {
    const char* what;
    Controls controls;
};

// Each case moves one control away from the defaults, so a control read into
// the wrong field, or not read, shows as a different frame.
const ControlsCase kControlsCases[] = {
    {"defaults", {}},
    {"columns", {.orientation = 1}},
    {"ascending", {.direction = 0}},
    {"by saturation", {.key = 1}},
    {"by hue", {.key = 2}},
    {"narrow thresholds", {.minimum = 0.3, .maximum = 0.6}},
    {"thresholds out of order", {.minimum = 0.7, .maximum = 0.25}},
    {"first half of each line", {.progress = 0.5}},
    {"partly blended", {.amount = 0.4}},
    {"mono", {.mono = true}},
    {"invert", {.invert = true}},
    {"columns by hue, mono, inverted", {.orientation = 1, .direction = 0, .key = 2, .mono = true, .invert = true}},
};

// Renders and sorts the same source under each set of controls and compares the two frames.
// Controls holds a value for every control, so nothing from the previous case carries over into
// the next.
TEST_F(PixelSortRender, FrameEqualsTheSortersForEachControl) {
    const auto source = noiseSource();
    for (const ControlsCase& c : kControlsCases) {
        setControls(*instance, c.controls);
        const auto output = untouchedOutput();
        ASSERT_EQ(render(source, output, kBounds), kOfxStatOK) << c.what;
        // The rendered output may serve as `before` here: the window covers its whole bounds, so
        // each of its pixels is replaced by the source before sorting, and a wrong render cannot
        // leak into the expectation.
        const auto expected = expectedFrame(*source, *output, c.controls, kBounds);
        EXPECT_EQ(firstDifference(*output, *expected, kBounds), "") << c.what;
        // Not a comparison of two copies: every case sorts or recolours something.
        EXPECT_NE(firstDifference(*output, *source, kBounds), "") << c.what;
    }
}

// Checks at which time the plug-in asks for its values. The render time is 7.5, so a read at a
// fixed time 0 would show up in the times the host notes.
TEST_F(PixelSortRender, ControlsAndImagesAreTakenAtTheRenderTime) {
    const char* const read[] = {pixelsort::kParamOrientation, pixelsort::kParamDirection, pixelsort::kParamKey,
                                pixelsort::kParamMinimum,     pixelsort::kParamMaximum,   pixelsort::kParamProgress,
                                pixelsort::kParamAmount,      pixelsort::kParamMono,      pixelsort::kParamInvert};
    host::RenderArgs args;
    args.time = 7.5;
    args.window = kBounds;
    args.images = {{"Source", noiseSource()}, {"Output", untouchedOutput()}};
    ASSERT_EQ(render(args), kOfxStatOK);
    for (const char* name : read) {
        // The count is checked along with the time, so a control that the render never reads is
        // reported as such.
        EXPECT_GE(instance->param(name).readCount(), 1u) << name;
        EXPECT_EQ(instance->param(name).lastTimeAsked(), 7.5) << name;
    }
    // The chosen preset counts (where the host never applied it), as it stands: it does not animate.
    EXPECT_EQ(instance->param(kPresetControlName).lastTimeAsked(), 0.0);
    EXPECT_EQ(instance->clip("Source").lastFetchTime(), 7.5);
    EXPECT_EQ(instance->clip("Output").lastFetchTime(), 7.5);
}

// Changes the premultiplication of the two clips separately and passes the matching flags to the
// sorter. The two mixed cases, true with false and false with true, would expose a plug-in that
// swaps the clips or reads one of them for both.
TEST_F(PixelSortRender, PremultiplicationOfEachClipReachesTheSorter) {
    struct Case {
        const char* what;
        std::optional<std::string> source, output;
        bool sourcePremultiplied, outputPremultiplied;
    };
    // The opaque case and the one without the property both use a straight output. The expected
    // flags there are true and false, so taking the source for straight would select the sorter's
    // false and false instead.
    const Case cases[] = {
        {"both premultiplied", kOfxImagePreMultiplied, kOfxImagePreMultiplied, true, true},
        {"premultiplied source, straight output", kOfxImagePreMultiplied, kOfxImageUnPreMultiplied, true, false},
        {"straight source, premultiplied output", kOfxImageUnPreMultiplied, kOfxImagePreMultiplied, false, true},
        {"both straight", kOfxImageUnPreMultiplied, kOfxImageUnPreMultiplied, false, false},
        {"opaque counts as premultiplied", kOfxImageOpaque, kOfxImageUnPreMultiplied, true, false},
        {"no property counts as premultiplied", std::nullopt, kOfxImageUnPreMultiplied, true, false},
    };
    const auto source = noiseSource();
    const Controls controls;
    for (const Case& c : cases) {
        setPremultiplication("Source", c.source);
        setPremultiplication("Output", c.output);
        const auto output = untouchedOutput();
        ASSERT_EQ(render(source, output, kBounds), kOfxStatOK) << c.what;
        const auto expected =
            expectedFrame(*source, *output, controls, kBounds, c.sourcePremultiplied, c.outputPremultiplied);
        EXPECT_EQ(firstDifference(*output, *expected, kBounds), "") << c.what;
    }
    // Asking for the property a clip lacks is refused by the host; nothing else is.
    for (const host::SuiteError& e : host.errors()) {
        EXPECT_EQ(e.function, "propGetString") << host.errorReport();
        EXPECT_NE(e.detail.find(kOfxImageEffectPropPreMultiplication), std::string::npos) << host.errorReport();
    }
    // The refusals have been checked one by one above, so they are removed from the host's list.
    host.clearErrors();
}

// Checks the conversion against numbers worked out by hand, not against the sorter, which could
// share a mistake with the plug-in. With alpha 0.5 the stored 0.25, 0.1, 0.2 and 0.05 become 0.5,
// 0.2, 0.4 and 0.1, which in ascending order are 0.1, 0.2, 0.4 and 0.5.
TEST_F(PixelSortRender, PremultipliedSourceGivesStraightColourInAStraightOutput) {
    // One line of half-transparent grey ramps: stored premultiplied, the
    // straight colour is twice the stored one, and a straight output holds it.
    const OfxRectI bounds{0, 0, 4, 1};
    auto source = floatImage(bounds);
    const float stored[] = {0.25f, 0.1f, 0.2f, 0.05f};
    for (int x = 0; x < 4; ++x) source->setPixel(x, 0, {stored[x], stored[x], stored[x], 0.5f});
    setPremultiplication("Source", kOfxImagePreMultiplied);
    setPremultiplication("Output", kOfxImageUnPreMultiplied);
    // The minimum is set to 0 so that the darkest pixel takes part in the sort as well.
    setControls(*instance, {.direction = 0, .minimum = 0.0});
    const auto output = untouchedOutput(bounds);
    ASSERT_EQ(render(source, output, bounds), kOfxStatOK);
    const float straightAscending[] = {0.1f, 0.2f, 0.4f, 0.5f};
    for (int x = 0; x < 4; ++x) {
        const Rgba p = output->pixel(x, 0);
        // Colours pass through a division that may round, so they are compared within a few units
        // in the last place; alpha must match exactly.
        EXPECT_FLOAT_EQ(p[0], straightAscending[x]) << x;
        EXPECT_FLOAT_EQ(p[1], straightAscending[x]) << x;
        EXPECT_EQ(p[3], 0.5f) << "every position keeps its own alpha";
    }
}

// Renders one picture in every pairing of four source and four output layouts, 16 for each
// orientation, and compares each with a render between tight bottom-up images.
TEST_F(PixelSortRender, RowStrideAndOrderDoNotChangeTheFrame) {
    struct Layout {
        const char* what;
        int padding;
        RowOrder order;
    };
    // Odd paddings put rows, and so floats, at addresses that are not multiples of 4.
    const Layout layouts[] = {
        {"padded by 3 bytes", 3, RowOrder::BottomUp},
        {"padded by 20 bytes", 20, RowOrder::BottomUp},
        {"top-down, tight", 0, RowOrder::TopDown},
        {"top-down, padded by 5 bytes", 5, RowOrder::TopDown},
    };
    const auto tightSource = noiseSource();
    for (const int orientation : {0, 1}) {
        setControls(*instance, {.orientation = orientation});
        const auto reference = untouchedOutput();
        ASSERT_EQ(render(tightSource, reference, kBounds), kOfxStatOK);
        for (const Layout& in : layouts) {
            for (const Layout& out : layouts) {
                const std::string what =
                    std::string("source ") + in.what + ", output " + out.what + (orientation ? ", columns" : ", rows");
                // Only the layout in memory changes; every pixel keeps its coordinates and value,
                // so one reference serves all pairings.
                const auto source = copyLaidOut(*tightSource, in.padding, in.order);
                const auto output = untouchedOutput(kBounds, out.padding, out.order);
                ASSERT_EQ(render(source, output, kBounds), kOfxStatOK) << what;
                EXPECT_EQ(firstDifference(*output, *reference, kBounds), "") << what;
                // The pixel comparison cannot see a write outside the pixels, such as one from a
                // stride taken wrongly, so the guards of both images are checked as well.
                EXPECT_TRUE(output->guardsIntact()) << what;
                EXPECT_TRUE(source->guardsIntact()) << what;
                EXPECT_EQ(pixelBytes(*source), pixelBytes(*tightSource)) << what << ": the source was written";
            }
        }
    }
}

// A named rectangle. It is the render window in one test below, and in another both the window and
// the bounds of the output.
struct WindowCase {
    const char* what;
    OfxRectI window;
};

// Checks a render over `window` against the full render: the same pixels
// inside the window (clipped to the output), untouched ones outside.
void expectOnlyTheWindowWritten(const ImageBuffer& output, const ImageBuffer& full, OfxRectI window,
                                const std::string& what) {
    // Loops over the output's bounds and not the window's, which clips the window without extra
    // code and keeps the infinite one from being walked.
    const OfxRectI b = output.bounds();
    for (int y = b.y1; y < b.y2; ++y) {
        for (int x = b.x1; x < b.x2; ++x) {
            // Uses comparisons only. Taking the width of the infinite window would overflow an
            // int, and a window with x2 below x1 simply contains no pixel.
            const bool inWindow = x >= window.x1 && x < window.x2 && y >= window.y1 && y < window.y2;
            const Rgba want = inWindow ? full.pixel(x, y) : kUntouched;
            // A failed assertion leaves only this helper, so the calling test still goes on to its
            // next window.
            ASSERT_TRUE(sameBits(output.pixel(x, y), want)) << what << " at (" << x << ", " << y << ")";
        }
    }
    EXPECT_TRUE(output.guardsIntact()) << what;
}

// Renders many windows of one picture. The infinite rectangle is 4294967295 wide, more than an int
// holds, so these cases would catch a width computed before the window is clipped. Empty and
// reversed windows must succeed and write nothing.
TEST_F(PixelSortRender, WindowChangesOnlyItsPixelsAsTheFullRenderDoes) {
    // Nothing is wrong with the images: what lies in the window is rendered,
    // whether the window is inside the output or reaches out of it.
    const WindowCase cases[] = {
        {"interior", {0, 4, 6, 9}},
        {"one pixel", {2, 5, 3, 6}},
        {"one row", {-3, 7, 10, 8}},
        {"one column", {4, 2, 5, 11}},
        {"lower left corner", {-3, 2, 1, 4}},
        {"upper right corner", {8, 9, 10, 11}},
        {"empty", {2, 5, 2, 9}},
        {"over the left and lower edges", {-10, -5, 2, 6}},
        {"over the right and upper edges", {6, 8, 40, 30}},
        {"around the whole image", {-100, -100, 100, 100}},
        {"wholly to the left", {-20, 2, -3, 11}},
        {"wholly above", {-3, 11, 10, 20}},
        {"x2 below x1", {6, 4, 1, 9}},
        {"y2 below y1", {0, 9, 6, 4}},
        {"the infinite rectangle", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
        {"infinite to the right and up", {2, 5, INT_MAX, INT_MAX}},
        {"infinite to the left and down", {INT_MIN, INT_MIN, 2, 5}},
    };
    const auto source = noiseSource();
    for (const int orientation : {0, 1}) {
        setControls(*instance, {.orientation = orientation});
        // The reference covers whole lines, because a window must not change how a line is sorted.
        // The interior window takes x from 0 to 5 out of rows that run from -3 to 9; sorting those
        // six pixels alone could give a different result.
        const auto full = untouchedOutput();
        ASSERT_EQ(render(source, full, kBounds), kOfxStatOK);
        for (const WindowCase& c : cases) {
            const std::string what = std::string(c.what) + (orientation ? ", columns" : ", rows");
            const auto output = untouchedOutput();
            ASSERT_EQ(render(source, output, c.window), kOfxStatOK) << what;
            // For the window {-10, -5, 2, 6} this expects rendered pixels at x from -3 to 1 and y
            // from 2 to 5, 20 in all, and untouched ones elsewhere.
            expectOnlyTheWindowWritten(*output, *full, c.window, what);
        }
    }
}

// Gives the output bounds that differ from the source's. The first is 19 x 14, 266 pixels, of
// which the source covers 117, leaving 149 to become zero. The third starts at x = 10, the
// source's exclusive right edge, so the two share no pixel.
TEST_F(PixelSortRender, OutputBeyondTheSourceGetsTransparentBlack) {
    const WindowCase outputs[] = {
        {"around the source", {-6, 0, 13, 14}},
        {"overlapping the source's corner", {5, 7, 16, 15}},
        {"beside the source", {10, 2, 14, 11}},
    };
    const auto source = noiseSource();
    for (const int orientation : {0, 1}) {
        const Controls controls{.orientation = orientation};
        setControls(*instance, controls);
        for (const WindowCase& c : outputs) {
            const std::string what = std::string(c.what) + (orientation ? ", columns" : ", rows");
            const auto output = untouchedOutput(c.window);
            ASSERT_EQ(render(source, output, c.window), kOfxStatOK) << what;
            const auto expected = expectedFrame(*source, *output, controls, c.window);
            EXPECT_EQ(firstDifference(*output, *expected, c.window), "") << what;
            for (int y = c.window.y1; y < c.window.y2; ++y) {
                for (int x = c.window.x1; x < c.window.x2; ++x) {
                    const bool inSource = x >= kBounds.x1 && x < kBounds.x2 && y >= kBounds.y1 && y < kBounds.y2;
                    // Checked apart from the expected frame, which comes from the sorter: the
                    // zeros must hold even if both sides were wrong in the same way.
                    if (!inSource) {
                        ASSERT_TRUE(sameBits(output->pixel(x, y), Rgba{0, 0, 0, 0})) << what;
                    }
                }
            }
        }
    }
}

TEST_F(PixelSortRender, ZeroSizeImagesRenderNothingAndSucceed) {
    const auto source = noiseSource();
    // The empty rectangle sits within the source's bounds, so it is the missing size and not the
    // position that leaves nothing to render.
    const OfxRectI noPixels{4, 6, 4, 6};
    {
        const auto output = untouchedOutput(noPixels);
        EXPECT_EQ(render(source, output, kBounds), kOfxStatOK);
        EXPECT_TRUE(output->guardsIntact());
    }
    {
        // No source pixels at all: the whole window becomes transparent black.
        const auto output = untouchedOutput();
        EXPECT_EQ(render(floatImage(noPixels), output, kBounds), kOfxStatOK);
        const auto expected = expectedFrame(*floatImage(noPixels), *output, Controls{}, kBounds);
        EXPECT_EQ(firstDifference(*output, *expected, kBounds), "");
        // Pins the zeros down directly for one pixel, without relying on the sorter's frame.
        EXPECT_TRUE(sameBits(output->pixel(0, 4), Rgba{0, 0, 0, 0}));
    }
}

// With amount or progress at or below 0 the output must be a plain copy of the source. NaN,
// negative zero, infinities and a denormal are put into row 3 because a blend by zero could still
// alter them: 0 times infinity, for one, is NaN.
TEST_F(PixelSortRender, NothingToSortGivesTheSourceBitForBit) {
    // Values that arithmetic would not carry through unchanged.
    auto source = noiseSource();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    source->setPixel(0, 3, {nan, 0.5f, 0.5f, 1.0f});
    source->setPixel(1, 3, {-0.0f, inf, -inf, 0.5f});
    source->setPixel(2, 3, {tiny, 2.0f, -1.0f, 0.0f});
    source->setPixel(3, 3, {0.3f, 0.3f, 0.3f, nan});
    const ControlsCase cases[] = {
        {"amount 0", {.amount = 0.0}},
        {"progress 0", {.progress = 0.0}},
        {"amount below 0", {.amount = -0.5}},
        {"progress below 0, columns", {.orientation = 1, .progress = -0.2}},
        {"amount 0, mono and inverted", {.amount = 0.0, .mono = true, .invert = true}},
    };
    for (const ControlsCase& c : cases) {
        setControls(*instance, c.controls);
        const auto output = untouchedOutput();
        ASSERT_EQ(render(source, output, kBounds), kOfxStatOK) << c.what;
        // Compares bytes, since NaN is unequal even to itself and -0.0 equals 0.0.
        EXPECT_EQ(pixelBytes(*output), pixelBytes(*source)) << c.what;
    }
}

// Compares two instances rendered through the bundle: one where the preset is picked as a user
// would, one where the same values are written control by control.
TEST_F(PixelSortRender, PresetPickedByTheUserRendersLikeItsValuesSetByHand) {
    struct PresetCase {
        int index;
        const char* entry;
        Controls controls;
    };
    // The values follow the order of the fields in Controls: orientation, direction, key, minimum,
    // maximum, progress, amount, mono, invert. Rows that stop after the fifth leave the last four
    // at their defaults; the last two rows spell out progress and amount only to reach mono and
    // invert.
    const PresetCase presets[] = {
        {1, "Arrasto horizontal", {0, 1, 0, 0.15, 1.0}},
        {2, "Queda vertical", {1, 0, 0, 0.2, 1.0}},
        {3, "Sombras rasgadas", {0, 1, 0, 0.0, 0.48}},
        {4, "Rastro de luz", {0, 0, 0, 0.58, 1.0}},
        {5, "Cores líquidas", {0, 1, 2, 0.0, 1.0}},
        {6, "Cromático vertical", {1, 1, 1, 0.08, 1.0}},
        {7, "Noir digital", {0, 1, 0, 0.1, 1.0, 1.0, 1.0, true, false}},
        {8, "Negativo quebrado", {0, 0, 0, 0.2, 1.0, 1.0, 1.0, false, true}},
    };
    auto byHand = plugin->createInstance();
    ASSERT_EQ(byHand->creationStatus(), kOfxStatOK);
    const auto source = noiseSource();
    for (const PresetCase& p : presets) {
        // Start away from every preset, so that picking one has to set it all.
        setControls(*instance, {.orientation = 1,
                                .direction = 0,
                                .key = 1,
                                .minimum = 0.9,
                                .maximum = 0.95,
                                .progress = 0.3,
                                .amount = 0.2,
                                .mono = true,
                                .invert = true});
        // Made as a user's edit, unlike the setControls calls, which write without notifying the
        // plug-in.
        ASSERT_EQ(instance->userEdit(kPresetControlName, p.index), kOfxStatOK) << p.entry;
        // The choice must still stand after the plug-in has handled the edit.
        EXPECT_EQ(instance->intValue(kPresetControlName), p.index) << p.entry;
        const auto picked = untouchedOutput();
        ASSERT_EQ(render(source, picked, kBounds), kOfxStatOK) << p.entry;

        setControls(*byHand, p.controls);
        const auto set = untouchedOutput();
        ASSERT_EQ(byHand->render({.window = kBounds, .images = {{"Source", source}, {"Output", set}}}), kOfxStatOK);
        EXPECT_EQ(firstDifference(*picked, *set, kBounds), "") << p.entry;
    }
    byHand.reset();
}

}  // namespace
}  // namespace lumeq::test
