/*
 * Tests sortLine on single lines: which pixels are eligible, how each run of eligible pixels is
 * ordered, and how colours are converted, blended and written. Most tests build a LineRun, which
 * lays the pixels out as a one-line image, sorts it on construction and then offers the output
 * next to the order and eligibility left in the scratch. In that order, entry p is the source
 * position whose colour lands at p. The last two tests call sortLine directly, to check clipping
 * to the window and output and the refusal of bad arguments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pixelsort/core/line_scratch.hpp"
#include "pixelsort/core/pixel_colour.hpp"
#include "pixelsort/core/line_sort.hpp"
#include "tests/pixelsort/reference_sort.hpp"
#include "tests/support/sorter_image.hpp"

namespace lumeq::pixelsort {
namespace {

using test::ImageShape;
using test::samePixelBits;
using test::TestImage;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Equal channels make the brightness follow v, so expected orders can be read straight off the
// numbers in a test.
Pixel grey(float v, float alpha = 1.0f) { return {v, v, v, alpha}; }

// Takes in all luminances from 0 to 1 and changes nothing but the order. The direction stays at
// its default, which the tests below count on being ascending.
SortSettings openSettings() {
    SortSettings s;
    s.minimum = 0.0;
    s.maximum = 1.0;
    s.progress = 1.0;
    s.amount = 1.0;
    return s;
}

constexpr OfxRectI kEverywhere{-1000000, -1000000, 1000000, 1000000};

// One line laid out as a row (or as a column, position 0 at the top),
// sorted with sortLine; keeps the output and the scratch for inspection.
struct LineRun {
    // The members are set up in the order they are declared: n has to come first because shapeFor
    // and the scratch size use it. The output is filled with -7, so a pixel that is not written
    // stands out.
    LineRun(const std::vector<Pixel>& line, const SortSettings& settings, bool column = false,
            bool sourcePremultiplied = false, bool outputPremultiplied = false, OfxRectI window = kEverywhere)
        : n(static_cast<int32_t>(line.size())), source(shapeFor(column, sourcePremultiplied)),
          output(shapeFor(column, outputPremultiplied), -7.0f), scratch(n) {
        for (int32_t p = 0; p < n; ++p) {
            if (column) {
                // Row 0 is the bottom of the image, while position 0 of a column is the top, hence
                // n - 1 - p. With three pixels, position 0 goes to row 2.
                source.set(0, n - 1 - p, line[p]);
            } else {
                source.set(p, 0, line[p]);
            }
        }
        SortSettings s = settings;
        s.orientation = column ? 1 : 0;
        sortLine(source.view(), output.view(), s, window, 0, scratch);
        // The parameter hides the member of the same name; at() needs the member to undo the flip.
        this->column = column;
    }

    // Takes the layout as an argument because the member column still holds its default while the
    // images are being built.
    ImageShape shapeFor(bool col, bool premultiplied) const {
        ImageShape shape;
        shape.x1 = 10;
        shape.y1 = 20;
        shape.width = col ? 1 : n;
        shape.height = col ? n : 1;
        shape.premultiplied = premultiplied;
        return shape;
    }

    Pixel at(int32_t p) { return column ? output.get(0, n - 1 - p) : output.get(p, 0); }
    // Only the first n entries belong to this line, so nothing past them is copied.
    std::vector<int32_t> order() const { return {scratch.order.begin(), scratch.order.begin() + n}; }
    std::vector<int> eligible() const { return {scratch.eligible.begin(), scratch.eligible.begin() + n}; }

    int32_t n;
    bool column = false;
    TestImage source;
    TestImage output;
    LineScratch scratch;
};

// Equal keys keep their line order in both directions, so descending is not ascending read
// backwards. Ascending gives 3, 1, 0, 2; its reverse would be 2, 0, 1, 3, but the expected
// descending order is 0, 2, 1, 3, with the 0.5 at position 0 still first.
TEST(SortLine, LuminanceExampleIsStableInBothDirections) {
    // Two 0.5 pixels told apart only by their position.
    const std::vector<Pixel> line{grey(0.5f), grey(0.2f), grey(0.5f), grey(0.1f)};
    for (bool column : {false, true}) {
        SortSettings s = openSettings();
        s.direction = 0;
        LineRun up(line, s, column);
        EXPECT_EQ(up.order(), (std::vector<int32_t>{3, 1, 0, 2})) << column;
        EXPECT_EQ(up.at(0).r, 0.1f);
        EXPECT_EQ(up.at(3).r, 0.5f);
        s.direction = 1;
        LineRun down(line, s, column);
        EXPECT_EQ(down.order(), (std::vector<int32_t>{0, 2, 1, 3})) << column;
        s.direction = -5;  // any non-zero direction is descending
        LineRun alsoDown(line, s, column);
        EXPECT_EQ(alsoDown.order(), down.order());
    }
}

// 0.0 and -0.0 differ in their bits but compare equal. A sort on raw bits would part them; here
// positions 0 to 3 must stay in sequence, with 0.3 after them or, descending, before them.
TEST(SortLine, SignedZerosAreEqualKeysAndKeepLineOrder) {
    const std::vector<Pixel> line{grey(0.0f), grey(-0.0f), grey(0.0f), grey(-0.0f), grey(0.3f)};
    SortSettings s = openSettings();
    LineRun up(line, s);
    EXPECT_EQ(up.order(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    s.direction = 1;
    LineRun down(line, s);
    EXPECT_EQ(down.order(), (std::vector<int32_t>{4, 0, 1, 2, 3}));
}

// Alpha 0 makes position 2 ineligible although its 0.7 is within the thresholds. The pixels on
// either side are sorted as two runs, 0..1 and 3..4, and none crosses over.
TEST(SortLine, TransparentPixelSplitsARunAndStays) {
    const std::vector<Pixel> line{grey(0.9f), grey(0.5f), grey(0.7f, 0.0f), grey(0.8f), grey(0.2f)};
    LineRun run(line, openSettings());
    EXPECT_EQ(run.order(), (std::vector<int32_t>{1, 0, 2, 4, 3}));
    EXPECT_EQ(run.eligible(), (std::vector<int>{1, 1, 0, 1, 1}));
    EXPECT_EQ(run.at(2).r, 0.7f);
    EXPECT_EQ(run.at(2).a, 0.0f);
}

TEST(SortLine, EligibilityFollowsThresholdsAndProgress) {
    struct Case {
        const char* name;
        double minimum, maximum, progress;
        std::vector<float> values;
        std::vector<int> eligible;
    };
    // The thresholds come from luminance() itself and not from the literal 0.5, because the
    // weighted sum may be rounded; only then is equal to the bound really equal.
    const float l5 = luminance({0.5f, 0.5f, 0.5f});
    // Thresholds are inclusive. The nextafter cases use a double bound one step beside a float
    // luminance: rounded to float it would become that luminance and give the wrong answer.
    // Position p is within progress when p is less than progress times the length: 0.5 of ten
    // admits 0 to 4, and 0.41 of ten is 4.1, which still admits 4.
    const std::vector<Case> cases{
        {"minimum_equal_to_maximum", l5, l5, 1.0, {0.3f, 0.5f, 0.4f, 0.5f, 0.1f}, {0, 1, 0, 1, 0}},
        {"thresholds_inclusive_on_luminance",
         luminance({0.2f, 0.2f, 0.2f}),
         l5,
         1.0,
         {0.1f, 0.2f, 0.5f, 0.6f},
         {0, 1, 1, 0}},
        {"maximum_just_below_a_luminance", 0.0, std::nextafter(double{l5}, 0.0), 1.0, {0.3f, 0.5f, 0.4f}, {1, 0, 1}},
        {"minimum_just_above_a_luminance", std::nextafter(double{l5}, 1.0), 1.0, 1.0, {0.3f, 0.5f, 0.6f}, {0, 0, 1}},
        {"progress_half_of_ten", 0.0, 1.0, 0.5, std::vector<float>(10, 0.5f), {1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
        {"progress_just_above_a_position",
         0.0,
         1.0,
         0.41,
         std::vector<float>(10, 0.5f),
         {1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<Pixel> line;
        for (float v : c.values) line.push_back(grey(v));
        SortSettings s = openSettings();
        s.minimum = c.minimum;
        s.maximum = c.maximum;
        s.progress = c.progress;
        LineRun run(line, s);
        EXPECT_EQ(run.eligible(), c.eligible) << c.name;
    }
}

// Keys rise from 0.05 to 0.5 and the sort is descending. Progress 0.5 ends the run after position
// 4, so the first five are reversed among themselves while the brighter pixels behind the cut stay
// where they are.
TEST(SortLine, ProgressCutEndsARunAtItsLastPosition) {
    std::vector<Pixel> line;
    for (int i = 0; i < 10; ++i) line.push_back(grey(0.05f * static_cast<float>(i + 1)));
    SortSettings s = openSettings();
    s.direction = 1;
    s.progress = 0.5;
    LineRun run(line, s);
    EXPECT_EQ(run.order(), (std::vector<int32_t>{4, 3, 2, 1, 0, 5, 6, 7, 8, 9}));
}

TEST(SortLine, ColumnPositionZeroIsTheTopRow) {
    const std::vector<Pixel> line{grey(0.8f), grey(0.4f), grey(0.6f)};  // top to bottom
    LineRun run(line, openSettings(), /*column=*/true);
    EXPECT_EQ(run.output.get(0, 2).r, 0.4f) << "lowest key at the top";
    EXPECT_EQ(run.output.get(0, 1).r, 0.6f);
    EXPECT_EQ(run.output.get(0, 0).r, 0.8f);
}

