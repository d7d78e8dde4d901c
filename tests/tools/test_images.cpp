/*
 * Makes test pictures from functions, writes and reads them through OpenImageIO, and gives each
 * test a folder that goes away with it. Pixels are held as floats, row by row with a pixel's
 * channels side by side; writers and reader share this layout, and the library converts to and
 * from the file's type. Image files that cannot be opened, written or read throw
 * std::runtime_error.
 */
#include "tests/tools/test_images.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace lumeq::render::test {

void writeTestImage(const std::filesystem::path& path, int width, int height, int channels, OIIO::TypeDesc type,
                    const std::function<Pixel(int x, int y)>& pixel,
                    const std::vector<std::pair<std::string, std::string>>& attributes, bool unassociatedAlpha) {
    OIIO::ImageSpec header(width, height, channels, type);
    // Two channels mean grey and alpha, named explicitly so that the second is marked as alpha.
    // Their values come from entries 0 and 3 of the pixel, not 0 and 1.
    if (channels == 2) {
        header.channelnames = {"Y", "A"};
        header.alpha_channel = 1;
    }
    for (const auto& [name, value] : attributes) header.attribute(name, value);
    // Tells the writer that the colours given are not multiplied by alpha.
    if (unassociatedAlpha) header.attribute("oiio:UnassociatedAlpha", 1);
    std::vector<float> values;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel p = pixel(x, y);
            if (channels == 2) {
                values.push_back(p[0]);
                values.push_back(p[3]);
            } else {
                for (int c = 0; c < channels; ++c) values.push_back(p[static_cast<std::size_t>(c)]);
            }
        }
    }
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path.string());
    // Each step runs only if the one before succeeded. close is checked too, as some data may
    // reach the file only then.
    if (!out || !out->open(path.string(), header) || !out->write_image(OIIO::TypeDesc::FLOAT, values.data()) ||
        !out->close()) {
        throw std::runtime_error("cannot write test image " + path.string());
    }
}

// The first open receives every header, because formats such as OpenEXR must know all parts before
// any pixels are written. Each image's values must fill the size and channel count in its own
// header.
void writeTestImages(const std::filesystem::path& path, const std::vector<TestImage>& images) {
    std::vector<OIIO::ImageSpec> headers;
    for (const TestImage& image : images) headers.push_back(image.header);
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path.string());
    bool ok = out && out->open(path.string(), static_cast<int>(headers.size()), headers.data());
    for (std::size_t i = 0; ok && i < images.size(); ++i) {
        // The first open already stands at image 0, so only later ones are appended: two images
        // give write, open, write.
        ok = (i == 0 || out->open(path.string(), headers[i], OIIO::ImageOutput::AppendSubimage)) &&
             out->write_image(OIIO::TypeDesc::FLOAT, images[i].values.data());
    }
    if (!ok || !out->close()) throw std::runtime_error("cannot write test images " + path.string());
}

// Builds the picture in memory only. The channel count is the number of names, and `alphaChannel`
// is an index into them.
TestImage channelImage(int width, int height, const std::vector<std::string>& names, OIIO::TypeDesc type,
                       const std::function<float(int x, int y, int channel)>& value, int alphaChannel) {
    TestImage image;
    image.width = width;
    image.height = height;
    image.channels = static_cast<int>(names.size());
    image.header = OIIO::ImageSpec(width, height, image.channels, type);
    image.header.channelnames = names;
    image.header.alpha_channel = alphaChannel;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < image.channels; ++c) image.values.push_back(value(x, y, c));
        }
    }
    return image;
}

int imageCount(const std::filesystem::path& path) {
    std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path.string());
    if (!in) throw std::runtime_error("cannot open " + path.string() + ": " + OIIO::geterror());
    // An opened file has at least one image, so the search starts at index 1. With three images,
    // seeking to 1 and 2 works, 3 fails, and the count is 3.
    int count = 1;
    while (in->seek_subimage(count, 0)) ++count;
    return count;
}

TestImage readTestImage(const std::filesystem::path& path, int subimage) {
    OIIO::ImageSpec config;
    // Asks the reader not to multiply colours by alpha, so tests see unassociated values as the
    // file stores them.
    config.attribute("oiio:UnassociatedAlpha", 1);
    std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path.string(), &config);
    if (!in) throw std::runtime_error("cannot open " + path.string() + ": " + OIIO::geterror());
    if (!in->seek_subimage(subimage, 0))
        throw std::runtime_error("no image " + std::to_string(subimage) + " in " + path.string());
    TestImage image;
    // Must follow the seek, since spec() describes the current image.
    image.header = in->spec();
    image.width = image.header.width;
    image.height = image.header.height;
    image.channels = image.header.nchannels;
    // The cast comes first so that the whole product is computed in size_t rather than int.
    image.values.resize(static_cast<std::size_t>(image.width) * image.height * image.channels);
    if (!in->read_image(subimage, 0, 0, image.channels, OIIO::TypeDesc::FLOAT, image.values.data())) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return image;
}

Pixel gradientPixel(int x, int y) {
    // Even codes from 0 to 254, rising and falling back so that no size wraps
    // into a sharp edge (JPEG would blur one).
    const auto code = [](int k) {
        // Folds k into 0 to 127 and back: 127 gives the peak 254/255, and 130 becomes 124, giving
        // 248/255. k must not be negative.
        int m = k % 254;
        if (m > 127) m = 254 - m;
        return static_cast<float>(2 * m) / 255.0f;
    };
    // Red follows x, green follows y and blue both, so a flipped or swapped axis changes the
    // picture.
    return {code(10 + 20 * x), code(40 + 14 * y), code(30 + 6 * x + 8 * y), 1.0f};
}

// Repeatable noise: the same position gives the same colour in every run. Unsigned arithmetic lets
// the multiplications wrap in a defined way.
Pixel noisePixel(int x, int y) {
    const auto hash = [](unsigned v) {
        v ^= v >> 16;
        v *= 0x7feb352dU;
        v ^= v >> 15;
        v *= 0x846ca68bU;
        v ^= v >> 16;
        // Keeps eight bits, so each value is a whole 8-bit code divided by 255.
        return static_cast<float>(v & 0xff) / 255.0f;
    };
    // Each pixel takes three seeds of its own: in row 0, x = 0 uses 0 to 2 and x = 1 uses 3 to 5.
    // Rows start 65537 apart, so they don't overlap up to a width of 21845.
    const unsigned seed = static_cast<unsigned>(y) * 65537U + static_cast<unsigned>(x) * 3U;
    return {hash(seed), hash(seed + 1), hash(seed + 2), 1.0f};
}

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumeq-render-test-XXXXXX").string();
    // mkdtemp replaces the X's in place and creates the folder, so `pattern` holds the real name
    // afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // With an error code remove_all reports failure without throwing a filesystem error out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TemporaryFolder::files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare with a fixed list. Subfolders are
    // listed by name but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

// Binary mode keeps the bytes unchanged for exact comparison. A file that cannot be opened gives
// an empty string, as an empty file does.
std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace lumeq::render::test
