// Scribble rendered through its bundle: the frame equals the one this
// process's own engine gives for the kernel values written out in each case,
// so every control reaches the kernels converted as it should.
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/render/scribble_fixture.hpp"

namespace lumeq::test {
namespace {

// One render through the bundle, given by its controls and time, together with the kernel values
// that must reproduce it. The expected values are written apart from the controls, so a wrong
// conversion in the bundle cannot slip into the reference as well.
struct ValuesCase {
    const char* what;
    ScribbleControls controls;
    double time;
    KernelValues expected;
    // Below about 130 pixels on the short side every line is as thin as a line gets.
    OfxRectI bounds = ScribbleRender::kBounds;
};

// The index is a position in KernelValues::values, not a control's place in ScribbleControls.
// Index 6 takes the motion phase, already multiplied by the time, and index 8 is the
// premultiplication flag, which no control sets; the value table therefore goes from 7 for the
// seed to 9 for line red.
KernelValues defaultsWith(int index, float value) {
    KernelValues v = kDefaultValues;
    v.values[std::size_t(index)] = value;
    return v;
}

// The divisor is kept apart from the fifteen floats, so it needs a helper of its own. The defaults
// carry 4; menu entry 1 is expected to give 2 and entry 2 to give 1.
KernelValues defaultsDividedBy(std::int32_t divisor) {
    KernelValues v = kDefaultValues;
    v.qualityDivisor = divisor;
    return v;
}

// Each case moves one control (or the time) away from the defaults, so a
// control read into the wrong place, or not read, shows as another frame.
const ValuesCase kValuesCases[] = {
    {"defaults", {}, 0.0, kDefaultValues},
    {"density", {.density = 0.3}, 0.0, defaultsWith(0, 0.3f)},
    {"length", {.length = 0.9}, 0.0, defaultsWith(1, 0.9f)},
    {"thickness", {.thickness = 1.0}, 0.0, defaultsWith(2, 1.0f), {-5, 3, 155, 163}},
    {"curve", {.curve = 0.85}, 0.0, defaultsWith(3, 0.85f)},
    {"amount", {.amount = 0.6}, 0.0, defaultsWith(4, 0.6f)},
    {"style 0", {.style = 0}, 0.0, defaultsWith(5, 0.0f)},
    {"style 2", {.style = 2}, 0.0, defaultsWith(5, 2.0f)},
    {"motion 1 at time 40", {.motion = 1.0}, 40.0, defaultsWith(6, 1.0f)},
    {"motion 1 at time 20", {.motion = 1.0}, 20.0, defaultsWith(6, 0.5f)},
    // (0.3f * 7) * 0.025f; the product in double, or 7 * 0.025f first, would round otherwise.
    {"motion 0.3 at time 7", {.motion = 0.3}, 7.0, defaultsWith(6, 0x1.ae147ep-5f)},
    {"seed", {.seed = 0.8}, 0.0, defaultsWith(7, 0.8f)},
    {"line red", {.lineRed = 0.2}, 0.0, defaultsWith(9, 0.2f)},
    {"line green", {.lineGreen = 0.3}, 0.0, defaultsWith(10, 0.3f)},
    {"line blue", {.lineBlue = 0.4}, 0.0, defaultsWith(11, 0.4f)},
    {"paper red", {.paperRed = 0.7}, 0.0, defaultsWith(12, 0.7f)},
    {"paper green", {.paperGreen = 0.6}, 0.0, defaultsWith(13, 0.6f)},
    {"paper blue", {.paperBlue = 0.5}, 0.0, defaultsWith(14, 0.5f)},
    {"resolution Original", {.resolution = 2}, 0.0, defaultsDividedBy(1)},
    {"resolution Equilibrado", {.resolution = 1}, 0.0, defaultsDividedBy(2)},
};

// Two comparisons make up each case. The bundle's output must equal the reference for the expected
// values, and that reference must differ from the default one; without the second, a control with
// no visible effect on this picture would pass even if the bundle ignored it.
TEST_F(ScribbleRender, EachControlReachesTheKernelsAsItsValue) {
    for (const ValuesCase& c : kValuesCases) {
        const auto source = pictureSource(c.bounds);
        // The struct carries all fifteen controls, so those a case does not name go back to their
        // defaults instead of keeping what the previous case set on the same instance.
        setControls(*instance, c.controls);
        const auto output = untouchedOutput(c.bounds);
        ASSERT_EQ(renderAt(c.time, source, output, c.bounds), kOfxStatOK) << c.what;
        const auto expected = engineFrame(*source, *untouchedOutput(c.bounds), c.expected, c.bounds);
        EXPECT_EQ(firstDifference(*output, *expected, c.bounds), "") << c.what;
        // The "defaults" case is left out because its reference is the default frame itself and
        // could not differ from it.
        if (std::string(c.what) != "defaults") {
            const auto defaults = engineFrame(*source, *untouchedOutput(c.bounds), kDefaultValues, c.bounds);
            EXPECT_NE(firstDifference(*expected, *defaults, c.bounds), "") << c.what << ": the case shows nothing";
        }
    }
}

// The phase is the product of motion, time and 0.025, so 0.5 at time 80 gives 0.5 * 80 * 0.025 =
// 1, the same as motion 1 at time 40. A bundle that passed the time on by itself, or used it in
// some other way, would give different frames for these pairs.
TEST_F(ScribbleRender, MotionDependsOnTheProductOfMotionAndTimeOnly) {
    struct Case {
        const char* what;
        double motion, time;
    };
    // Every pair gives the phase 1.0 in single precision.
    const Case same[] = {{"1 at 40", 1.0, 40.0}, {"0.5 at 80", 0.5, 80.0}, {"0.8 at 50", 0.8, 50.0}};
    const auto source = pictureSource();
    // One reference serves all three pairs, which ties them to the phase 1 as well as to each
    // other.
    const auto expected = engineFrame(*source, *untouchedOutput(), defaultsWith(6, 1.0f), kBounds);
    for (const Case& c : same) {
        setControls(*instance, {.motion = c.motion});
        const auto output = untouchedOutput();
        ASSERT_EQ(renderAt(c.time, source, output, kBounds), kOfxStatOK) << c.what;
        EXPECT_EQ(firstDifference(*output, *expected, kBounds), "") << c.what;
    }
    // Without motion the frame is the same at every time.
    setControls(*instance, {});
    const auto still = engineFrame(*source, *untouchedOutput(), kDefaultValues, kBounds);
    // With motion 0 the product is zero at any finite time, so a negative time and a very large
    // one must give the still frame too.
    for (const double time : {0.0, 1.0, 40.0, -12.5, 1e6}) {
        const auto output = untouchedOutput();
        ASSERT_EQ(renderAt(time, source, output, kBounds), kOfxStatOK) << time;
        EXPECT_EQ(firstDifference(*output, *still, kBounds), "") << "time " << time;
    }
}

TEST_F(ScribbleRender, ResolutionEntriesOutsideTheMenuTraceAtAQuarter) {
    // A host that does not hold the menu to its entries.
    const auto source = pictureSource();
    // kDefaultValues has the divisor 4, so the default frame doubles as the reference for tracing
    // at a quarter.
    const auto expected = engineFrame(*source, *untouchedOutput(), kDefaultValues, kBounds);
    // 3 and -1 lie directly beside the valid entries 0 to 2, where an off-by-one check would show;
    // 1000 is far outside them. The render has to succeed with each, not fail as it does for a
    // density out of range.
    for (const int entry : {3, -1, 1000}) {
        setControls(*instance, {.resolution = entry});
        const auto output = untouchedOutput();
        ASSERT_EQ(render(source, output, kBounds), kOfxStatOK) << entry;
        EXPECT_EQ(firstDifference(*output, *expected, kBounds), "") << "resolution " << entry;
    }
}

// Only a source marked as unpremultiplied turns the flag at index 8 to 0. A premultiplied or
// opaque source, or one without the property, leaves it at 1, and the output clip's property has
// no say. The last two cases set the clips apart to show that.
TEST_F(ScribbleRender, PremultiplicationComesFromTheSourceClipOnly) {
    struct Case {
        const char* what;
        std::optional<std::string> source, output;
        float premult;
    };
    const Case cases[] = {
        {"premultiplied", kOfxImagePreMultiplied, kOfxImagePreMultiplied, 1.0f},
        {"no property", std::nullopt, kOfxImagePreMultiplied, 1.0f},
        {"opaque", kOfxImageOpaque, kOfxImagePreMultiplied, 1.0f},
        {"unpremultiplied", kOfxImageUnPreMultiplied, kOfxImagePreMultiplied, 0.0f},
        {"premultiplied source, straight output", kOfxImagePreMultiplied, kOfxImageUnPreMultiplied, 1.0f},
        {"straight source, no property on the output", kOfxImageUnPreMultiplied, std::nullopt, 0.0f},
    };
    const auto source = pictureSource();
    // Style 2 draws over the picture, where the division by alpha shows most.
    for (const int style : {1, 2}) {
        setControls(*instance, {.style = style});
        const auto premultiplied = engineFrame(*source, *untouchedOutput(), defaultsWith(5, float(style)), kBounds);
        KernelValues straightValues = defaultsWith(5, float(style));
        // The two references differ in this flag alone, with the style and the pixels kept equal.
        straightValues.values[8] = 0.0f;
        const auto straight = engineFrame(*source, *untouchedOutput(), straightValues, kBounds);
        // If both references were equal, every case below would pass whichever flag the bundle
        // sent, so the test stops here instead.
        ASSERT_NE(firstDifference(*premultiplied, *straight, kBounds), "") << "the picture does not show it";
        for (const Case& c : cases) {
            // Both clips are set in every case, since a property set for one case would otherwise
            // still be there for the next. A nullopt stands for the clip having no such property.
            setPremultiplication("Source", c.source);
            setPremultiplication("Output", c.output);
            const auto output = untouchedOutput();
            ASSERT_EQ(render(source, output, kBounds), kOfxStatOK) << c.what;
            const auto& expected = c.premult == 1.0f ? premultiplied : straight;
            EXPECT_EQ(firstDifference(*output, *expected, kBounds), "") << c.what << ", style " << style;
        }
    }
    // Asking for the property a clip lacks is refused by the host; nothing else is.
    for (const host::SuiteError& e : host.errors()) {
        EXPECT_EQ(e.function, "propGetString") << host.errorReport();
        EXPECT_NE(e.detail.find(kOfxImageEffectPropPreMultiplication), std::string::npos) << host.errorReport();
    }
    // The refusals checked above are expected here, so they are taken off the host's record once
    // they have been looked at.
    host.clearErrors();
}

TEST_F(ScribbleRender, ControlsAndImagesAreTakenAtTheRenderTime) {
    const char* const read[] = {scribble::kParamResolution, scribble::kParamDensity,    scribble::kParamLength,
                                scribble::kParamThickness,  scribble::kParamCurve,      scribble::kParamAmount,
                                scribble::kParamStyle,      scribble::kParamMotion,     scribble::kParamSeed,
                                scribble::kParamLineRed,    scribble::kParamLineGreen,  scribble::kParamLineBlue,
                                scribble::kParamPaperRed,   scribble::kParamPaperGreen, scribble::kParamPaperBlue};
    // A time other than 0 is needed: a control or image asked for at time 0 instead of the
    // render's own time would go unnoticed in a render at 0.
    ASSERT_EQ(renderAt(7.5, pictureSource(), untouchedOutput(), kBounds), kOfxStatOK);
    for (const char* name : read) {
        // The count is checked along with the time so that a control the render never reads is
        // reported as such. Reading one more than once is allowed.
        EXPECT_GE(instance->param(name).readCount(), 1u) << name;
        EXPECT_EQ(instance->param(name).lastTimeAsked(), 7.5) << name;
    }
    // The chosen preset counts (where the host never applied it), as it stands: it does not animate.
    EXPECT_EQ(instance->param(kPresetControlName).lastTimeAsked(), 0.0);
    EXPECT_EQ(instance->clip("Source").lastFetchTime(), 7.5);
    EXPECT_EQ(instance->clip("Output").lastFetchTime(), 7.5);
}

// Layout concerns only where rows lie in memory, so one reference from tightly packed images
// serves all combinations. The four source layouts are each paired with the first and last output
// layouts, eight renders in all, which covers source and output running in opposite row orders.
TEST_F(ScribbleRender, RowStrideAndOrderDoNotChangeTheFrame) {
    struct Layout {
        const char* what;
        int padding;
        RowOrder order;
    };
    // A row of 64 RGBA float pixels takes 1024 bytes. Padding of 20 makes the stride 1044, no
    // longer a multiple of a pixel's 16 bytes, and padding of 5 makes it 1029, not even a multiple
    // of a float's 4, so code that counts the stride in pixels or floats goes wrong.
    const Layout layouts[] = {
        {"tight", 0, RowOrder::BottomUp},
        {"padded by 20 bytes", 20, RowOrder::BottomUp},
        {"top-down, tight", 0, RowOrder::TopDown},
        {"top-down, padded by 5 bytes", 5, RowOrder::TopDown},
    };
    const auto tightSource = pictureSource();
    const auto expected = engineFrame(*tightSource, *untouchedOutput(), kDefaultValues, kBounds);
    for (const Layout& in : layouts) {
        for (const Layout& out : {layouts[0], layouts[3]}) {
            const std::string what = std::string("source ") + in.what + ", output " + out.what;
            // The same pixels laid out anew, so any difference in the frame comes from the layout
            // and not from the picture.
            const auto source = copyLaidOut(*tightSource, in.padding, in.order);
            const auto output = untouchedOutput(kBounds, out.padding, out.order);
            ASSERT_EQ(render(source, output, kBounds), kOfxStatOK) << what;
            EXPECT_EQ(firstDifference(*output, *expected, kBounds), "") << what;
            EXPECT_TRUE(output->guardsIntact()) << what;
            EXPECT_EQ(pixelBytes(*source), pixelBytes(*tightSource)) << what << ": the source was written";
        }
    }
}

// Each output pixel falls under one of three rules: outside the window it keeps its old value,
// inside the window but off the source it becomes transparent black, and inside both it equals the
// frame rendered over the whole source. The last rule means that a pixel's result depends neither
// on the output's bounds nor on the window, so a host may render in pieces.
TEST_F(ScribbleRender, OutputAndWindowApartFromTheSource) {
    struct Case {
        const char* what;
        OfxRectI output;
        OfxRectI window;
    };
    // Rectangles exclude their upper edges. For the output over the source's corner, x = 58 still
    // takes the full frame's pixel and x = 59 is already transparent black. A window reaching past
    // the output is cut to it, and the empty one, with x1 and x2 both 12, succeeds and writes
    // nothing.
    const Case cases[] = {
        {"output around the source", {-12, -4, 70, 60}, {-12, -4, 70, 60}},
        {"output over the source's corner", {40, 30, 80, 70}, {40, 30, 80, 70}},
        {"output inside the source", {0, 10, 30, 40}, {0, 10, 30, 40}},
        {"output beside the source", {59, 3, 75, 51}, {59, 3, 75, 51}},
        {"window inside the output", {-12, -4, 70, 60}, {10, 20, 30, 25}},
        {"window beyond the output", {0, 10, 30, 40}, {-100, -100, 100, 100}},
        {"empty window", {0, 10, 30, 40}, {12, 15, 12, 30}},
    };
    const auto source = pictureSource();
    const auto full = engineFrame(*source, *untouchedOutput(), kDefaultValues, kBounds);
    for (const Case& c : cases) {
        const auto output = untouchedOutput(c.output);
        ASSERT_EQ(render(source, output, c.window), kOfxStatOK) << c.what;
        for (int y = c.output.y1; y < c.output.y2; ++y) {
            for (int x = c.output.x1; x < c.output.x2; ++x) {
                const bool inWindow = x >= c.window.x1 && x < c.window.x2 && y >= c.window.y1 && y < c.window.y2;
                const bool inSource = x >= kBounds.x1 && x < kBounds.x2 && y >= kBounds.y1 && y < kBounds.y2;
                // The order of the tests matters: the window is asked first, and the full frame is
                // read only within kBounds, the area it covers.
                const Rgba want = !inWindow ? kUntouched : inSource ? full->pixel(x, y) : Rgba{0, 0, 0, 0};
                ASSERT_TRUE(sameBits(output->pixel(x, y), want)) << c.what << " at (" << x << ", " << y << ")";
            }
        }
        EXPECT_TRUE(output->guardsIntact()) << c.what;
    }
}

// The scale is taken per axis and accepted from 1/1024 to 8, both ends included. Zero on an axis
// counts as 1, so (0.5, 0) gives (0.5, 1), while negative, non-finite and out-of-range scales fail
// the render and leave the output alone.
TEST_F(ScribbleRender, TheHostsRenderScaleReachesTheKernelsOrRefusesTheFrame) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double x, y;
        std::optional<scribble::RenderScale> expected;  // none: refused
    };
    const Case cases[] = {
        {"half", 0.5, 0.5, scribble::RenderScale{0.5f, 0.5f}},
        {"a quarter across, half down", 0.25, 0.5, scribble::RenderScale{0.25f, 0.5f}},
        // A double that is not a float rounds to the nearest.
        {"a third", 1.0 / 3.0, 1.0 / 3.0, scribble::RenderScale{1.0f / 3.0f, 1.0f / 3.0f}},
        {"the smallest", 1.0 / 1024.0, 1.0 / 1024.0, scribble::RenderScale{1.0f / 1024.0f, 1.0f / 1024.0f}},
        {"the largest", 8.0, 8.0, scribble::RenderScale{8.0f, 8.0f}},
        // 0 is what a host that gives no scale leaves: the full frame.
        {"none given", 0.0, 0.0, scribble::RenderScale{}},
        {"none given down", 0.5, 0.0, scribble::RenderScale{0.5f, 1.0f}},
        {"negative", -0.5, -0.5, std::nullopt},
        {"not a number", kNaN, 1.0, std::nullopt},
        {"infinite", 1.0, std::numeric_limits<double>::infinity(), std::nullopt},
        {"below the smallest", 1.0 / 2048.0, 1.0 / 2048.0, std::nullopt},
        {"above the largest", 100.0, 100.0, std::nullopt},
    };
    const auto source = pictureSource();
    const auto fullFrame = engineFrame(*source, *untouchedOutput(), kDefaultValues, kBounds);
    for (const Case& c : cases) {
        setControls(*instance, {});
        const auto output = untouchedOutput();
        const OfxStatus status = render(
            {.window = kBounds, .scaleX = c.x, .scaleY = c.y, .images = {{"Source", source}, {"Output", output}}});
        if (!c.expected) {
            EXPECT_EQ(status, kOfxStatFailed) << c.what;
            EXPECT_EQ(firstDifference(*output, *untouchedOutput(), kBounds), "") << c.what << ": output written";
            // A refused scale has no reference frame to compare with, and reading c.expected below
            // would be invalid.
            continue;
        }
        ASSERT_EQ(status, kOfxStatOK) << c.what;
        KernelValues values = kDefaultValues;
        values.renderScale = *c.expected;
        const auto expected = engineFrame(*source, *untouchedOutput(), values, kBounds);
        EXPECT_EQ(firstDifference(*output, *expected, kBounds), "") << c.what;
        const bool unscaled = c.expected->x == 1.0f && c.expected->y == 1.0f;
        // This checks the case itself: a scale other than 1 on either axis must change the
        // reference, or a bundle that dropped the scale would pass. Only the case with no scale
        // given may equal the full frame.
        EXPECT_EQ(firstDifference(*expected, *fullFrame, kBounds) == "", unscaled) << c.what;
    }
}