// A NaN key has no place in an order, so the pixel splits the line as a transparent one does.
// Position 0 is left as a run of its own, and positions 2 to 4 with 0.1, 0.6, 0.3 become 2, 4, 3.
TEST(SortLine, NaNPixelNeverMovesNorReceives) {
    const std::vector<Pixel> line{grey(0.9f), {kNaN, 0.5f, 0.5f, 1.0f}, grey(0.1f), grey(0.6f), grey(0.3f)};
    LineRun run(line, openSettings());
    const std::vector<int32_t> order = run.order();
    EXPECT_EQ(order[1], 1);
    for (int32_t p = 0; p < run.n; ++p) {
        if (p != 1) {
            EXPECT_NE(order[p], 1);
        }
    }
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 4, 3}));
    EXPECT_TRUE(std::isnan(run.at(1).r));
    EXPECT_EQ(run.at(1).g, 0.5f);
}

// An amount or progress of 0 bypasses all colour work: mono, invert and even the change from
// premultiplied to plain colour. NaN, -0.0, a subnormal and alpha 0 are in the line because
// arithmetic on them could alter their bits.
TEST(SortLine, PassThroughCopiesBitForBit) {
    std::vector<Pixel> line{grey(0.9f), {kNaN, -0.0f, 1e-42f, 0.0f}, {0.2f, 0.4f, 8.0f, 0.5f}, grey(0.3f)};
    for (const char* which : {"amount", "progress"}) {
        SortSettings s = openSettings();
        (std::string(which) == "amount" ? s.amount : s.progress) = 0.0;
        s.mono = true;
        s.invert = true;
        LineRun run(line, s, false, /*sourcePremultiplied=*/true, /*outputPremultiplied=*/false);
        for (int32_t p = 0; p < run.n; ++p) EXPECT_TRUE(samePixelBits(run.at(p), line[p])) << which << " " << p;
    }
}

