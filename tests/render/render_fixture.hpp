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
#include "tests/render/image_lies.hpp"
#include "tests/support/host_images.hpp"

namespace lumeq::test {

using host::ImageBuffer;
using host::ImageFormat;
using host::RowOrder;
using Rgba = ImageBuffer::Rgba;
using lumeq::test::copyLaidOut;
using lumeq::test::fillNoise;
using lumeq::test::firstDifference;
using lumeq::test::floatImage;
using lumeq::test::imageOf;
using lumeq::test::kUntouched;
using lumeq::test::pixelBytes;
using lumeq::test::sameBits;
using lumeq::test::untouchedImage;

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

}  // namespace lumeq::test
