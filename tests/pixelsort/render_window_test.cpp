// A render's pixel work without a copy of the source first: every line writes
// its own positions of the window, the rest of the window is cleared, and a
// stopped render copies the lines it never wrote. The output must be what the
// plain way gives: the source copied over the window, then the reference sort.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "pixelsort/core/render_window.hpp"
#include "pixelsort/core/scheduler_seams.hpp"
#include "tests/pixelsort/random_lines.hpp"
#include "tests/pixelsort/reference_sort.hpp"
#include "tests/support/sorter_image.hpp"

namespace lumeq::pixelsort {
namespace {

using test::ImageShape;
using test::RandomPixels;
using test::TestImage;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr OfxRectI kEverywhere{-1000000, -1000000, 1000000, 1000000};

// Pictures made to take each fast path: at local (column, row) of a width x height image.
using Painter = std::function<Pixel(int32_t column, int32_t row, int32_t width, int32_t height, RandomPixels&)>;

Pixel monotone(int32_t c, int32_t r, int32_t w, int32_t h, RandomPixels&) {
    const float v = static_cast<float>(c + r) / static_cast<float>(w + h);  // rising along rows and columns
    return {v, v * 0.5f + 0.25f, 1.0f - v, 1.0f};
}
Pixel allEqual(int32_t, int32_t, int32_t, int32_t, RandomPixels&) { return {0.6f, 0.3f, 0.2f, 1.0f}; }
Pixel onePixelRuns(int32_t c, int32_t r, int32_t w, int32_t, RandomPixels&) {
    const float v = static_cast<float>((c * 7 + r * 3) % w) / static_cast<float>(w);
    return {v, v, 0.9f, (c + r) % 2 == 0 ? 1.0f : 0.0f};  // every other pixel transparent
}
Pixel specials(int32_t c, int32_t r, int32_t, int32_t, RandomPixels& random) {
    Pixel p = random.pixel();
    const int k = (c * 13 + r * 5) % 29;
    if (k == 0) p.r = kNaN;
    if (k == 1) p.g = kInf;
    if (k == 2) p.b = -kInf;
    if (k == 3) p.a = kNaN;
    return p;
}
Pixel noise(int32_t, int32_t, int32_t, int32_t, RandomPixels& random) { return random.pixel(); }

struct Case {
    std::string what;
    Painter paint;
    ImageShape source;
    // Output bounds relative to the source's: grown on every side by this many pixels.
    int32_t outputMargin = 0;
    bool outputTopDown = false;
    int32_t outputPadPixels = 0;
    // Window relative to the source's x1, y1; kEverywhere when empty.
    OfxRectI window{0, 0, 0, 0};
    bool inPlace = false;
};

ImageShape shape(int32_t width, int32_t height, int32_t padPixels = 0, bool topDown = false,
                 bool premultiplied = false) {
    ImageShape s;
    s.x1 = -9;
    s.y1 = 4;
    s.width = width;
    s.height = height;
    s.padPixels = padPixels;
    s.topDown = topDown;
    s.premultiplied = premultiplied;
    return s;
}

// 256 x 260 pixels reach the eight-worker size; columns meet partial blocks.
const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"long monotone runs", monotone, shape(256, 260)},
        {"all keys equal", allEqual, shape(256, 260, 1, true)},
        {"runs of one pixel", onePixelRuns, shape(256, 260)},
        {"NaN and infinities", specials, shape(256, 260, 2)},
        {"premultiplied source", noise, shape(256, 260, 0, false, true)},
        {"odd strides, rows top-down", noise, shape(251, 263, 3, true), 0, false, 5},
        {"window cutting rows and columns", noise, shape(256, 260), 0, false, 0, {17, 5, 200, 251}},
        {"output beyond the source", monotone, shape(256, 260), 7, true, 1},
        {"window beyond source and output", noise, shape(256, 260), 4, false, 0, {-20, -3, 240, 300}},
        {"in place", noise, shape(256, 260, 1)},
        {"in place, window cutting lines", monotone, shape(256, 260), 0, false, 0, {30, 40, 100, 200}, true},
        {"small image, one worker only", specials, shape(40, 31, 1, true), 2, false, 0, {3, -5, 30, 20}},
    };
    return all;
}

OfxRectI windowOf(const Case& c) {
    const OfxRectI w = c.window;
    if (w.x1 == w.x2 && w.y1 == w.y2) return kEverywhere;
    return {c.source.x1 + w.x1, c.source.y1 + w.y1, c.source.x1 + w.x2, c.source.y1 + w.y2};
}

