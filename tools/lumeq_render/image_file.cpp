#include "image_file.hpp"

#include <unistd.h>

#include <OpenImageIO/filesystem.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>

#include "channel_plan.hpp"
#include "exit_codes.hpp"
#include "whole_file.hpp"

namespace lumeq::render {
namespace {

namespace fs = std::filesystem;

Failure unreadable(const std::string& path, const std::string& reason) {
    return Failure(ExitCode::unreadableInput, "cannot read '" + path + "': " + reason);
}

Failure unwritable(const std::string& path, const std::string& reason) {
    return Failure(ExitCode::unwritableOutput, "cannot write '" + path + "': " + reason);
}

// OpenImageIO's messages may span lines; the user gets one.
std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text.empty() ? "unknown error" : text;
}

// Metadata that describes how this particular file was encoded rather than
// the picture; carrying it over would force the output's encoding.
bool isEncodingDetail(const std::string& name) {
    return name == "oiio:BitsPerSample" || name == "oiio:UnassociatedAlpha" || name == "oiio:subimages" ||
           name == "oiio:Movie" || name == "oiio:LoopCount" || name == "oiio:FramesPerSecond";
}

// Formats whose writers store the bit count the reader reported (10-bit DPX,
// 12-bit TIFF), so a file goes back at the depth it came in.
bool keepsBitsPerSample(const std::string& format) { return format == "dpx" || format == "tiff"; }

// The output's header: size, windows and metadata of `from`, channels named
// `names`, the data type for `format`.
OIIO::ImageSpec outputHeader(const OIIO::ImageSpec& from, const std::string& sourceFormat, const std::string& format,
                             const std::vector<std::string>& names) {
    OIIO::ImageSpec header(from.width, from.height, static_cast<int>(names.size()),
                           outputDataType(format, from.format));
    for (const OIIO::ParamValue& attribute : from.extra_attribs) {
        if (!isEncodingDetail(attribute.name().string())) header.extra_attribs.push_back(attribute);
    }
    if (keepsBitsPerSample(format) && format == sourceFormat) {
        if (const int bits = from.get_int_attribute("oiio:BitsPerSample", 0); bits > 0) {
            header.attribute("oiio:BitsPerSample", bits);
        }
    }
    // Writers stamp the time of writing when the input carries none; an
    // empty stamp leaves it out, so a frame rendered again, on any machine,
    // gives the same file.
    if (!from.find_attribute("DateTime")) header.attribute("DateTime", "");
    header.x = from.x;
    header.y = from.y;
    header.full_x = from.full_x;
    header.full_y = from.full_y;
    header.full_width = from.full_width;
    header.full_height = from.full_height;
    header.channelnames = names;
    return header;
}

std::string nameList(const OIIO::ImageSpec& header, const std::vector<int>& channels) {
    std::string list;
    for (int c : channels) list += (list.empty() ? "" : ", ") + std::string(header.channel_name(c));
    return list;
}

bool encodesIntoMemory(const std::string& format) { return format == "png" || format == "jpeg"; }

// Reads a written temporary back whole: a writer that loses a failed write
// (PNG's on a full disk) leaves a file that does not read.
std::string readBackProblem(const std::string& temporary, int images) {
    std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(temporary);
    if (!input) return oneLine(OIIO::geterror());
    for (int s = 0; s < images; ++s) {
        if (!input->seek_subimage(s, 0)) return "the written file is incomplete";
        const OIIO::ImageSpec& header = input->spec();
        std::vector<float> values(header.image_pixels() * static_cast<std::size_t>(header.nchannels));
        if (!input->read_image(s, 0, 0, header.nchannels, OIIO::TypeDesc::FLOAT, values.data())) {
            return "the written file does not read back: " + oneLine(input->geterror());
        }
    }
    return "";
}

}  // namespace

