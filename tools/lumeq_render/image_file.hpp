// Image files in and out of the renderer. Every image reaches the plug-in as
// 32-bit float RGBA whatever the file held; the output is written back in the
// output file's format, at the input's bit depth where that format allows,
// with the input's metadata, channels beyond colour and alpha, and further
// images of the file where the format can hold them, and never appears
// half-written.
#pragma once

#include <OpenImageIO/imageio.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/image_buffer.hpp"

namespace lumeq::render {

// How the colour channels relate to alpha, as the plug-in is told it.
enum class AlphaState { opaque, premultiplied, unpremultiplied };

// R, G, B, A float per pixel in the buffer the host hands to the plug-in, so
// that a frame is not copied between the file and the plug-in: tight rows
// bottom-up in memory (the file's bottom row first), the layout a device
// whose buffers are host memory reads in place.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::shared_ptr<host::ImageBuffer> buffer;
    AlphaState alpha = AlphaState::opaque;

    // Row `r` of the file (0 its top row), its pixels one after another.
    float* row(int r) { return reinterpret_cast<float*>(buffer->pixelAddress(0, height - 1 - r)); }
    const float* row(int r) const { return reinterpret_cast<const float*>(buffer->pixelAddress(0, height - 1 - r)); }
};

// An image of that size, every pixel zero. Throws std::bad_alloc.
RgbaImage makeRgbaImage(int width, int height, AlphaState alpha);

// A further image of the file (a part of a multi-part EXR, a page, a frame of
// an animation), carried to the output as it was read.
struct FurtherImage {
    OIIO::ImageSpec header;
    std::vector<float> values;  // every channel, as float
};

// What the output keeps from its input.
struct SourceFormat {
    std::string formatName;  // OpenImageIO's name of the input's format ("openexr", "dpx")
    OIIO::ImageSpec header;  // data type, windows and metadata as read (no pixels)
    bool hasAlpha = false;  // the file names an alpha channel and has colour besides
    std::vector<int> extraChannels;  // channels of `header` that are neither colour nor alpha
    std::vector<float> extraValues;  // their values, extraChannels.size() per pixel
    std::vector<FurtherImage> further;
    std::vector<std::string> skippedImages;  // further images that could not be carried (deep ones)
};

struct LoadedImage {
    RgbaImage image;
    SourceFormat source;
};

// The largest side the renderer hands to a plug-in: the GPU engine's limit,
// which no effect of ours goes beyond.
inline constexpr int kMaxImageSide = 16384;

// Memory a frame of this size needs from reading to writing, in bytes.
std::size_t frameMemoryNeed(const OIIO::ImageSpec& header);

// "" when an image of this header may be read within `budget` bytes, else why not.
std::string sizeRefusal(const OIIO::ImageSpec& header, std::size_t budget);

// Half the machine's memory: what one frame may take.
std::size_t defaultMemoryBudget();

// Throws Failure(unreadableInput) with one line naming the file and the reason,
// before allocating anything for a header that claims too much.
LoadedImage readImage(const std::string& path);

// The data type the output is written in: the input's where the output format
// stores it, else the nearest it does (8 bits for JPEG, 16 for deep PNG input).
OIIO::TypeDesc outputDataType(const std::string& formatName, OIIO::TypeDesc input);

// Writes to a temporary file beside `path`, checks that it is whole, and
// renames it into place; on any failure the temporary is removed, an older
// file of that name is left as it was and Failure(unwritableOutput) is thrown.
// Returns one line for each part of the input the format could not hold.
std::vector<std::string> writeImage(const std::string& path, const RgbaImage& image, const SourceFormat& source);

}  // namespace lumeq::render