// A host may act on the identity answer and skip the render, or render regardless, and both ways
// must show the same picture. A negative amount counts as zero here, unlike a density below its
// range, which fails the render.
TEST_F(ScribbleRender, AmountZeroIsAnIdentityAndARenderAnywayGivesTheSource) {
    const auto source = pictureSource();
    for (const double amount : {0.0, -0.25}) {
        // Style 2 is set as well, so the identity is shown to rest on the amount and not on the
        // default style.
        setControls(*instance, {.amount = amount, .style = 2});
        const host::IdentityResult identity = instance->isIdentity(3.0, kBounds);
        EXPECT_EQ(identity.status, kOfxStatOK) << amount;
        EXPECT_EQ(identity.clip, "Source") << amount;
        EXPECT_EQ(identity.time, 3.0) << amount;

        // The window lies inside both the source and the larger output, so the copy must stop at
        // the window's edges: a pixel such as (30, 10) keeps its untouched value although the
        // source has one there.
        const OfxRectI window{0, 10, 30, 40};
        const auto output = untouchedOutput({-12, -4, 70, 60});
        ASSERT_EQ(renderAt(3.0, source, output, window), kOfxStatOK) << amount;
        for (int y = -4; y < 60; ++y) {
            for (int x = -12; x < 70; ++x) {
                const bool inWindow = x >= window.x1 && x < window.x2 && y >= window.y1 && y < window.y2;
                ASSERT_TRUE(sameBits(output->pixel(x, y), inWindow ? source->pixel(x, y) : kUntouched))
                    << "amount " << amount << " at (" << x << ", " << y << ")";
            }
        }
    }
    setControls(*instance, {.amount = 0.01});
    // kOfxStatReplyDefault tells the host that the effect is no identity and has to be rendered,
    // already at an amount of 0.01.
    EXPECT_EQ(instance->isIdentity(3.0, kBounds).status, kOfxStatReplyDefault);
}

