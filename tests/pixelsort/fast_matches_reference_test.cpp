// The fast sorter must give exactly what the plain definition gives: same
// permutation, same output bits (written and unwritten) on random lines.
#include <gtest/gtest.h>

#include <vector>

#include "pixelsort/core/line_scheduler.hpp"
#include "pixelsort/core/line_scratch.hpp"
#include "pixelsort/core/scheduler_seams.hpp"
#include "pixelsort/core/line_sort.hpp"
#include "tests/pixelsort/random_lines.hpp"
#include "tests/pixelsort/reference_sort.hpp"
#include "tests/pixelsort/simd_widths.hpp"
#include "tests/support/sorter_image.hpp"

namespace lumeq::pixelsort {
namespace {

using test::ImageShape;
using test::RandomPixels;
using test::TestImage;

// Far larger than any image made here, so this window cuts nothing off.
constexpr OfxRectI kEverywhere{-1000000, -1000000, 1000000, 1000000};

// Draws one style for the whole image or a new one for each row. A single column needs the first
// form, since a new style per row would change it at every pixel.
void fill(TestImage& image, RandomPixels& random, bool newStylePerRow) {
    const ImageShape& shape = image.shape();
    random.newLine();
    for (int32_t r = 0; r < shape.height; ++r) {
        if (newStylePerRow) random.newLine();
        for (int32_t c = 0; c < shape.width; ++c) image.set(c, r, random.pixel());
    }
}

// Picks a band first and then a length within it, so short lines come up as often as long ones.
// Drawn evenly from 1 to 5000, lengths up to 8 would be only 8 in 5000.
int32_t randomLength(RandomPixels& random) {
    switch (random.integer(0, 3)) {
        case 0: return random.integer(1, 8);
        case 1: return random.integer(9, 64);
        case 2: return random.integer(65, 700);
        default: return random.integer(701, 5000);
    }
}

// Every test at every vector width: each width's keys and blends against the
// plain definition.
class FastSortMatchesReference : public test::AtEverySimdWidth {};

TEST_P(FastSortMatchesReference, SingleLines) {
    // A fixed seed, so the case number printed on failure leads to the same line on the next run.
    RandomPixels random(20260101);
    for (int i = 0; i < 3000; ++i) {
        const bool column = random.chance(0.5);
        const int32_t n = randomLength(random);
        ImageShape shape;
        shape.x1 = random.integer(-5, 5);
        shape.y1 = random.integer(-5, 5);
        // A line is an image one pixel wide or one pixel high, and the orientation set below has
        // to agree with it.
        shape.width = column ? 1 : n;
        shape.height = column ? n : 1;
        shape.topDown = random.chance(0.5);
        shape.premultiplied = random.chance(0.5);
        TestImage source(shape);
        fill(source, random, false);
        SortSettings s = random.settings();
        s.orientation = column ? 1 : 0;
        ImageShape outShape = shape;
        // Drawn separately from the source's, so conversion between premultiplied and straight
        // alpha is covered both ways.
        outShape.premultiplied = random.chance(0.5);
        // Both outputs start from the same value, so a pixel that only one sorter writes shows up
        // as a difference.
        TestImage fast(outShape, -3.0f);
        TestImage plain(outShape, -3.0f);
        LineScratch scratch(n);
        sortLine(source.view(), fast.view(), s, kEverywhere, 0, scratch);
        const std::vector<int32_t> order = reference::sortLine(source.view(), plain.view(), s, kEverywhere, 0);
        // The index of the first differing float, or -1 when the images agree; the failure message
        // reads pixels only for a real index.
        const int64_t at = fast.firstDifference(plain);
        ASSERT_EQ(at, -1) << "float " << at << " fast " << (at >= 0 ? fast.pixelFloat(at) : 0.0f) << " plain "
                          << (at >= 0 ? plain.pixelFloat(at) : 0.0f) << " case " << i << " n " << n << " key " << s.key
                          << " dir " << s.direction << " column " << column;
        // Equal pixels could hide a different order among identical ones, so the permutation is
        // compared as well. Pass-through settings are left out of this check but not of the pixel
        // comparison.
        if (!isPassThrough(s)) {
            ASSERT_TRUE(std::equal(order.begin(), order.end(), scratch.order.begin())) << "case " << i;
        }
    }
}

TEST_P(FastSortMatchesReference, WholeImagesThroughTheScheduler) {
    RandomPixels random(777);
    for (int i = 0; i < 40; ++i) {
        ImageShape shape;
        shape.x1 = random.integer(-20, 20);
        shape.y1 = random.integer(-20, 20);
        // Mostly large enough for several workers; columns also meet partial blocks.
        shape.width = random.integer(1, 5) == 1 ? random.integer(1, 40) : random.integer(200, 330);
        shape.height = random.integer(1, 5) == 1 ? random.integer(1, 40) : random.integer(200, 330);
        shape.padPixels = random.integer(0, 3);
        shape.topDown = random.chance(0.5);
        shape.premultiplied = random.chance(0.5);
        TestImage source(shape);
        fill(source, random, true);

        // The output is shifted by up to 10 pixels and resized by up to 20 on each axis, so it can
        // stick out past the source or cover only part of it. The max keeps a tiny image at least
        // one pixel wide and high.
        ImageShape outShape = shape;
        outShape.x1 += random.integer(-10, 10);
        outShape.y1 += random.integer(-10, 10);
        outShape.width = std::max(1, shape.width + random.integer(-20, 20));
        outShape.height = std::max(1, shape.height + random.integer(-20, 20));
        outShape.topDown = random.chance(0.5);
        outShape.premultiplied = random.chance(0.5);
        OfxRectI window = kEverywhere;
        if (random.chance(0.5)) {
            // The window may begin up to 5 pixels before the source, run past its far side, or
            // have no width at all.
            window.x1 = shape.x1 + random.integer(-5, shape.width);
            window.x2 = window.x1 + random.integer(0, shape.width);
            window.y1 = shape.y1 + random.integer(-5, shape.height);
            window.y2 = window.y1 + random.integer(0, shape.height);
        }

        SortSettings s = random.settings();
        s.orientation = random.integer(0, 1);
        TestImage fast(outShape, -3.0f);
        TestImage plain(outShape, -3.0f);
        detail::SchedulerSeams seams;
        // Fixed at 8, so the division into workers does not follow the machine that runs the test.
        seams.hardwareThreads = 8;
        SortSettings given = s;
        ASSERT_TRUE(
            detail::sortImageLinesWithSeams(source.view(), fast.view(), given, window, nullptr, nullptr, seams));
        reference::sortImage(source.view(), plain.view(), s, window);
        const int64_t at = fast.firstDifference(plain);
        ASSERT_EQ(at, -1) << "float " << at << " fast " << (at >= 0 ? fast.pixelFloat(at) : 0.0f) << " plain "
                          << (at >= 0 ? plain.pixelFloat(at) : 0.0f) << " case " << i << " " << shape.width << "x"
                          << shape.height << " orientation " << s.orientation;
    }
}

// GoogleTest runs a TEST_P only for the parameters its suite is instantiated with, so the tests
// above depend on this line.
LUMEQ_AT_EVERY_SIMD_WIDTH(FastSortMatchesReference);

}  // namespace
}  // namespace lumeq::pixelsort
