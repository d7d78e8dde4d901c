// Tiny image files for the renderer's tests, made and read back with
// OpenImageIO directly rather than through the code under test.
#pragma once

#include <OpenImageIO/imageio.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lumeq::render::test {

using Pixel = std::array<float, 4>;

struct TestImage {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<float> values;  // `channels` floats per pixel, top row first
    OIIO::ImageSpec header;

    const float* at(int x, int y) const { return values.data() + (static_cast<std::size_t>(y) * width + x) * channels; }
};

// Writes `channels` (1 to 4) of `pixel(x, y)` (y = 0 is the top row) as `type`,
// with `attributes` added as string metadata.
void writeTestImage(const std::filesystem::path& path, int width, int height, int channels, OIIO::TypeDesc type,
                    const std::function<Pixel(int x, int y)>& pixel,
                    const std::vector<std::pair<std::string, std::string>>& attributes = {},
                    bool unassociatedAlpha = false);

// Reads every channel of one image of the file as float, with alpha as
// stored (not associated).
TestImage readTestImage(const std::filesystem::path& path, int subimage = 0);

// An image of channels named `names` (alpha the one at `alphaChannel`, or
// none), each value given by `value`, its header written as `type`.
TestImage channelImage(int width, int height, const std::vector<std::string>& names, OIIO::TypeDesc type,
                       const std::function<float(int x, int y, int channel)>& value, int alphaChannel = -1);

// Writes each image as one image of a multi-image file (parts of an EXR).
void writeTestImages(const std::filesystem::path& path, const std::vector<TestImage>& images);

// How many images (parts, pages, frames) the file holds.
int imageCount(const std::filesystem::path& path);

// A smooth picture whose values are exact in 8-bit and 16-bit files and stay
// exact when halved: even multiples of 1/255.
Pixel gradientPixel(int x, int y);

// Values that no format compresses much: large files from small images.
Pixel noisePixel(int x, int y);

// A fresh folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // File names in the folder, sorted.
    std::vector<std::string> files() const;

private:
    std::filesystem::path path_;
};

std::string readBytes(const std::filesystem::path& path);

}  // namespace lumeq::render::test