// One instance gets the preset through a user's edit, the other gets the same values written
// directly, and their frames must agree. A preset covers eleven controls; resolution, amount,
// motion and seed are not among them and must come through a pick unchanged.
TEST_F(ScribbleRender, PresetPickedByTheUserRendersLikeItsValuesSetByHand) {
    struct PresetCase {
        int index;
        const char* entry;
        ScribbleControls controls;
    };
    // Controls missing from an entry are expected at the new instance's values, not left where
    // they were. Preset 2 names none, so picking it must bring all eleven back to their defaults.
    const PresetCase presets[] = {
        {1,
         "Caneta",
         {.thickness = 0.3,
          .style = 0,
          .lineRed = 0,
          .lineGreen = 0,
          .lineBlue = 0,
          .paperRed = 1,
          .paperGreen = 1,
          .paperBlue = 1}},
        {2, "Linhas claras", {}},
        {3,
         "Rabisco denso",
         {.density = 0.85,
          .length = 0.8,
          .thickness = 0.3,
          .curve = 0.85,
          .style = 0,
          .lineRed = 0,
          .lineGreen = 0,
          .lineBlue = 0,
          .paperRed = 1,
          .paperGreen = 1,
          .paperBlue = 1}},
        {4, "Sobre o vídeo", {.thickness = 0.3, .style = 2, .paperRed = 1, .paperGreen = 1, .paperBlue = 1}},
    };
    // Away from every preset, including the controls no preset sets.
    const ScribbleControls away{.resolution = 1,
                                .density = 0.2,
                                .length = 0.3,
                                .thickness = 0.7,
                                .curve = 0.1,
                                .amount = 0.8,
                                .style = 1,
                                .motion = 0.5,
                                .seed = 0.9,
                                .lineRed = 0.5,
                                .lineGreen = 0.2,
                                .lineBlue = 0.7,
                                .paperRed = 0.3,
                                .paperGreen = 0.4,
                                .paperBlue = 0.6};
    // A separate instance receives the hand-set values, so its frames owe nothing to the edits
    // made on the other one.
    auto byHand = plugin->createInstance();
    ASSERT_EQ(byHand->creationStatus(), kOfxStatOK);
    const auto source = pictureSource();
    std::shared_ptr<ImageBuffer> previous;
    for (const PresetCase& p : presets) {
        // Starting from `away` before each pick makes a control that the preset failed to write
        // stand out; otherwise the previous preset's value might happen to be the right one.
        setControls(*instance, away);
        ASSERT_EQ(instance->userEdit(kPresetControlName, p.index), kOfxStatOK) << p.entry;
        EXPECT_EQ(instance->intValue(kPresetControlName), p.index) << p.entry;
        const auto picked = untouchedOutput();
        ASSERT_EQ(renderAt(2.0, source, picked, kBounds), kOfxStatOK) << p.entry;

        // The four controls outside the presets take their `away` values on this side too. At time
        // 2 the motion of 0.5 gives the phase 0.5 * 2 * 0.025 = 0.025, so a pick that reset the
        // motion would change the frame.
        ScribbleControls set = p.controls;
        set.resolution = away.resolution;
        set.amount = away.amount;
        set.motion = away.motion;
        set.seed = away.seed;
        setControls(*byHand, set);
        const auto byHandFrame = untouchedOutput();
        ASSERT_EQ(
            byHand->render({.time = 2.0, .window = kBounds, .images = {{"Source", source}, {"Output", byHandFrame}}}),
            kOfxStatOK);
        EXPECT_EQ(firstDifference(*picked, *byHandFrame, kBounds), "") << p.entry;
        // Each frame must also differ from the preceding preset's, so that two picks with the same
        // result do not pass for two working presets.
        if (previous) {
            EXPECT_NE(firstDifference(*picked, *previous, kBounds), "") << p.entry;
        }
        previous = picked;
    }
    byHand.reset();
}

