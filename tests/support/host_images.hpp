// What the end-to-end tests hand a plug-in through our host: the built
// bundles' paths, and float RGBA ImageBuffers in any layout, filled
// reproducibly or with a value no render writes, with the comparisons the
// tests make on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/image_buffer.hpp"

namespace lumeq::test {

using host::ImageBuffer;
using Rgba = ImageBuffer::Rgba;

// NAME.ofx.bundle in the build tree's bundle folder.
std::filesystem::path bundlePath(const std::string& name);

std::shared_ptr<ImageBuffer> floatImage(OfxRectI bounds, int rowPadding = 0,
                                        host::RowOrder order = host::RowOrder::BottomUp);
// The same pixels in another layout.
std::shared_ptr<ImageBuffer> copyLaidOut(const ImageBuffer& image, int rowPadding, host::RowOrder order);
// Reproducible colours with a wide spread of luminance, a few transparent and
// half-transparent pixels among them.
void fillNoise(ImageBuffer& image, std::uint32_t seed);
std::shared_ptr<ImageBuffer> noiseImage(OfxRectI bounds, std::uint32_t seed, int rowPadding = 0,
                                        host::RowOrder order = host::RowOrder::BottomUp);

// A value no render writes, to see which pixels a render left alone.
inline constexpr Rgba kUntouched{-7.0f, -7.0f, -7.0f, -7.0f};
// A float image with every pixel kUntouched: an output as the host hands it.
std::shared_ptr<ImageBuffer> untouchedImage(OfxRectI bounds, int rowPadding = 0,
                                            host::RowOrder order = host::RowOrder::BottomUp);
// An image of any format, as a host that the plug-in must refuse hands it:
// its first row of bytes set, so that any write to it shows.
std::shared_ptr<ImageBuffer> imageOf(const host::ImageFormat& format, OfxRectI bounds);

// Every pixel byte, rows from y1 up, whatever the depth: for "nothing changed".
std::vector<std::byte> pixelBytes(const ImageBuffer& image);
bool sameBits(const Rgba& a, const Rgba& b);
// The whole allocation (allBytes), with every NaN in a float RGBA pixel's R, G
// or B made the same NaN. IEEE arithmetic leaves the sign and payload of a NaN
// result open, and the order of operands that decides them is the compiler's
// choice; alpha is copied, never computed, so it is compared bit for bit.
std::vector<std::byte> comparableBytes(const ImageBuffer& image);
// The first pixel of `where` (clipped to both images) whose bytes differ, as
// text; empty when all are equal.
std::string firstDifference(const ImageBuffer& actual, const ImageBuffer& expected, OfxRectI where);

}  // namespace lumeq::test
