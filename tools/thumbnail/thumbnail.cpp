// lumeq-thumbnail: the small pictures of the repository (bundle icons, the
// README's gallery) from full-size renders, the same bytes on every run.
//
//   lumeq-thumbnail INPUT OUTPUT.png SIZE [--square]
//
// Scales INPUT so that its longer side is SIZE pixels, or with --square cuts
// the centre square first, and writes an 8-bit PNG.
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "lumeq-thumbnail: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool square = argc == 5 && std::string(argv[4]) == "--square";
    if (argc != 4 && !square) return fail("usage: lumeq-thumbnail INPUT OUTPUT.png SIZE [--square]");
    const std::string input = argv[1];
    const std::string output = argv[2];
    int size = 0;
    const std::string sizeText = argv[3];
    const auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    if (ec != std::errc() || end != sizeText.data() + sizeText.size() || size < 1 || size > 4096) {
        return fail("SIZE must be a whole number from 1 to 4096, not '" + sizeText + "'");
    }

    OIIO::ImageBuf source(input);
    if (!source.read(0, 0, true, OIIO::TypeDesc::FLOAT))
        return fail("cannot read '" + input + "': " + source.geterror());
    OIIO::ROI area = source.roi();
    if (square) {
        const int side = std::min(area.width(), area.height());
        const int x = area.xbegin + (area.width() - side) / 2;
        const int y = area.ybegin + (area.height() - side) / 2;
        area = OIIO::ROI(x, x + side, y, y + side, 0, 1, 0, source.nchannels());
        source = OIIO::ImageBufAlgo::cut(source, area);
        area = source.roi();
    }
    const double scale = static_cast<double>(size) / std::max(area.width(), area.height());
    const int width = std::max(1, static_cast<int>(area.width() * scale + 0.5));
    const int height = std::max(1, static_cast<int>(area.height() * scale + 0.5));
    // One thread: the filter's sums then run in the same order on every machine.
    OIIO::ImageBuf small = OIIO::ImageBufAlgo::resize(source, "lanczos3", 0.0f,
                                                      OIIO::ROI(0, width, 0, height, 0, 1, 0, source.nchannels()), 1);
    if (small.has_error()) return fail("cannot scale '" + input + "': " + small.geterror());
    small.specmod().attribute("DateTime", "");
    small.set_write_format(OIIO::TypeDesc::UINT8);
    if (!small.write(output)) return fail("cannot write '" + output + "': " + small.geterror());
    return 0;
}