// Colour is converted even where nothing is sorted. Plain output from premultiplied input divides
// by alpha, 0.25 / 0.5 = 0.5; the opposite way multiplies, 0.25 * 0.5 = 0.125. Equal states give
// the stored pixel back. Powers of two keep these results exact, so comparing bits is fair.
TEST(SortLine, UnmovedPixelConvertsPremultiplication) {
    struct Case {
        bool sourcePremultiplied, outputPremultiplied;
        Pixel expected;
    };
    const Pixel stored{0.25f, 0.125f, 0.0625f, 0.5f};
    const std::vector<Case> cases{
        {true, false, {0.5f, 0.25f, 0.125f, 0.5f}},
        {false, true, {0.125f, 0.0625f, 0.03125f, 0.5f}},
        {true, true, stored},
        {false, false, stored},
    };
    for (const Case& c : cases) {
        SortSettings s = openSettings();
        s.minimum = 0.9;  // nothing eligible
        LineRun run({stored}, s, false, c.sourcePremultiplied, c.outputPremultiplied);
        EXPECT_TRUE(samePixelBits(run.at(0), c.expected)) << c.sourcePremultiplied << c.outputPremultiplied;
    }
}

TEST(SortLine, MonoInvertAndAmountActOnEveryWrittenPixel) {
    // Position 1 has alpha 0 and never moves, which shows that mono and invert reach unmoved
    // pixels too.
    const std::vector<Pixel> line{{0.9f, 0.1f, 0.3f, 1.0f}, {0.2f, 0.7f, 1.5f, 0.0f}, {0.4f, 0.5f, 0.6f, 0.8f}};
    SortSettings s = openSettings();
    s.mono = true;
    LineRun mono(line, s);
    for (int32_t p = 0; p < mono.n; ++p) {
        EXPECT_EQ(mono.at(p).r, mono.at(p).g) << p;
        EXPECT_EQ(mono.at(p).g, mono.at(p).b) << p;
    }
    s.mono = false;
    s.invert = true;
    LineRun inverted(line, s);
    EXPECT_EQ(inverted.at(1).b, 1.0f - 1.5f) << "not clamped";
    s.invert = false;
    s.amount = 0.3;
    s.direction = 1;
    const std::vector<Pixel> pair{{0.2f, 0.3f, 0.1f, 1.0f}, {0.9f, 0.8f, 0.7f, 1.0f}};
    LineRun blended(pair, s);
    // The blended values below assume that the two pixels swapped, so the test stops here if they
    // did not.
    ASSERT_EQ(blended.order(), (std::vector<int32_t>{1, 0}));
    // Amount weighs the sorted colour against the one that was there: 0.7 * 0.2 + 0.3 * 0.9 =
    // 0.41. The sum is formed in double and rounded to float once; doing it in float could differ
    // in the last bit.
    EXPECT_EQ(blended.at(0).r, static_cast<float>((1.0 - 0.3) * double{0.2f} + double{0.9f} * 0.3)) << "in double";
    EXPECT_EQ(blended.at(1).b, static_cast<float>((1.0 - 0.3) * double{0.7f} + double{0.1f} * 0.3));
}

