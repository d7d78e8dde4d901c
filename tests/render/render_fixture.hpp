// Renders through the real boundary: a built .ofx bundle loaded by our host
// (never the frame linked in), one instance, small float RGBA images, and
// after every render the check that each image the plug-in fetched went back.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.hpp"
#include "host/image_buffer.hpp"
#include "host/instance.hpp"
#include "host/plugin.hpp"
#include "image_lies.hpp"

namespace lumeq::render_test {

using host::ImageBuffer;
using host::ImageFormat;
using host::RowOrder;
using Rgba = ImageBuffer::Rgba;

std::shared_ptr<ImageBuffer> floatImage(OfxRectI bounds, int rowPadding = 0, RowOrder order = RowOrder::BottomUp);
// The same pixels in another layout.
std::shared_ptr<ImageBuffer> copyLaidOut(const ImageBuffer& image, int rowPadding, RowOrder order);
// Reproducible colours with a wide spread of luminance, a few transparent and
// half-transparent pixels among them.
void fillNoise(ImageBuffer& image, std::uint32_t seed);
// Every pixel byte, rows from y1 up, whatever the depth: for "nothing changed".
std::vector<std::byte> pixelBytes(const ImageBuffer& image);
// The first pixel of `where` (clipped to both images) whose bytes differ, as
// text; empty when all are equal.
std::string firstDifference(const ImageBuffer& actual, const ImageBuffer& expected, OfxRectI where);
bool sameBits(const Rgba& a, const Rgba& b);
// A value no render writes, to see which pixels a render left alone.
inline constexpr Rgba kUntouched{-7.0f, -7.0f, -7.0f, -7.0f};
// A float image with every pixel kUntouched: an output as the host hands it.
std::shared_ptr<ImageBuffer> untouchedImage(OfxRectI bounds, int rowPadding = 0, RowOrder order = RowOrder::BottomUp);
// An image of any format, as a host that the plug-in must refuse hands it:
// its first row of bytes set, so that any write to it shows.
std::shared_ptr<ImageBuffer> imageOf(const ImageFormat& format, OfxRectI bounds);

class RenderFixture : public ::testing::Test {
protected:
    // `lyingHost`: images go through ImageLies (see lies()).
    explicit RenderFixture(std::string bundle, bool lyingHost = false)
        : bundle_(std::move(bundle)), lyingHost_(lyingHost) {}

    void SetUp() override;
    void TearDown() override;

    // Renders at time 0 with these images for the call; afterwards no image of
    // the call may still be out, whatever the status.
    OfxStatus render(std::shared_ptr<ImageBuffer> source, std::shared_ptr<ImageBuffer> output, OfxRectI window);
    OfxStatus render(const host::RenderArgs& args);

    ImageLies& lies() { return *lies_; }

    host::Host host;
    std::unique_ptr<host::Plugin> plugin;
    std::unique_ptr<host::Instance> instance;
    // Suite calls the host refused are a fault of the plug-in unless a test
    // provokes them (a fetch made to fail): such a test clears this.
    bool expectNoSuiteErrors = true;

private:
    std::string bundle_;
    bool lyingHost_;
    std::unique_ptr<ImageLies> lies_;
};

}  // namespace lumeq::render_test
