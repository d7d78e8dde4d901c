#include "render_fixture.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace lumeq::render_test {

std::shared_ptr<ImageBuffer> floatImage(OfxRectI bounds, int rowPadding, RowOrder order) {
    return std::make_shared<ImageBuffer>(bounds, ImageFormat{}, rowPadding, order);
}

std::shared_ptr<ImageBuffer> copyLaidOut(const ImageBuffer& image, int rowPadding, RowOrder order) {
    auto copy = std::make_shared<ImageBuffer>(image.bounds(), image.format(), rowPadding, order);
    const OfxRectI b = image.bounds();
    const auto rowBytes = static_cast<std::size_t>(image.width()) * image.bytesPerPixel();
    for (int y = b.y1; y < b.y2; ++y) std::memcpy(copy->pixelAddress(b.x1, y), image.pixelAddress(b.x1, y), rowBytes);
    return copy;
}

void fillNoise(ImageBuffer& image, std::uint32_t seed) {
    std::uint32_t state = seed * 2654435761u + 1u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    };
    image.fillWith([&](int, int) {
        const float r = next(), g = next(), b = next(), pick = next();
        const float a = pick < 0.1f ? 0.0f : (pick < 0.25f ? 0.5f : 1.0f);
        return Rgba{r, g, b, a};
    });
}

std::shared_ptr<ImageBuffer> untouchedImage(OfxRectI bounds, int rowPadding, RowOrder order) {
    auto image = floatImage(bounds, rowPadding, order);
    image->fill(kUntouched);
    return image;
}

std::vector<std::byte> pixelBytes(const ImageBuffer& image) { return image.pixelBytes(); }

bool sameBits(const Rgba& a, const Rgba& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

std::shared_ptr<ImageBuffer> imageOf(const ImageFormat& format, OfxRectI bounds) {
    auto image = std::make_shared<ImageBuffer>(bounds, format);
    std::byte* first = image->data();
    std::fill(first, first + image->width() * image->bytesPerPixel(), std::byte{0x3C});
    return image;
}

std::string firstDifference(const ImageBuffer& actual, const ImageBuffer& expected, OfxRectI where) {
    const OfxRectI a = actual.bounds();
    const OfxRectI e = expected.bounds();
    const int x1 = std::max({where.x1, a.x1, e.x1}), x2 = std::min({where.x2, a.x2, e.x2});
    const int y1 = std::max({where.y1, a.y1, e.y1}), y2 = std::min({where.y2, a.y2, e.y2});
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            const Rgba p = actual.pixel(x, y), q = expected.pixel(x, y);
            if (!sameBits(p, q)) {
                std::ostringstream text;
                text << "pixel (" << x << ", " << y << "): got (" << p[0] << ", " << p[1] << ", " << p[2] << ", "
                     << p[3] << "), expected (" << q[0] << ", " << q[1] << ", " << q[2] << ", " << q[3] << ")";
                return text.str();
            }
        }
    }
    return {};
}

void RenderFixture::SetUp() {
    plugin = host.loadPlugin(std::filesystem::path(LUMEQ_BUNDLE_DIR) / (bundle_ + ".ofx.bundle"));
    if (lyingHost_) {
        lies_ = std::make_unique<ImageLies>(host);
        plugin->record().setHost(lies_->record());
    }
    ASSERT_EQ(plugin->loadAndDescribe(), kOfxStatOK);
    instance = plugin->createInstance();
    ASSERT_EQ(instance->creationStatus(), kOfxStatOK);
}

void RenderFixture::TearDown() {
    instance.reset();
    plugin.reset();
    lies_.reset();
    if (expectNoSuiteErrors) {
        EXPECT_TRUE(host.errors().empty()) << host.errorReport();
    }
}

OfxStatus RenderFixture::render(std::shared_ptr<ImageBuffer> source, std::shared_ptr<ImageBuffer> output,
                                OfxRectI window) {
    host::RenderArgs args;
    args.window = window;
    if (source) args.images["Source"] = std::move(source);
    if (output) args.images["Output"] = std::move(output);
    return render(args);
}

OfxStatus RenderFixture::render(const host::RenderArgs& args) {
    const OfxStatus status = instance->render(args);
    EXPECT_EQ(instance->outstandingImages(), 0) << "images of the render not given back";
    EXPECT_EQ(host.outstandingImages(), 0) << "images of the render not given back";
    return status;
}

}  // namespace lumeq::render_test