std::size_t frameMemoryNeed(const OIIO::ImageSpec& header) {
    const std::size_t pixels = static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height);
    const std::size_t channels = static_cast<std::size_t>(std::max(header.nchannels, 0));
    // The file's values and the output's as float, the plug-in's RGBA source
    // and output, and the host's two buffers; the encoded file besides.
    const std::size_t perPixel = sizeof(float) * (2 * channels + 4 * 4) + sizeof(float) * channels;
    if (pixels != 0 && perPixel > std::numeric_limits<std::size_t>::max() / pixels) {
        return std::numeric_limits<std::size_t>::max();
    }
    return pixels * perPixel;
}

std::string sizeRefusal(const OIIO::ImageSpec& header, std::size_t budget) {
    const std::string size = std::to_string(header.width) + "x" + std::to_string(header.height);
    if (header.width > kMaxImageSide || header.height > kMaxImageSide) {
        return "the image claims " + size + " pixels; the effects take at most " + std::to_string(kMaxImageSide) +
               " a side";
    }
    if (header.nchannels > 1024) return "the image claims " + std::to_string(header.nchannels) + " channels";
    const std::size_t need = frameMemoryNeed(header);
    if (need > budget) {
        return "a " + size + " image of " + std::to_string(header.nchannels) + " channels needs " +
               std::to_string(need >> 20) + " MiB, more than the " + std::to_string(budget >> 20) +
               " MiB a frame may use";
    }
    return "";
}

std::size_t defaultMemoryBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::size_t{4} << 30;
    return static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(pageSize);
}

LoadedImage readImage(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw unreadable(path, "no such file");
    if (fs::is_directory(path, ec)) throw unreadable(path, "is a folder");

    // Ask for the stored values as they are, so the plug-in can be told the
    // file's own alpha association instead of a conversion of it.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(path, &config);
    if (!input) throw unreadable(path, oneLine(OIIO::geterror()));

    const OIIO::ImageSpec header = input->spec();
    if (header.deep) throw unreadable(path, "deep images are not supported");
    if (header.depth > 1) throw unreadable(path, "volume images are not supported");
    if (header.width <= 0 || header.height <= 0 || header.nchannels <= 0) throw unreadable(path, "the image is empty");

    // What a header claims is checked before anything is allocated for it.
    std::size_t budget = defaultMemoryBudget();
    if (const std::string refusal = sizeRefusal(header, budget); !refusal.empty()) throw unreadable(path, refusal);
    budget -= frameMemoryNeed(header);

    const int channels = header.nchannels;
    const std::size_t pixelCount = static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height);
    const ChannelMap map = mapChannels(header);

    LoadedImage loaded;
    std::vector<float> stored;
    try {
        stored.resize(pixelCount * static_cast<std::size_t>(channels));
        loaded.image.pixels.resize(pixelCount * 4);
        loaded.source.extraValues.resize(pixelCount * map.extras.size());
    } catch (const std::bad_alloc&) {
        throw unreadable(path, "not enough memory for a " + std::to_string(header.width) + "x" +
                                   std::to_string(header.height) + " image");
    }
    if (!input->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, stored.data())) {
        throw unreadable(path, oneLine(input->geterror()));
    }

    float* out = loaded.image.pixels.data();
    float* extra = loaded.source.extraValues.data();
    const float* in = stored.data();
    for (std::size_t p = 0; p < pixelCount; ++p, in += channels, out += 4) {
        for (int k = 0; k < 3; ++k) out[k] = map.colour[k] >= 0 ? in[map.colour[k]] : 0.0f;
        out[3] = map.alpha >= 0 ? in[map.alpha] : 1.0f;
        for (int c : map.extras) *extra++ = in[c];
    }

    loaded.image.width = header.width;
    loaded.image.height = header.height;
    if (map.alpha < 0) {
        loaded.image.alpha = AlphaState::opaque;
    } else if (header.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0) {
        loaded.image.alpha = AlphaState::unpremultiplied;
    } else {
        loaded.image.alpha = AlphaState::premultiplied;
    }
    loaded.source.formatName = input->format_name();
    loaded.source.header = header;
    loaded.source.hasAlpha = map.alpha >= 0;
    loaded.source.extraChannels = map.extras;

    // Further images are carried as they are, each checked like the first.
    for (int s = 1; input->seek_subimage(s, 0); ++s) {
        const OIIO::ImageSpec further = input->spec();
        if (further.deep || further.depth > 1 || further.width <= 0 || further.height <= 0 || further.nchannels <= 0) {
            loaded.source.skippedImages.push_back("image " + std::to_string(s) + " (deep, volume or empty)");
            continue;
        }
        if (const std::string refusal = sizeRefusal(further, budget); !refusal.empty()) {
            throw unreadable(path, "image " + std::to_string(s) + ": " + refusal);
        }
        budget -= frameMemoryNeed(further);
        FurtherImage image;
        image.header = further;
        try {
            image.values.resize(further.image_pixels() * static_cast<std::size_t>(further.nchannels));
        } catch (const std::bad_alloc&) {
            throw unreadable(path, "not enough memory for image " + std::to_string(s));
        }
        if (!input->read_image(s, 0, 0, further.nchannels, OIIO::TypeDesc::FLOAT, image.values.data())) {
            throw unreadable(path, oneLine(input->geterror()));
        }
        loaded.source.further.push_back(std::move(image));
    }
    return loaded;
}

