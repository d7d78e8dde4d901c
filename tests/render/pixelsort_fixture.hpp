// Pixel Sort through its bundle, and the frame that the sorter itself gives
// for the same input, to compare the render with.
#pragma once

#include <optional>
#include <string>

#include "pixelsort/core/sort_settings.hpp"
#include "pixelsort/pixelsort_controls.hpp"
#include "tests/render/render_fixture.hpp"

namespace lumeq::test {

// The controls a render reads, for designated initialisers that name only the
// controls a test moves: the rest stay at the new instance's values.
struct Controls {
    static constexpr const pixelsort::SortSettings& kNew = pixelsort::kDefaultSettings;
    int orientation = kNew.orientation;
    int direction = kNew.direction;
    int key = kNew.key;
    double minimum = kNew.minimum;
    double maximum = kNew.maximum;
    double progress = kNew.progress;
    double amount = kNew.amount;
    bool mono = kNew.mono;
    bool invert = kNew.invert;
};

// Host-side writes, without notification: "Preset" stays as it is.
void setControls(host::Instance& instance, const Controls& controls);
pixelsort::SortSettings settingsOf(const Controls& controls);

// What the output holds after a render: `before` outside the window, the
// source (zeros where the source has no pixels) sorted by the sorter inside.
std::shared_ptr<ImageBuffer> expectedFrame(const ImageBuffer& source, const ImageBuffer& before,
                                           const Controls& controls, OfxRectI window, bool sourcePremultiplied = true,
                                           bool outputPremultiplied = true);

class PixelSortRender : public RenderFixture {
protected:
    explicit PixelSortRender(bool lyingHost = false) : RenderFixture("QYXPixelSort", lyingHost) {}

    // Source 13 x 9 pixels away from the origin, so that absolute and local
    // coordinates differ; output with the same bounds, every pixel untouched.
    static constexpr OfxRectI kBounds{-3, 2, 10, 11};
    std::shared_ptr<ImageBuffer> noiseSource(OfxRectI bounds = kBounds, std::uint32_t seed = 1) const;
    std::shared_ptr<ImageBuffer> untouchedOutput(OfxRectI bounds = kBounds, int rowPadding = 0,
                                                 RowOrder order = RowOrder::BottomUp) const;
    void setPremultiplication(const char* clip, std::optional<std::string> value);
};

}  // namespace lumeq::test
