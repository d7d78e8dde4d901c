// What a host's working space and proxy show. First the share of pixels that
// Pixel Sort's thresholds pick on the still as a file holds it (display-encoded)
// and after a linear-light host's conversion. Then both effects rendered through our host at render scale 1,
// 0.5 and 0.25 (images of the reduced size with a matching window, as a host's
// proxy mode gives them), against the full-size frame reduced by averaging.
// Prints Scribble's mean coverage and each effect's mean difference from the
// full frame reduced, and whether Pixel Sort at a reduced scale is exactly
// Pixel Sort at scale 1 on the same reduced image.
//
//   render_scale_measure [image]   (default: samples/landscape.png, 1920x1080)
#include <OpenImageIO/imagebuf.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/host.hpp"
#include "host/image_buffer.hpp"
#include "host/instance.hpp"
#include "host/plugin.hpp"

namespace {

using lumeq::host::ImageBuffer;
using Image = std::shared_ptr<ImageBuffer>;

// The file's pixels as float RGBA, rows counted upward as in OFX.
Image readImage(const std::string& path) {
    OIIO::ImageBuf file(path);
    if (!file.read(0, 0, true, OIIO::TypeDesc::FLOAT)) throw std::runtime_error(file.geterror());
    const OIIO::ImageSpec& spec = file.spec();
    auto image = std::make_shared<ImageBuffer>(OfxRectI{0, 0, spec.width, spec.height});
    std::vector<float> pixel(static_cast<std::size_t>(spec.nchannels));
    for (int row = 0; row < spec.height; ++row) {
        for (int x = 0; x < spec.width; ++x) {
            file.getpixel(x, row, pixel.data(), spec.nchannels);
            const float a = spec.nchannels >= 4 ? pixel[3] : 1.0f;
            const float g = spec.nchannels >= 3 ? pixel[1] : pixel[0];
            const float b = spec.nchannels >= 3 ? pixel[2] : pixel[0];
            image->setPixel(x, spec.height - 1 - row, {pixel[0], g, b, a});
        }
    }
    return image;
}

// Averages factor x factor blocks: the full-size frame as a proxy would show it.
Image reduce(const ImageBuffer& full, int factor) {
    const int w = full.width() / factor, h = full.height() / factor;
    auto out = std::make_shared<ImageBuffer>(OfxRectI{0, 0, w, h});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ImageBuffer::Rgba sum{};
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const ImageBuffer::Rgba p = full.pixel(x * factor + dx, y * factor + dy);
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            for (float& v : sum) v /= float(factor * factor);
            out->setPixel(x, y, sum);
        }
    }
    return out;
}

// Mean of the red channel: with white lines on black paper and "Intensidade" 1
// (Scribble's default preset), the ink coverage.
double meanRed(const ImageBuffer& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += image.pixel(x, y)[0];
    return sum / (double(image.width()) * image.height());
}

double meanAbsDifference(const ImageBuffer& a, const ImageBuffer& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c) sum += std::fabs(double(a.pixel(x, y)[c]) - b.pixel(x, y)[c]);
    return sum / (3.0 * a.width() * a.height());
}

double luminance(const ImageBuffer::Rgba& p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

// The sRGB transfer function undone, as a linear-light workflow hands frames over.
float toLinear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

double shareWithin(const ImageBuffer& image, double minimum, double maximum, bool linear) {
    std::size_t picked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            ImageBuffer::Rgba p = image.pixel(x, y);
            if (linear)
                for (int c = 0; c < 3; ++c) p[c] = toLinear(p[c]);
            const double l = luminance(p);
            if (l >= minimum && l <= maximum) ++picked;
        }
    return double(picked) / (double(image.width()) * image.height());
}

struct Effect {
    lumeq::host::Host host;
    std::unique_ptr<lumeq::host::Plugin> plugin;
    std::unique_ptr<lumeq::host::Instance> instance;

    explicit Effect(const char* bundle) {
        plugin = host.loadPlugin(std::filesystem::path(LUMEQ_BUNDLE_DIR) / (std::string(bundle) + ".ofx.bundle"));
        if (plugin->loadAndDescribe() != kOfxStatOK) throw std::runtime_error(std::string(bundle) + " did not load");
        instance = plugin->createInstance();
    }

    Image render(const Image& source, double scale) {
        auto output = std::make_shared<ImageBuffer>(source->bounds());
        const OfxStatus status = instance->render({.window = source->bounds(),
                                                   .scaleX = scale,
                                                   .scaleY = scale,
                                                   .images = {{"Source", source}, {"Output", output}}});
        if (status != kOfxStatOK) throw std::runtime_error("render failed at scale " + std::to_string(scale));
        return output;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : LUMEQ_SOURCE_DIR "/samples/landscape.png";
    const Image full = readImage(path);
    std::printf("%s, %d x %d\n\n", path.c_str(), full->width(), full->height());
    const int factors[] = {1, 2, 4};

    std::printf("Pixels Pixel Sort's thresholds pick  display-encoded  linear light\n");
    const struct {
        const char* preset;
        double minimum, maximum;
    } thresholds[] = {
        {"Arrasto horizontal (default)", 0.15, 1.0}, {"Sombras rasgadas", 0.0, 0.48}, {"Rastro de luz", 0.58, 1.0}};
    for (const auto& t : thresholds) {
        std::printf("  %-28s %.2f to %.2f   %5.1f %%          %5.1f %%\n", t.preset, t.minimum, t.maximum,
                    100 * shareWithin(*full, t.minimum, t.maximum, false),
                    100 * shareWithin(*full, t.minimum, t.maximum, true));
    }
    std::printf("\n");

    Effect scribble("QYXScribble");
    const Image scribbleFull = scribble.render(full, 1.0);
    std::printf("Scribble (default preset)\n");
    std::printf("  scale  size        coverage  full frame reduced  mean |difference|\n");
    for (int factor : factors) {
        const Image source = factor == 1 ? full : reduce(*full, factor);
        const Image proxy = factor == 1 ? scribbleFull : scribble.render(source, 1.0 / factor);
        const Image reference = factor == 1 ? scribbleFull : reduce(*scribbleFull, factor);
        std::printf("  %-5.2f  %4d x %-4d  %.4f    %.4f              %.4f\n", 1.0 / factor, source->width(),
                    source->height(), meanRed(*proxy), meanRed(*reference), meanAbsDifference(*proxy, *reference));
    }

    Effect pixelSort("QYXPixelSort");
    const Image sortedFull = pixelSort.render(full, 1.0);
    std::printf("\nPixel Sort (default preset)\n");
    std::printf("  scale  size        same as scale 1 on that image  mean |difference| from full frame reduced\n");
    for (int factor : factors) {
        const Image source = factor == 1 ? full : reduce(*full, factor);
        const Image proxy = pixelSort.render(source, 1.0 / factor);
        const Image unscaled = pixelSort.render(source, 1.0);
        const Image reference = factor == 1 ? sortedFull : reduce(*sortedFull, factor);
        std::printf("  %-5.2f  %4d x %-4d  %-29s  %.4f\n", 1.0 / factor, source->width(), source->height(),
                    proxy->pixelBytes() == unscaled->pixelBytes() ? "yes, bit for bit" : "NO",
                    meanAbsDifference(*proxy, *reference));
    }
    return 0;
}