// Which device draws goes to the host's log once per instance, whatever the
// number of renders: a log message, never an error.
TEST_F(ScribbleRender, EachInstanceLogsWhichDeviceDrawsOnce) {
    // Collects an instance's message texts in order and reports any message of another type, so
    // the counts below cover everything that was posted.
    const auto logged = [](const host::Instance& of) {
        std::vector<std::string> texts;
        for (const host::PostedMessage& message : of.messages()) {
            EXPECT_EQ(message.type, kOfxMessageLog) << message.text;
            texts.push_back(message.text);
        }
        return texts;
    };
    const auto source = pictureSource();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(renderAt(i, source, untouchedOutput(kBounds), kBounds), kOfxStatOK);
    const std::vector<std::string> first = logged(*instance);
    // The size is asserted before first[0] is read, because an empty list would make that access
    // invalid.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].starts_with("drawing on ")) << first[0];

    std::unique_ptr<host::Instance> second = plugin->createInstance();
    ASSERT_EQ(second->creationStatus(), kOfxStatOK);
    EXPECT_TRUE(logged(*second).empty()) << "before its first render";
    // renderAt draws with the fixture's `instance`, so the new one is swapped in for a single
    // render and swapped back afterwards. Should the assertion between the swaps end the test
    // early, both instances still have an owner.
    std::swap(instance, second);
    ASSERT_EQ(renderAt(0, source, untouchedOutput(kBounds), kBounds), kOfxStatOK);
    std::swap(instance, second);
    // Both instances draw on the same device in this process, so the texts must match exactly. The
    // first instance's count is checked again because the second one's render must not add to its
    // log.
    EXPECT_EQ(logged(*second), first);
    EXPECT_EQ(logged(*instance).size(), 1u);
}

}  // namespace
}  // namespace lumeq::test