OIIO::TypeDesc outputDataType(const std::string& formatName, OIIO::TypeDesc input) {
    using OIIO::TypeDesc;
    const TypeDesc::BASETYPE base = static_cast<TypeDesc::BASETYPE>(input.basetype);
    const bool narrowInteger = base == TypeDesc::UINT8 || base == TypeDesc::INT8;
    if (formatName == "jpeg") return TypeDesc::UINT8;
    if (formatName == "png") {
        if (narrowInteger) return TypeDesc::UINT8;
        return TypeDesc::UINT16;
    }
    if (formatName == "openexr") {
        // Half holds 8-bit data without loss; wider integers need float.
        if (base == TypeDesc::HALF || narrowInteger) return TypeDesc::HALF;
        return TypeDesc::FLOAT;
    }
    if (base == TypeDesc::UNKNOWN || base == TypeDesc::NONE) return TypeDesc::FLOAT;
    return input;  // TIFF and the rest take the input's type or convert it themselves
}

std::vector<std::string> writeImage(const std::string& path, const RgbaImage& image, const SourceFormat& source) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw unwritable(path, "is a folder");
    std::unique_ptr<OIIO::ImageOutput> output = OIIO::ImageOutput::create(path);
    if (!output) {
        const std::string extension = fs::path(path).extension().string();
        throw unwritable(path, extension.empty() ? "no file extension to tell the image format"
                                                 : "no image format writes '" + extension + "' files");
    }
    const std::string format = output->format_name();
    std::vector<std::string> notes;

    const bool keepAlpha = source.hasAlpha && output->supports("alpha");
    const bool keepExtras = !source.extraChannels.empty() && output->supports("nchannels");
    if (!source.extraChannels.empty() && !keepExtras) {
        notes.push_back(format + " files cannot hold channels beyond colour and alpha; " +
                        nameList(source.header, source.extraChannels) + " left out");
    }
    const bool keepFurther = !source.further.empty() && output->supports("multiimage");
    if (!source.further.empty() && !keepFurther) {
        notes.push_back(format + " files hold one image; the input's " + std::to_string(source.further.size()) +
                        " further image(s) left out");
    }
    for (const std::string& skipped : source.skippedImages) notes.push_back(skipped + " of the input left out");

    std::vector<std::string> names = {"R", "G", "B"};
    if (keepAlpha) names.push_back("A");
    const std::size_t colourChannels = names.size();
    const std::size_t extraCount = source.extraChannels.size();
    if (keepExtras) {
        for (int c : source.extraChannels) names.emplace_back(source.header.channel_name(c));
    }
    const std::size_t channels = names.size();

    std::vector<OIIO::ImageSpec> headers;
    headers.push_back(outputHeader(source.header, source.formatName, format, names));
    OIIO::ImageSpec& header = headers.front();
    // Set either way: a header made for four channels takes the fourth for alpha.
    header.alpha_channel = keepAlpha ? 3 : -1;
    if (keepExtras && output->supports("channelformats") && !source.header.channelformats.empty()) {
        // Depth and other extras keep their own type beside the colour's.
        for (std::size_t c = 0; c < channels; ++c) header.channelformats.push_back(header.format);
        for (std::size_t e = 0; e < extraCount; ++e) {
            header.channelformats[colourChannels + e] = source.header.channelformat(source.extraChannels[e]);
        }
    }

    // Straight colour stays straight where the format can say so; OpenEXR
    // stores premultiplied colour only. A format without alpha gets the colour
    // over black, whatever the input's association: premultiplied colour.
    const bool straight = source.hasAlpha && image.alpha == AlphaState::unpremultiplied;
    const bool premultiplyNow = straight && (!keepAlpha || format == "openexr");
    if (straight && !premultiplyNow) header.attribute("oiio:UnassociatedAlpha", 1);

    const std::size_t pixelCount = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    std::vector<float> data;
    try {
        data.resize(pixelCount * channels);
    } catch (const std::bad_alloc&) {
        throw unwritable(path, "not enough memory");
    }
    const float* in = image.pixels.data();
    const float* extra = source.extraValues.data();
    float* out = data.data();
    for (std::size_t p = 0; p < pixelCount; ++p, in += 4, out += channels, extra += extraCount) {
        const float scale = premultiplyNow ? in[3] : 1.0f;
        out[0] = in[0] * scale;
        out[1] = in[1] * scale;
        out[2] = in[2] * scale;
        if (keepAlpha) out[3] = in[3];
        if (keepExtras) std::copy(extra, extra + extraCount, out + colourChannels);
    }
    if (keepFurther) {
        for (const FurtherImage& further : source.further) {
            headers.push_back(outputHeader(further.header, source.formatName, format, further.header.channelnames));
            headers.back().alpha_channel = alphaChannelOf(further.header);
        }
    }

    // PNG and JPEG are encoded into memory and the bytes go to the disk
    // through checked writes: PNG's writer loses a failed write and JPEG's
    // ends the process on one. The other writers write the temporary
    // themselves (some write broken files into memory) and it is read back
    // whole before it may replace anything.
    std::vector<unsigned char> bytes;
    OIIO::Filesystem::IOVecOutput memory(bytes);
    const bool inMemory = encodesIntoMemory(format) && output->supports("ioproxy") && output->set_ioproxy(&memory);
    TemporaryFile temporary(inMemory ? "" : temporaryPathBeside(path));
    const std::string target = inMemory ? path : temporary.path();

    const int images = static_cast<int>(headers.size());
    if (!output->open(target, images, headers.data())) throw unwritable(path, oneLine(output->geterror()));
    bool written = output->write_image(OIIO::TypeDesc::FLOAT, data.data());
    for (int s = 1; written && s < images; ++s) {
        written =
            output->open(target, headers[static_cast<std::size_t>(s)], OIIO::ImageOutput::AppendSubimage) &&
            output->write_image(OIIO::TypeDesc::FLOAT, source.further[static_cast<std::size_t>(s - 1)].values.data());
    }
    const bool closed = output->close();
    if (!written || !closed) throw unwritable(path, oneLine(output->geterror()));

    if (inMemory) {
        if (const std::string reason = writeWholeFile(path, bytes); !reason.empty()) throw unwritable(path, reason);
        return notes;
    }
    if (const std::string problem = readBackProblem(temporary.path(), images); !problem.empty()) {
        throw unwritable(path, problem);
    }
    for (std::string& note : channelNameNotes(format, headers, temporary.path())) notes.push_back(std::move(note));
    if (const std::string reason = flushAndRename(temporary.path(), path); !reason.empty())
        throw unwritable(path, reason);
    temporary.keep();
    return notes;
}

}  // namespace lumeq::render