// In place, the output is the source's own memory and description.
ImageShape outputShape(const Case& c) {
    if (c.inPlace) return c.source;
    ImageShape o = c.source;
    o.premultiplied = !c.source.premultiplied;
    o.x1 -= c.outputMargin;
    o.y1 -= c.outputMargin;
    o.width += 2 * c.outputMargin;
    o.height += 2 * c.outputMargin;
    o.topDown = c.outputTopDown;
    o.padPixels = c.outputPadPixels;
    return o;
}

TestImage painted(const Case& c) {
    RandomPixels random(99);
    TestImage image(c.source);
    for (int32_t r = 0; r < c.source.height; ++r) {
        random.newLine();
        for (int32_t col = 0; col < c.source.width; ++col) {
            image.set(col, r, c.paint(col, r, c.source.width, c.source.height, random));
        }
    }
    return image;
}

bool inside(int64_t x, int64_t y, const SortImage& v) { return v.contains(x, y); }
bool inside(int64_t x, int64_t y, const OfxRectI& r) { return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2; }

// The plain way's first step: the source over the window, zero where it has no pixels.
void copyOver(const SortImage& source, TestImage& output, const OfxRectI& window) {
    const SortImage out = output.view();
    for (int32_t r = 0; r < out.height(); ++r) {
        for (int32_t c = 0; c < out.width(); ++c) {
            const int64_t x = int64_t{out.bounds.x1} + c, y = int64_t{out.bounds.y1} + r;
            if (!inside(x, y, window)) continue;
            const Pixel p = inside(x, y, source)
                                ? loadPixel(pixelAddress(source, x - source.bounds.x1, y - source.bounds.y1))
                                : Pixel{0.0f, 0.0f, 0.0f, 0.0f};
            output.set(c, r, p);
        }
    }
}

SortSettings settingsFor(int orientation, int key, int direction) {
    SortSettings s;
    s.orientation = orientation;
    s.direction = direction;
    s.key = key;
    s.minimum = 0.1;
    s.maximum = 0.95;
    s.progress = 0.9;
    s.amount = 0.75;
    return s;
}

struct Outputs {
    TestImage copied;  // the plain way's copy alone
    TestImage sorted;  // copy, then the reference sort
};

// In place, the output starts as the source.
TestImage blankOutput(const Case& c, const TestImage& source) {
    return c.inPlace ? source : TestImage(outputShape(c), -3.0f);
}

Outputs plainWay(const Case& c, TestImage& source, const SortSettings& s) {
    Outputs o{blankOutput(c, source), blankOutput(c, source)};
    copyOver(source.view(), o.copied, windowOf(c));
    o.sorted = o.copied;
    reference::sortImage(source.view(), o.sorted.view(), s, windowOf(c));
    return o;
}

bool render(const Case& c, TestImage& source, TestImage& output, const SortSettings& s, unsigned workers,
            AbortQuery abort = nullptr, void* context = nullptr) {
    detail::SchedulerSeams seams;
    seams.hardwareThreads = workers;
    SortSettings given = s;
    return detail::sortRenderWindowWithSeams(source.view(), c.inPlace ? source.view() : output.view(), given,
                                             windowOf(c), abort, context, seams);
}

// The copy, and a whole render on one worker (which the first test holds to the
// reference): what the lines of a stopped render may each hold.
Outputs sortedOrCopied(const Case& c, const TestImage& pristine, const SortSettings& s) {
    TestImage source = pristine;
    Outputs o{blankOutput(c, source), blankOutput(c, source)};
    copyOver(source.view(), o.copied, windowOf(c));
    EXPECT_TRUE(render(c, source, o.sorted, s, 1));
    if (c.inPlace) o.sorted = source;
    return o;
}

std::string where(const TestImage& actual, const TestImage& expected) {
    const int64_t at = actual.firstDifference(expected);
    if (at < 0) return "";
    return "float " + std::to_string(at) + ": " + std::to_string(actual.pixelFloat(at)) + " instead of " +
           std::to_string(expected.pixelFloat(at));
}

