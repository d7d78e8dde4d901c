// Pixel Sort facing a host that asks it to stop, and the control for the
// lying host: images described smaller than they are. The faults both effects
// meet the same way are in faulty_host_test.cpp.
#include "tests/render/pixelsort_fixture.hpp"

namespace lumeq::test {
namespace {

TEST_F(PixelSortRender, AbortAtOnceFailsAndLeavesTheCopyOfTheSource) {
    const auto source = noiseSource();
    for (const int orientation : {0, 1}) {
        setControls(*instance, {.orientation = orientation});
        instance->setAbortCallback([] { return true; });
        const std::uint64_t asked = instance->abortQueries();
        const auto output = untouchedOutput();
        const OfxRectI window{-1, 3, 8, 10};
        EXPECT_EQ(render(source, output, window), kOfxStatFailed);
        EXPECT_GT(instance->abortQueries(), asked);
        // The copy comes before any line is sorted; outside the window, nothing.
        const auto copy = expectedFrame(*source, *output, {.amount = 0.0}, window);
        EXPECT_EQ(firstDifference(*output, *copy, kBounds), "");
    }
    instance->setAbortCallback(nullptr);
}

TEST_F(PixelSortRender, AbortPartWayLeavesEveryLineSortedOrCopied) {
    const auto source = noiseSource();
    for (const int orientation : {0, 1}) {
        setControls(*instance, {.orientation = orientation});
        instance->setAbortCallback(nullptr);
        const auto full = untouchedOutput();
        ASSERT_EQ(render(source, full, kBounds), kOfxStatOK);

        int queries = 0;
        instance->setAbortCallback([&queries] { return ++queries > 4; });
        const auto output = untouchedOutput();
        EXPECT_EQ(render(source, output, kBounds), kOfxStatFailed);
        int sorted = 0;
        const int lines = orientation ? kBounds.x2 - kBounds.x1 : kBounds.y2 - kBounds.y1;
        for (int n = 0; n < lines; ++n) {
            const OfxRectI line = orientation ? OfxRectI{kBounds.x1 + n, kBounds.y1, kBounds.x1 + n + 1, kBounds.y2}
                                              : OfxRectI{kBounds.x1, kBounds.y1 + n, kBounds.x2, kBounds.y1 + n + 1};
            if (firstDifference(*output, *full, line).empty()) {
                ++sorted;
            } else {
                EXPECT_EQ(firstDifference(*output, *source, line), "") << "line " << n << " is half written";
            }
        }
        // The lines sorted before the host said stop are there, no others were begun.
        EXPECT_GE(sorted, 1);
        EXPECT_LT(sorted, lines);
    }
    instance->setAbortCallback(nullptr);
}

class LyingHostPixelSort : public PixelSortRender {
protected:
    LyingHostPixelSort() : PixelSortRender(/*lyingHost=*/true) {}
};

TEST_F(LyingHostPixelSort, ImagesDescribedSmallerThanTheyAreStayAccepted) {
    // Control for the lies above: a stride wider than a row and bounds that
    // cover fewer pixels than the host holds are sound, and render.
    const auto source = noiseSource();
    lies().set("Output", {.bounds = OfxRectI{-3, 2, 10, 6}});
    const auto output = untouchedOutput();
    ASSERT_EQ(render(source, output, kBounds), kOfxStatOK);
    const auto full = untouchedOutput();
    lies().set("Output", {});
    ASSERT_EQ(render(source, full, kBounds), kOfxStatOK);
    EXPECT_EQ(firstDifference(*output, *full, {-3, 2, 10, 6}), "");
    EXPECT_TRUE(sameBits(output->pixel(0, 6), kUntouched));

    lies().set("Output", {.bounds = OfxRectI{4, 4, 4, 4}});
    const auto none = untouchedOutput();
    EXPECT_EQ(render(source, none, kBounds), kOfxStatOK) << "a zero-size output is sound";
    EXPECT_EQ(pixelBytes(*none), pixelBytes(*untouchedOutput()));
}

}  // namespace
}  // namespace lumeq::test
