// Which host images the frame accepts, that every fetched image goes back to
// the host exactly once, and how pixels are addressed.
#include <climits>
#include <cstdint>
#include <string>

#include "frame/host_image.hpp"
#include "tests/frame/frame_fixture.hpp"

namespace lumeq::test {
namespace {

// The defaults describe an acceptable image, so a case overrides only the property it is about. A
// null depth or components means that property is not set at all.
struct ImageLayout {
    const char* depth = kOfxBitDepthFloat;
    const char* components = kOfxImageComponentRGBA;
    OfxRectI bounds{0, 0, 4, 3};
    // Four pixels of four 4-byte floats make a 64-byte row.
    int rowBytes = 64;
    bool nullData = false;
    const char* missing = nullptr;  // a property the host leaves out
};

// The image keeps only the address of the pixels, so the buffer must outlive its use.
void describeImage(FakeProps& image, const ImageLayout& layout, void* pixels) {
    if (layout.depth) image.set(kOfxImageEffectPropPixelDepth, std::string(layout.depth));
    if (layout.components) image.set(kOfxImageEffectPropComponents, std::string(layout.components));
    // Stores a null pointer in a property that exists, which is a different case from leaving the
    // property out through `missing`.
    image.set(kOfxImagePropData, layout.nullData ? nullptr : pixels);
    // Four values in the order x1, y1, x2, y2; set() could declare only one.
    image.defineInts(kOfxImagePropBounds, {layout.bounds.x1, layout.bounds.y1, layout.bounds.x2, layout.bounds.y2});
    image.set(kOfxImagePropRowBytes, layout.rowBytes);
    // Comes last, so it can take away any property set above.
    if (layout.missing) image.remove(layout.missing);
}

struct AcceptCase {
    const char* what;
    ImageLayout layout;
    bool accepted;
};

using HostImageAccess = FrameFixture;

TEST_F(HostImageAccess, AcceptsOnlySoundFloatRgbaImages) {
    // The stride is judged by magnitude against a row of width * 16 bytes: 64 and -64 pass for
    // four pixels, 63 and -60 do not. An empty row needs 0 bytes, so zero width passes with stride
    // 0. The extreme cases need 64-bit arithmetic: INT_MAX - INT_MIN is 2^32 - 1, which would wrap
    // to -1 in 32 bits, and the magnitude of INT_MIN does not fit an int.
    const AcceptCase cases[] = {
        {"float RGBA, tight rows", {}, true},
        {"padded rows, not a multiple of 16", {.rowBytes = 68}, true},
        {"rows stored top-down", {.rowBytes = -64}, true},
        {"zero width", {.bounds = {5, 0, 5, 3}, .rowBytes = 0}, true},
        {"zero height", {.bounds = {0, 7, 4, 7}}, true},
        {"tallest height that fits", {.bounds = {0, 0, 1, INT_MAX}, .rowBytes = 16}, true},
        {"most negative stride", {.bounds = {0, 0, 1, 2}, .rowBytes = INT_MIN}, true},
        {"8-bit", {.depth = kOfxBitDepthByte}, false},
        {"16-bit", {.depth = kOfxBitDepthShort}, false},
        {"half float", {.depth = kOfxBitDepthHalf}, false},
        {"depth in another case", {.depth = "ofxbitdepthfloat"}, false},
        {"no depth", {.depth = nullptr}, false},
        {"RGB", {.components = kOfxImageComponentRGB}, false},
        {"alpha only", {.components = kOfxImageComponentAlpha}, false},
        {"no components", {.components = nullptr}, false},
        {"null data", {.nullData = true}, false},
        {"x2 < x1", {.bounds = {4, 0, 0, 3}}, false},
        {"y2 < y1", {.bounds = {0, 3, 4, 0}}, false},
        {"width beyond int32", {.bounds = {INT_MIN, 0, INT_MAX, 1}, .rowBytes = INT_MAX}, false},
        {"height beyond int32", {.bounds = {0, -1, 1, INT_MAX}, .rowBytes = 16}, false},
        {"rows a byte closer than a row", {.rowBytes = 63}, false},
        {"top-down rows closer than a row", {.rowBytes = -60}, false},
        {"zero stride with pixels", {.rowBytes = 0}, false},
        {"no data pointer", {.missing = kOfxImagePropData}, false},
        {"no bounds", {.missing = kOfxImagePropBounds}, false},
        {"no row stride", {.missing = kOfxImagePropRowBytes}, false},
    };
    // Sized for the default bounds. Some cases claim far more memory, but the checks below compare
    // only addresses and numbers.
    float pixels[4 * 4 * 3] = {};
    for (const AcceptCase& c : cases) {
        // A fresh set for each case, so no property is left over from the one before.
        FakeProps image;
        describeImage(image, c.layout, pixels);
        FakeClip& clip = effect.clips["Source"];
        clip.image = &image;
        // Emptied so that the count after the scope belongs to this case alone.
        host.released.clear();
        {
            // Lives in its own scope so that its destructor has run before the release log is
            // counted.
            const HostImage hostImage(reinterpret_cast<OfxImageClipHandle>(&clip), 1.0);
            EXPECT_EQ(hostImage.accepted(), c.accepted) << c.what;
            // Kept even for a refused image, because the release still needs it.
            EXPECT_EQ(hostImage.handle(), image.handle()) << c.what;
            if (c.accepted) {
                EXPECT_EQ(hostImage.data(), reinterpret_cast<unsigned char*>(pixels)) << c.what;
                EXPECT_EQ(hostImage.rowBytes(), c.layout.rowBytes) << c.what;
                // Widened before subtracting, so the expected value itself cannot overflow int.
                EXPECT_EQ(hostImage.width(), static_cast<std::int64_t>(c.layout.bounds.x2) - c.layout.bounds.x1)
                    << c.what;
                EXPECT_EQ(hostImage.height(), static_cast<std::int64_t>(c.layout.bounds.y2) - c.layout.bounds.y1)
                    << c.what;
            } else {
                // A refused image shows no data and no size, so a loop over its extent would do
                // nothing.
                EXPECT_EQ(hostImage.data(), nullptr) << c.what;
                EXPECT_EQ(hostImage.rowBytes(), 0) << c.what;
                EXPECT_EQ(hostImage.width(), 0) << c.what;
                EXPECT_EQ(hostImage.height(), 0) << c.what;
            }
            // The image must still be held here; it goes back on destruction, not once its
            // properties have been read.
            EXPECT_TRUE(host.released.empty()) << c.what;
        }
        // Refused or not, a fetched image goes back once.
        ASSERT_EQ(host.released.size(), 1u) << c.what;
        // The assertion above ends the test on a wrong count, so index 0 exists.
        EXPECT_EQ(host.released[0], image.handle()) << c.what;
    }
}

TEST_F(HostImageAccess, FailedFetchesLeaveNothingToGiveBack) {
    float pixels[4 * 4 * 3] = {};
    FakeProps image;
    // A fully acceptable layout, so the refusals below can come only from the fetch.
    describeImage(image, {}, pixels);
    FakeClip& clip = effect.clips["Source"];

    // The host reports failure yet writes a handle: it is not ours to release.
    clip.image = &image;
    clip.fetchStatus = kOfxStatFailed;
    {
        const HostImage hostImage(reinterpret_cast<OfxImageClipHandle>(&clip), 0.0);
        EXPECT_FALSE(hostImage.accepted());
        // The fake did write a handle; the failed status must win over it.
        EXPECT_EQ(hostImage.handle(), nullptr);
    }
    // The host reports success with no image.
    clip.image = nullptr;
    // Restored so that the null image is the only thing wrong with the second fetch.
    clip.fetchStatus = kOfxStatOK;
    {
        const HostImage hostImage(reinterpret_cast<OfxImageClipHandle>(&clip), 0.0);
        EXPECT_FALSE(hostImage.accepted());
    }
    // Checked after both scopes have closed, so it covers both destructors.
    EXPECT_TRUE(host.released.empty());
}

// The offset is (y - y1) * rowBytes + (x - x1) * 16. In the first case that is 2 * -64 + 2 * 16 =
// -96, which shows that an offset may be negative.
TEST(PixelAddressing, SignedSixtyFourBitOffsets) {
    // Rows stored top-down step backwards from the first pixel.
    EXPECT_EQ(pixelByteOffset({10, 20, 14, 23}, -64, 12, 22), 2 * -64 + 2 * 16);
    // Rows advance by the stride, not by the width: one padded row of 68 bytes plus three pixels
    // gives 116.
    EXPECT_EQ(pixelByteOffset({10, 20, 14, 23}, 68, 13, 21), 68 + 3 * 16);
    EXPECT_EQ(pixelByteOffset({-5, -5, 5, 5}, 160, -5, -5), 0);
    // Products that overflow 32 bits.
    EXPECT_EQ(pixelByteOffset({0, 0, 1, INT_MAX}, INT_MAX, 0, INT_MAX - 1),
              static_cast<std::int64_t>(INT_MAX - 1) * INT_MAX);
    // Here the subtraction alone leaves 32 bits: the x distance is 2^32 - 2, so the coordinates
    // must be widened before they are subtracted.
    EXPECT_EQ(pixelByteOffset({INT_MIN, 0, INT_MAX, 1}, 0, INT_MAX - 1, 0),
              (static_cast<std::int64_t>(INT_MAX) - 1 - INT_MIN) * 16);
    // The largest distance times the most negative stride is -2^63 + 2^32, which still fits in 64
    // bits.
    EXPECT_EQ(pixelByteOffset({0, INT_MIN, 1, INT_MAX}, INT_MIN, 0, INT_MAX - 1),
              (static_cast<std::int64_t>(INT_MAX) - 1 - INT_MIN) * INT_MIN);
}

TEST_F(HostImageAccess, PixelOfAnAcceptedImage) {
    float pixels[4 * 4 * 3] = {};
    FakeProps image;
    // The data pointer is the start of the buffer's third row and holds y = 200; with the negative
    // stride, y = 202 lands on the buffer's first row.
    describeImage(image, {.bounds = {100, 200, 104, 203}, .rowBytes = -64}, &pixels[4 * 4 * 2]);
    FakeClip& clip = effect.clips["Output"];
    clip.image = &image;
    const HostImage hostImage(reinterpret_cast<OfxImageClipHandle>(&clip), 0.0);
    ASSERT_TRUE(hostImage.accepted());
    // Bounds are half-open: 103 and 202 are the last column and row inside, while x2 = 104 and y2
    // = 203 are already outside.
    EXPECT_TRUE(hostImage.contains(103, 202));
    EXPECT_FALSE(hostImage.contains(104, 202));
    EXPECT_FALSE(hostImage.contains(100, 203));
    // Two rows back and one pixel on is -128 + 16 = -112 bytes, or 28 floats before index 32,
    // hence index 4.
    EXPECT_EQ(hostImage.pixel(101, 202), reinterpret_cast<unsigned char*>(&pixels[4 * 1]));
}

struct PremultCase {
    const char* value;  // null: property missing
    bool premultiplied;
};

// Only the exact unpremultiplied value gives false. A missing property, an opaque clip or the same
// word in another letter case counts as premultiplied.
TEST_F(HostImageAccess, OnlyUnpremultipliedClipsCountAsStraight) {
    const PremultCase cases[] = {
        {nullptr, true},
        {kOfxImageOpaque, true},
        {kOfxImagePreMultiplied, true},
        {kOfxImageUnPreMultiplied, false},
        {"ofximagealphaunpremultiplied", true},
        {"", true},
    };
    for (const PremultCase& c : cases) {
        FakeClip& clip = effect.clips["Source"];
        // The clip is shared by the cases, so the previous value must go before a case that sets
        // none.
        clip.props.clear();
        if (c.value) clip.props.set(kOfxImageEffectPropPreMultiplication, std::string(c.value));
        EXPECT_EQ(isPremultiplied(reinterpret_cast<OfxImageClipHandle>(&clip)), c.premultiplied)
            << (c.value ? c.value : "(missing)");
    }
}

TEST_F(HostImageAccess, AbortIsTheHostsAnswerForThatEffect) {
    // Any nonzero answer means abort, negative ones included.
    for (const auto& [answer, expected] : {std::pair{0, false}, std::pair{1, true}, std::pair{-7, true}}) {
        effect.abortAnswer = answer;
        // Reset so that the handle check below proves the host was asked in this turn, not an
        // earlier one.
        host.abortAskedFor = nullptr;
        EXPECT_EQ(abortRequested(effect.handle()), expected) << answer;
        EXPECT_EQ(host.abortAskedFor, effect.handle());
    }
}

}  // namespace
}  // namespace lumeq::test
