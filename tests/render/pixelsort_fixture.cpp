/*
 * Gives the Pixel Sort tests their reference frame, made by calling the sorter directly instead of
 * rendering through the bundle. Both ways take their values from settingsOf, so a control reaches
 * the instance and the sorter from the same source.
 */
#include "tests/render/pixelsort_fixture.hpp"

#include <algorithm>
#include <cstdint>

#include "pixelsort/core/sort_image.hpp"
#include "pixelsort/core/line_scheduler.hpp"
#include "tests/support/control_settings.hpp"
#include "tests/support/sorter_image.hpp"

namespace lumeq::test {

namespace {

// The upper edges are exclusive: {-3, 2, 10, 11} holds x = 9 but not x = 10. A rectangle with x2
// at or below x1 holds nothing.
bool inside(const OfxRectI& r, int x, int y) { return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2; }

}  // namespace

void setControls(host::Instance& instance, const Controls& c) {
    lumeq::test::setControls(instance, pixelsort::kControlTable, settingsOf(c));
}

pixelsort::SortSettings settingsOf(const Controls& c) {
    pixelsort::SortSettings s;
    s.orientation = c.orientation;
    s.direction = c.direction;
    s.key = c.key;
    s.minimum = c.minimum;
    s.maximum = c.maximum;
    s.progress = c.progress;
    s.amount = c.amount;
    s.mono = c.mono;
    s.invert = c.invert;
    return s;
}

std::shared_ptr<ImageBuffer> expectedFrame(const ImageBuffer& source, const ImageBuffer& before,
                                           const Controls& controls, OfxRectI window, bool sourcePremultiplied,
                                           bool outputPremultiplied) {
    // Works on a copy, so `before` keeps its pixels and may be the very output under test.
    auto expected = copyLaidOut(before, 0, RowOrder::BottomUp);
    const OfxRectI b = expected->bounds();
    for (int y = b.y1; y < b.y2; ++y) {
        for (int x = b.x1; x < b.x2; ++x) {
            if (!inside(window, x, y)) continue;
            // Stored values go in unconverted, even when the two premultiplication flags differ.
            expected->setPixel(x, y, inside(source.bounds(), x, y) ? source.pixel(x, y) : Rgba{0, 0, 0, 0});
        }
    }
    pixelsort::SortSettings settings = settingsOf(controls);
    using pixelsort::test::sorterView;
    const bool complete =
        pixelsort::sortImageLines(sorterView(source, sourcePremultiplied), sorterView(*expected, outputPremultiplied),
                                  settings, window, nullptr, nullptr);
    // An unfinished sort would be a bad reference, so it fails the test, yet the frame is still
    // returned for the caller's comparison.
    EXPECT_TRUE(complete);
    return expected;
}

std::shared_ptr<ImageBuffer> PixelSortRender::noiseSource(OfxRectI bounds, std::uint32_t seed) const {
    return lumeq::test::noiseImage(bounds, seed);
}

std::shared_ptr<ImageBuffer> PixelSortRender::untouchedOutput(OfxRectI bounds, int rowPadding, RowOrder order) const {
    return untouchedImage(bounds, rowPadding, order);
}

void PixelSortRender::setPremultiplication(const char* clip, std::optional<std::string> value) {
    instance->clip(clip).setPremultiplication(std::move(value));
}

}  // namespace lumeq::test
