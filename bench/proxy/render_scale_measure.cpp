// What a host's working space and proxy show. First the share of pixels that
// Pixel Sort's thresholds pick on the still as a file holds it (display-encoded)
// and after a linear-light host's conversion. Then both effects rendered through our host at render scale 1,
// 0.5 and 0.25 (images of the reduced size with a matching window, as a host's
// proxy mode gives them), against the full-size frame reduced by averaging.
// Prints, for every Scribble preset, the mean coverage and the correlation of
// the coverage blurred over 9 x 9 pixels (radius 4) between the proxy and the
// full frame reduced, also at a render scale that differs between the axes;
// for Pixel Sort, the mean difference from the full frame reduced, and whether
// Pixel Sort at a reduced scale is exactly Pixel Sort at scale 1 on the same
// reduced image.
//
//   render_scale_measure [image [resolution]]
//     image: default samples/landscape.png, 1920x1080
//     resolution: Scribble's "Processamento" entry, 0 Leve (the default), 1 Equilibrado, 2 Original
#include <OpenImageIO/imagebuf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/host.hpp"
#include "host/image_buffer.hpp"
#include "host/instance.hpp"
#include "host/plugin.hpp"
#include "scribble/scribble_controls.hpp"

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

// Averages fx x fy blocks: the full-size frame as a proxy would show it.
Image reduce(const ImageBuffer& full, int fx, int fy) {
    const int w = full.width() / fx, h = full.height() / fy;
    auto out = std::make_shared<ImageBuffer>(OfxRectI{0, 0, w, h});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ImageBuffer::Rgba sum{};
            for (int dy = 0; dy < fy; ++dy)
                for (int dx = 0; dx < fx; ++dx) {
                    const ImageBuffer::Rgba p = full.pixel(x * fx + dx, y * fy + dy);
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            for (float& v : sum) v /= float(fx * fy);
            out->setPixel(x, y, sum);
        }
    }
    return out;
}
Image reduce(const ImageBuffer& full, int factor) { return reduce(full, factor, factor); }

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

// The red channel blurred over (2r + 1) x (2r + 1) boxes, clipped at the edges.
std::vector<double> blurredRed(const ImageBuffer& image, int r) {
    const int w = image.width(), h = image.height();
    std::vector<double> out(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            int n = 0;
            for (int v = std::max(0, y - r); v <= std::min(h - 1, y + r); ++v)
                for (int u = std::max(0, x - r); u <= std::min(w - 1, x + r); ++u, ++n) sum += image.pixel(u, v)[0];
            out[std::size_t(y) * std::size_t(w) + std::size_t(x)] = sum / n;
        }
    return out;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
    ma /= double(a.size());
    mb /= double(b.size());
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

// UTF-8 text padded to a width in characters.
std::string padded(const char* text, std::size_t width) {
    std::string s = text;
    std::size_t characters = 0;
    for (char c : s) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (characters < width) s.append(width - characters, ' ');
    return s;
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

    Image render(const Image& source, double scale) { return render(source, scale, scale); }
    Image render(const Image& source, double scaleX, double scaleY) {
        auto output = std::make_shared<ImageBuffer>(source->bounds());
        const OfxStatus status = instance->render({.window = source->bounds(),
                                                   .scaleX = scaleX,
                                                   .scaleY = scaleY,
                                                   .images = {{"Source", source}, {"Output", output}}});
        if (status != kOfxStatOK)
            throw std::runtime_error("render failed at scale " + std::to_string(scaleX) + " x " +
                                     std::to_string(scaleY));
        return output;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : LUMEQ_SOURCE_DIR "/samples/landscape.png";
    const int resolution = argc > 2 ? std::atoi(argv[2]) : 0;
    const char* resolutions[] = {"Leve", "Equilibrado", "Original"};
    if (resolution < 0 || resolution > 2) throw std::runtime_error("resolution must be 0, 1 or 2");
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

    // Each preset with white lines on black paper, so that the red channel is
    // the ink's coverage; "Sobre o vídeo" draws the same strokes as "Branco no
    // preto", on the picture, so it is measured on paper.
    Effect scribble("QYXScribble");
    const char* presets[] = {"Caneta", "Linhas claras", "Rabisco denso", "Sobre o vídeo"};
    const struct { int fx, fy; } reductions[] = {{2, 2}, {4, 4}, {2, 4}};
    std::printf(
        "Scribble: mean coverage of the proxy and of the full frame reduced, and the correlation of the\n"
        "two blurred over 9 x 9 pixels, \"Processamento\" %s; last, the same for the reduced image\n"
        "drawn as if it were a full frame (the render scale ignored)\n",
        resolutions[resolution]);
    std::printf(
        "  preset          scale        size        proxy   full reduced  difference  correlation"
        "  ignored: difference  correlation\n");
    for (int preset = 1; preset <= 4; ++preset) {
        scribble.instance->userEdit(lumeq::kPresetControlName, preset);
        scribble.instance->userEdit(lumeq::scribble::kParamResolution, resolution);
        if (scribble.instance->intValue(lumeq::scribble::kParamStyle) == 2)
            scribble.instance->userEdit(lumeq::scribble::kParamStyle, 1);
        for (const char* colour :
             {lumeq::scribble::kParamLineRed, lumeq::scribble::kParamLineGreen, lumeq::scribble::kParamLineBlue})
            scribble.instance->userEdit(colour, 1.0);
        for (const char* colour :
             {lumeq::scribble::kParamPaperRed, lumeq::scribble::kParamPaperGreen, lumeq::scribble::kParamPaperBlue})
            scribble.instance->userEdit(colour, 0.0);
        const Image scribbleFull = scribble.render(full, 1.0);
        for (const auto& r : reductions) {
            const Image source = reduce(*full, r.fx, r.fy);
            const Image proxy = scribble.render(source, 1.0 / r.fx, 1.0 / r.fy);
            const Image unscaled = scribble.render(source, 1.0);
            const Image reference = reduce(*scribbleFull, r.fx, r.fy);
            const std::vector<double> blurredReference = blurredRed(*reference, 4);
            const double p = meanRed(*proxy), f = meanRed(*reference), u = meanRed(*unscaled);
            char scale[32];
            std::snprintf(scale, sizeof scale, r.fx == r.fy ? "%.2f" : "%.2f x %.2f", 1.0 / r.fx, 1.0 / r.fy);
            std::printf("  %s %-12s %4d x %-4d  %.4f  %.4f        %+6.1f %%    %.4f       %+6.1f %%            %.4f\n",
                        padded(presets[preset - 1], 15).c_str(), scale, source->width(), source->height(), p, f,
                        100 * (p - f) / f, correlation(blurredRed(*proxy, 4), blurredReference), 100 * (u - f) / f,
                        correlation(blurredRed(*unscaled, 4), blurredReference));
        }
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