// Alpha belongs to the position and does not travel with the colour. Bits are compared because NaN
// does not equal itself and -0.0 equals 0.0.
TEST(SortLine, AlphaIsAlwaysTheSourcesBitForBit) {
    const std::vector<Pixel> line{{0.9f, 0.1f, 0.3f, 0.7f}, {0.2f, 0.7f, 0.5f, 0.0f}, {0.4f, 0.5f, 0.6f, -0.0f},
                                  {0.8f, 0.2f, 0.1f, kNaN}, {0.1f, 0.1f, 0.1f, 3.0f}, {0.5f, 0.9f, 0.4f, 0.2f}};
    // The four bits of mode stand for mono, invert, premultiplied source and premultiplied output,
    // so the loop covers all sixteen combinations.
    for (int mode = 0; mode < 16; ++mode) {
        SortSettings s = openSettings();
        s.mono = mode & 1;
        s.invert = mode & 2;
        s.direction = 1;
        LineRun run(line, s, false, mode & 4, mode & 8);
        for (int32_t p = 0; p < run.n; ++p) {
            EXPECT_EQ(test::bitsOf(run.at(p).a), test::bitsOf(line[p].a)) << mode << " " << p;
        }
    }
}

// The window limits what is written, not what is sorted: a pixel inside it must be the same as in
// a render without a limit, even if its colour came from outside the window.
TEST(SortLine, WritesOnlyInsideWindowAndOutputAndMatchesFullWindow) {
    ImageShape shape;
    shape.x1 = -3;
    shape.y1 = 5;
    shape.width = 12;
    shape.height = 9;
    TestImage source(shape);
    for (int32_t r = 0; r < shape.height; ++r) {
        for (int32_t c = 0; c < shape.width; ++c) {
            source.set(
                c, r, {0.07f * static_cast<float>((c * 5 + r * 3) % 13), 0.3f, 0.1f * static_cast<float>(c % 4), 1.0f});
        }
    }
    // The source covers x -3 to 8 and y 5 to 13, the output x -1 to 7 and y 6 to 15. Source
    // columns left of x -1 are therefore sorted with nowhere to go, and output rows 14 and 15 have
    // no source.
    ImageShape outShape = shape;
    outShape.x1 = -1;  // output narrower and offset: positions outside it are skipped
    outShape.width = 9;
    outShape.y1 = 6;
    outShape.height = 10;
    const OfxRectI window{0, 7, 5, 12};
    for (int orientation : {0, 1}) {
        SortSettings s = openSettings();
        s.orientation = orientation;
        TestImage full(outShape, -9.0f);
        TestImage part(outShape, -9.0f);
        // One scratch serves rows of 12 and columns of 9, so it takes the longer side. It is
        // reused without clearing, so what an earlier line left behind must not affect the next.
        LineScratch scratch(std::max(shape.width, shape.height));
        const int32_t lines = orientation == 0 ? shape.height : shape.width;
        for (int32_t line = 0; line < lines; ++line) {
            sortLine(source.view(), full.view(), s, kEverywhere, line, scratch);
            sortLine(source.view(), part.view(), s, window, line, scratch);
        }
        for (int32_t r = 0; r < outShape.height; ++r) {
            for (int32_t c = 0; c < outShape.width; ++c) {
                const int32_t x = outShape.x1 + c;
                const int32_t y = outShape.y1 + r;
                const bool inWindow = x >= window.x1 && x < window.x2 && y >= window.y1 && y < window.y2;
                // Testing the upper edge is enough, because the output's other three edges lie
                // inside the source.
                const bool inSource = y < shape.y1 + shape.height;
                const Pixel got = part.get(c, r);
                if (inWindow && inSource) {
                    EXPECT_TRUE(samePixelBits(got, full.get(c, r))) << orientation << " " << x << "," << y;
                } else {
                    EXPECT_EQ(got.r, -9.0f) << orientation << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(SortLine, RefusesMisuseWithoutTouchingMemory) {
    ImageShape shape;
    shape.width = 4;
    shape.height = 2;
    TestImage source(shape);
    TestImage output(shape);
    SortSettings s = openSettings();
    LineScratch small(3);
    LineScratch enough(4);
    EXPECT_THROW(sortLine(source.view(), output.view(), s, kEverywhere, 0, small), std::invalid_argument);
    EXPECT_THROW(sortLine(source.view(), output.view(), s, kEverywhere, 2, enough), std::invalid_argument);
    EXPECT_THROW(sortLine(source.view(), output.view(), s, kEverywhere, -1, enough), std::invalid_argument);
    SortImage nullSource = source.view();
    nullSource.data = nullptr;
    EXPECT_THROW(sortLine(nullSource, output.view(), s, kEverywhere, 0, enough), std::invalid_argument);
    SortImage overlapping = output.view();
    // A row takes 64 bytes, so at a stride of 16 the second row would start inside the first.
    overlapping.rowBytes = 16;  // rows overlap: two lines would write the same bytes
    EXPECT_THROW(sortLine(source.view(), overlapping, s, kEverywhere, 0, enough), std::invalid_argument);
}

}  // namespace
}  // namespace lumeq::pixelsort