TEST(RenderWindow, MatchesCopyThenReferenceSort) {
    for (const Case& c : cases()) {
        for (const int orientation : {0, 1}) {
            for (const int key : {0, 1, 2}) {
                for (const int direction : {0, 1}) {
                    const SortSettings s = settingsFor(orientation, key, direction);
                    TestImage source = painted(c);
                    // The plain way needs the source unchanged, so in place it sorts a copy.
                    TestImage pristine = source;
                    Outputs plain = plainWay(c, pristine, s);
                    for (const unsigned workers : {1u, 8u}) {
                        TestImage output = blankOutput(c, source);
                        if (c.inPlace) source = pristine;
                        ASSERT_TRUE(render(c, source, output, s, workers));
                        const TestImage& actual = c.inPlace ? source : output;
                        ASSERT_EQ(where(actual, plain.sorted), "")
                            << c.what << ", orientation " << orientation << ", key " << key << ", direction "
                            << direction << ", workers " << workers;
                    }
                }
            }
        }
    }
}

TEST(RenderWindow, PassThroughCopiesTheSourceBitForBit) {
    for (const Case& c : cases()) {
        for (const int orientation : {0, 1}) {
            SortSettings s = settingsFor(orientation, 0, 0);
            s.amount = 0.0;
            TestImage source = painted(c);
            TestImage pristine = source;
            Outputs plain = plainWay(c, pristine, s);
            TestImage output = blankOutput(c, source);
            ASSERT_TRUE(render(c, source, output, s, 8));
            ASSERT_EQ(where(c.inPlace ? source : output, plain.copied), "")
                << c.what << ", orientation " << orientation;
        }
    }
}

// Says stop once `allowed` lines have been begun.
struct StopAfter {
    std::atomic<int> asked{0};
    int allowed;
    static bool query(void* self) {
        auto* s = static_cast<StopAfter*>(self);
        return s->asked.fetch_add(1) >= s->allowed;
    }
};

// Local pixels of output that belong to source line n.
template <class Visit>
void forLinePixels(const SortImage& source, const SortImage& out, int orientation, int32_t n, Visit visit) {
    for (int32_t p = 0; p < (orientation == 0 ? source.width() : source.height()); ++p) {
        const int64_t x = int64_t{source.bounds.x1} + (orientation == 0 ? p : n);
        const int64_t y = int64_t{source.bounds.y1} + (orientation == 0 ? n : p);
        if (inside(x, y, out)) visit(static_cast<int32_t>(x - out.bounds.x1), static_cast<int32_t>(y - out.bounds.y1));
    }
}

// Workers mark the lines they finish; the caller reads the marks after the joins.
TEST(RenderWindowThreads, StoppedRenderLeavesEveryLineSortedOrCopied) {
    for (const Case& c : cases()) {
        for (const int orientation : {0, 1}) {
            for (const unsigned workers : {1u, 8u}) {
                const SortSettings s = settingsFor(orientation, 0, 1);
                TestImage source = painted(c);
                TestImage pristine = source;
                Outputs plain = sortedOrCopied(c, pristine, s);
                TestImage output = blankOutput(c, source);
                StopAfter stop;
                stop.allowed = 5;
                ASSERT_FALSE(render(c, source, output, s, workers, &StopAfter::query, &stop));
                TestImage& actual = c.inPlace ? source : output;
                const SortImage src = pristine.view();
                const SortImage out = actual.view();
                const int32_t lines = orientation == 0 ? src.height() : src.width();
                int sorted = 0;
                for (int32_t n = 0; n < lines; ++n) {
                    bool likeSorted = true, likeCopy = true;
                    forLinePixels(src, out, orientation, n, [&](int32_t col, int32_t row) {
                        const Pixel p = actual.get(col, row);
                        likeSorted = likeSorted && test::samePixelBits(p, plain.sorted.get(col, row));
                        likeCopy = likeCopy && test::samePixelBits(p, plain.copied.get(col, row));
                    });
                    ASSERT_TRUE(likeSorted || likeCopy) << c.what << ": line " << n << " is half written";
                    sorted += likeSorted && !likeCopy;
                }
                EXPECT_LE(sorted, 5 + static_cast<int>(workers) * 16) << c.what;
                // Outside the source lines, exactly the plain copy (zeros, or untouched).
                TestImage expectedRest = plain.copied;
                for (int32_t n = 0; n < lines; ++n) {
                    forLinePixels(src, out, orientation, n,
                                  [&](int32_t col, int32_t row) { expectedRest.set(col, row, actual.get(col, row)); });
                }
                ASSERT_EQ(where(actual, expectedRest), "") << c.what;
            }
        }
    }
}

}  // namespace
}  // namespace lumeq::pixelsort
