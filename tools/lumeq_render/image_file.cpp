#include "tools/lumeq_render/image_file.hpp"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OpenImageIO/filesystem.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <cstring>

#include "tools/lumeq_render/channel_plan.hpp"
#include "tools/lumeq_render/exit_codes.hpp"
#include "tools/lumeq_render/temporary_file_proxy.hpp"
#include "tools/lumeq_render/whole_file.hpp"

namespace lumeq::render {
namespace {

namespace fs = std::filesystem;

Failure unreadable(const std::string& path, const std::string& reason) {
    return Failure(ExitCode::unreadableInput, "cannot read '" + path + "': " + reason);
}

Failure unwritable(const std::string& path, const std::string& reason) {
    return Failure(ExitCode::unwritableOutput, "cannot write '" + path + "': " + reason);
}

// Memory is the machine's, not the job's mistake: a render failure, worth a retry.
Failure outOfMemory(const std::string& path) {
    return Failure(ExitCode::renderFailed, "not enough memory to write '" + path + "'");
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

// Rows of an image taken a block at a time, so that reading or writing a file
// needs no frame-sized buffer of the file's channels: about 16 MiB a block, in
// whole rows of tiles for a tiled file.
int rowsPerBlock(const OIIO::ImageSpec& header, int channels) {
    const std::size_t rowBytes = static_cast<std::size_t>(std::max(header.width, 1)) *
                                 static_cast<std::size_t>(std::max(channels, 1)) * sizeof(float);
    int rows = static_cast<int>(std::clamp<std::size_t>((std::size_t{16} << 20) / rowBytes, 1,
                                                        static_cast<std::size_t>(std::max(header.height, 1))));
    if (header.tile_height > 0) rows = (rows + header.tile_height - 1) / header.tile_height * header.tile_height;
    return rows;
}

// Rows [first, first + count) of every channel as float.
bool readRows(OIIO::ImageInput& input, int subimage, const OIIO::ImageSpec& header, int first, int count,
              float* values) {
    const int ybegin = header.y + first;
    const int yend = ybegin + count;
    if (header.tile_width > 0) {
        return input.read_tiles(subimage, 0, header.x, header.x + header.width, ybegin, yend, header.z, header.z + 1, 0,
                                header.nchannels, OIIO::TypeDesc::FLOAT, values);
    }
    return input.read_scanlines(subimage, 0, ybegin, yend, header.z, 0, header.nchannels, OIIO::TypeDesc::FLOAT,
                                values);
}

// Reads a written file back whole, a block of rows at a time: a writer that
// makes a broken file without a failed write (or a format that lost one)
// leaves a file that does not read.
std::string readBackProblem(const std::string& format, const std::string& written, int images) {
    std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::create(format);
    OIIO::ImageSpec first;
    if (!input || !input->open(written, first)) {
        return "the written file does not read back: " + oneLine(input ? input->geterror() : OIIO::geterror());
    }
    for (int s = 0; s < images; ++s) {
        if (!input->seek_subimage(s, 0)) return "the written file is incomplete";
        const OIIO::ImageSpec header = input->spec();
        const int block = rowsPerBlock(header, header.nchannels);
        std::vector<float> values(static_cast<std::size_t>(block) * static_cast<std::size_t>(header.width) *
                                  static_cast<std::size_t>(header.nchannels));
        for (int row = 0; row < header.height; row += block) {
            if (!readRows(*input, s, header, row, std::min(block, header.height - row), values.data())) {
                return "the written file does not read back: " + oneLine(input->geterror());
            }
        }
    }
    return "";
}

// The writers of OpenImageIO 2.4 that write sound files over a file interface
// of the caller's. Not among them: TIFF's (its EXIF directory), OpenEXR's
// (further parts) and IFF's come out broken over one, and some take none.
bool soundOverFileInterface(const std::string& format) {
    static const std::set<std::string> sound = {"png", "jpeg", "bmp", "dpx", "targa", "hdr", "pnm", "gif", "webp"};
    return sound.count(format) != 0;
}

// The other writers write by name into an anonymous file in memory, whose
// bytes then go to the disk through the checked writes; what they lost there
// (a file-size limit holds for it too) shows as a hole or in the read-back.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("lumeq-render-output", MFD_CLOEXEC)) {}
    ~MemoryFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    bool ok() const { return fd_ >= 0; }
    // A write the memory refused leaves a hole, which reads as zeros.
    bool whole() const {
        struct stat status {};
        return ::fstat(fd_, &status) == 0 && static_cast<std::int64_t>(status.st_blocks) * 512 >= status.st_size;
    }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    // Whether the file reached the process's file-size limit, where writes stop.
    bool atFileSizeLimit() const {
        rlimit limit{};
        struct stat status {};
        return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
               ::fstat(fd_, &status) == 0 && static_cast<rlim_t>(status.st_size) >= limit.rlim_cur;
    }

    // SGI's writer leaves what lies past the image name and the header's
    // reserved bytes as they were in its memory, which differs from run to
    // run: cleared, as the format asks.
    void clearSgiHeaderLeftovers(const std::string& description) const {
        constexpr std::size_t kName = 24, kNameEnd = 104, kReserved = 108, kHeaderEnd = 512;
        unsigned char header[kHeaderEnd];
        if (::pread(fd_, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return;
        // The name is the image's description where the writer put it there.
        const std::size_t kept =
            description.size() < kNameEnd - kName && std::equal(description.begin(), description.end(), header + kName)
                ? description.size()
                : 0;
        std::fill(header + kName + kept, header + kNameEnd, 0);
        std::fill(header + kReserved, header + kHeaderEnd, 0);
        if (::pwrite(fd_, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return;
    }

    void copyTo(TemporaryFile& file) const {
        std::vector<unsigned char> block(std::size_t{1} << 20);
        for (std::int64_t offset = 0;;) {
            const ssize_t got = ::pread(fd_, block.data(), block.size(), static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;
            file.write(block.data(), static_cast<std::size_t>(got), offset);
            offset += got;
        }
    }

private:
    int fd_;
};

// Which of the source's channels and images the output's format keeps, with a
// note for each thing it leaves out.
struct KeptChannels {
    bool alpha = false;
    bool extras = false;  // the channels beyond colour and alpha
    bool further = false;  // the images after the first
    std::vector<std::string> names;  // R, G, B, then A and the extras where kept
    std::size_t colourChannels = 0;  // 3 or 4
    std::size_t extraCount = 0;  // the source's extras, kept or not
};

KeptChannels keptChannels(const OIIO::ImageOutput& output, const std::string& format, const SourceFormat& source,
                          std::vector<std::string>& notes) {
    KeptChannels kept;
    kept.alpha = source.hasAlpha && output.supports("alpha");
    kept.extras = !source.extraChannels.empty() && output.supports("nchannels");
    if (!source.extraChannels.empty() && !kept.extras) {
        notes.push_back(format + " files cannot hold channels beyond colour and alpha; " +
                        nameList(source.header, source.extraChannels) + " left out");
    }
    kept.further = !source.further.empty() && output.supports("multiimage");
    if (!source.further.empty() && !kept.further) {
        notes.push_back(format + " files hold one image; the input's " + std::to_string(source.further.size()) +
                        " further image(s) left out");
    }
    for (const std::string& skipped : source.skippedImages) notes.push_back(skipped + " of the input left out");

    kept.names = {"R", "G", "B"};
    if (kept.alpha) kept.names.push_back("A");
    kept.colourChannels = kept.names.size();
    kept.extraCount = source.extraChannels.size();
    if (kept.extras) {
        for (int c : source.extraChannels) kept.names.emplace_back(source.header.channel_name(c));
    }
    return kept;
}

// The header of each image the file gets: the first with the channels kept
// (straight colour said so where `straightKept`), the further ones as they came.
std::vector<OIIO::ImageSpec> outputHeaders(const OIIO::ImageOutput& output, const std::string& format,
                                           const SourceFormat& source, const KeptChannels& kept, bool straightKept) {
    std::vector<OIIO::ImageSpec> headers;
    headers.push_back(outputHeader(source.header, source.formatName, format, kept.names));
    OIIO::ImageSpec& header = headers.front();
    // Set either way: a header made for four channels takes the fourth for alpha.
    header.alpha_channel = kept.alpha ? 3 : -1;
    if (kept.extras && output.supports("channelformats") && !source.header.channelformats.empty()) {
        // Depth and other extras keep their own type beside the colour's.
        for (std::size_t c = 0; c < kept.names.size(); ++c) header.channelformats.push_back(header.format);
        for (std::size_t e = 0; e < kept.extraCount; ++e) {
            header.channelformats[kept.colourChannels + e] = source.header.channelformat(source.extraChannels[e]);
        }
    }
    if (straightKept) header.attribute("oiio:UnassociatedAlpha", 1);

    if (kept.further) {
        for (const FurtherImage& further : source.further) {
            headers.push_back(outputHeader(further.header, source.formatName, format, further.header.channelnames));
            headers.back().alpha_channel = alphaChannelOf(further.header);
        }
    }
    return headers;
}

// Where the writer's bytes go. They reach the temporary file only through
// checked writes: over a file interface that never tells the writer of a
// failed write (BMP's loses it, JPEG's ends the process on it), else by way
// of a file in memory. The writer is told the output's file name alone, which
// DPX stores, so the bytes depend neither on the temporary's name nor on the
// folder the output was named by.
class OutputDestination {
public:
    OutputDestination(const std::string& path, OIIO::ImageOutput& output, const std::string& format)
        : path_(path), temporary_(path), target_(fs::path(path).filename().string()), proxy_(temporary_, target_) {
        if (!temporary_.ok()) throw unwritable(path_, temporary_.failure());
        if (!soundOverFileInterface(format) || !output.supports("ioproxy") || !output.set_ioproxy(&proxy_)) {
            memory_.emplace();
            if (!memory_->ok()) {
                throw unwritable(path_, std::string("cannot make a file in memory: ") + std::strerror(errno));
            }
            target_ = memory_->path();
        }
    }

    // The name the writer opens.
    const std::string& writerTarget() const { return target_; }
    bool inMemory() const { return memory_.has_value(); }
    // Where the whole file can be read once written.
    std::string writtenPath() const { return memory_ ? memory_->path() : temporary_.path(); }

    // What the disk (or the file-size limit, which holds for the file in
    // memory too) refused explains a failure better than the writer's words,
    // and those name the output, not the file in memory.
    Failure failure(std::string reason) const {
        if (!temporary_.ok()) return unwritable(path_, temporary_.failure());
        if (memory_ && memory_->atFileSizeLimit()) return unwritable(path_, std::strerror(EFBIG));
        if (memory_) {
            const std::string inMemory = memory_->path();
            for (std::size_t at; (at = reason.find(inMemory)) != std::string::npos;)
                reason.replace(at, inMemory.size(), path_);
        }
        return unwritable(path_, reason);
    }

    // Once the writer has closed: the file in memory, whole, goes to the
    // temporary file (SGI's header cleared of leftovers, `description` kept).
    void takeFromMemory(const std::string& format, const std::string& description) {
        if (memory_) {
            if (!memory_->whole()) throw outOfMemory(path_);
            if (format == "sgi") memory_->clearSgiHeaderLeftovers(description);
            memory_->copyTo(temporary_);
        }
        if (!temporary_.ok()) throw unwritable(path_, temporary_.failure());
    }

    // The temporary file becomes the output.
    void commit() {
        if (const std::string reason = temporary_.commit(path_); !reason.empty()) throw unwritable(path_, reason);
    }

private:
    std::string path_;
    TemporaryFile temporary_;
    std::string target_;
    TemporaryFileProxy proxy_;
    std::optional<MemoryFile> memory_;
};

// The first image's rows, a block at a time: packed into the channels kept
// (premultiplied here where `premultiplyNow`) and written. False when the
// writer refused a block.
bool writeFirstImage(OIIO::ImageOutput& output, const std::string& format, const RgbaImage& image,
                     const SourceFormat& source, const KeptChannels& kept, bool premultiplyNow,
                     const std::string& path) {
    const std::size_t channels = kept.names.size();
    // Some writers take tiles only (IFF's), in whole rows of them.
    const OIIO::ImageSpec& opened = output.spec();
    const int block = rowsPerBlock(opened, static_cast<int>(channels));
    std::vector<float> data;
    // OpenImageIO 2.4's HEIF writer copies each row by its image plane's
    // padded stride, reading past the row it is given: its rows come in the
    // file's own type, from a block with room after its last row.
    const bool rowsReadPastTheirEnd = format == "heif";
    const std::size_t nativeRowBytes = static_cast<std::size_t>(image.width) * channels * opened.format.size();
    std::vector<unsigned char> native;
    try {
        data.resize(static_cast<std::size_t>(block) * static_cast<std::size_t>(image.width) * channels);
        if (rowsReadPastTheirEnd) native.resize((static_cast<std::size_t>(block) + 1) * nativeRowBytes + 4096);
    } catch (const std::bad_alloc&) {
        throw outOfMemory(path);
    }
    bool written = true;
    const float* extra = source.extraValues.data();
    for (int row = 0; written && row < image.height; row += block) {
        const int rows = std::min(block, image.height - row);
        const std::size_t blockPixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(image.width);
        float* out = data.data();
        for (int r = row; r < row + rows; ++r) {
            const float* in = image.row(r);
            for (int x = 0; x < image.width; ++x, in += 4, out += channels, extra += kept.extraCount) {
                const float scale = premultiplyNow ? in[3] : 1.0f;
                out[0] = in[0] * scale;
                out[1] = in[1] * scale;
                out[2] = in[2] * scale;
                if (kept.alpha) out[3] = in[3];
                if (kept.extras) std::copy(extra, extra + kept.extraCount, out + kept.colourChannels);
            }
        }
        const int ybegin = opened.y + row;
        if (rowsReadPastTheirEnd) {
            written = OIIO::convert_pixel_values(OIIO::TypeDesc::FLOAT, data.data(), opened.format, native.data(),
                                                 static_cast<int>(blockPixels * channels)) &&
                      output.write_scanlines(ybegin, ybegin + rows, opened.z, opened.format, native.data());
            continue;
        }
        written = opened.tile_width > 0
                      ? output.write_tiles(opened.x, opened.x + opened.width, ybegin, ybegin + rows, opened.z,
                                           opened.z + 1, OIIO::TypeDesc::FLOAT, data.data())
                      : output.write_scanlines(ybegin, ybegin + rows, opened.z, OIIO::TypeDesc::FLOAT, data.data());
    }
    return written;
}

// The file opened, its first image one the effects can take.
std::unique_ptr<OIIO::ImageInput> openImage(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw unreadable(path, "no such file");
    if (fs::is_directory(path, ec)) throw unreadable(path, "is a folder");

    // Ask for the stored values as they are, so the plug-in can be told the
    // file's own alpha association instead of a conversion of it.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(path, &config);
    if (!input) throw unreadable(path, oneLine(OIIO::geterror()));

    const OIIO::ImageSpec& header = input->spec();
    if (header.deep) throw unreadable(path, "deep images are not supported");
    if (header.depth > 1) throw unreadable(path, "volume images are not supported");
    if (header.width <= 0 || header.height <= 0 || header.nchannels <= 0) throw unreadable(path, "the image is empty");
    return input;
}

// The first image, a block of rows at a time: its colour and alpha into the
// RGBA image the plug-in takes, the other channels beside it.
LoadedImage readFirstImage(OIIO::ImageInput& input, const OIIO::ImageSpec& header, const std::string& path) {
    const int channels = header.nchannels;
    const std::size_t pixelCount = static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height);
    const ChannelMap map = mapChannels(header);

    LoadedImage loaded;
    const int block = rowsPerBlock(header, channels);
    std::vector<float> stored;
    try {
        loaded.image = makeRgbaImage(header.width, header.height, AlphaState::opaque);
        loaded.source.extraValues.resize(pixelCount * map.extras.size());
        stored.resize(static_cast<std::size_t>(block) * static_cast<std::size_t>(header.width) *
                      static_cast<std::size_t>(channels));
    } catch (const std::bad_alloc&) {
        throw unreadable(path, "not enough memory for a " + std::to_string(header.width) + "x" +
                                   std::to_string(header.height) + " image");
    }

    float* extra = loaded.source.extraValues.data();
    for (int row = 0; row < header.height; row += block) {
        const int rows = std::min(block, header.height - row);
        if (!readRows(input, 0, header, row, rows, stored.data())) throw unreadable(path, oneLine(input.geterror()));
        const float* in = stored.data();
        for (int r = row; r < row + rows; ++r) {
            float* out = loaded.image.row(r);
            for (int x = 0; x < header.width; ++x, in += channels, out += 4) {
                for (int k = 0; k < 3; ++k) out[k] = map.colour[k] >= 0 ? in[map.colour[k]] : 0.0f;
                out[3] = map.alpha >= 0 ? in[map.alpha] : 1.0f;
                for (int c : map.extras) *extra++ = in[c];
            }
        }
    }

    if (map.alpha < 0) {
        loaded.image.alpha = AlphaState::opaque;
    } else if (header.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0) {
        loaded.image.alpha = AlphaState::unpremultiplied;
    } else {
        loaded.image.alpha = AlphaState::premultiplied;
    }
    loaded.source.hasAlpha = map.alpha >= 0;
    loaded.source.extraChannels = map.extras;
    return loaded;
}

// Further images are carried as they are, each checked like the first
// against what is left of the memory budget.
void readFurtherImages(OIIO::ImageInput& input, std::size_t budget, const std::string& path, SourceFormat& source) {
    for (int s = 1; input.seek_subimage(s, 0); ++s) {
        const OIIO::ImageSpec further = input.spec();
        if (further.deep || further.depth > 1 || further.width <= 0 || further.height <= 0 || further.nchannels <= 0) {
            source.skippedImages.push_back("image " + std::to_string(s) + " (deep, volume or empty)");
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
        if (!input.read_image(s, 0, 0, further.nchannels, OIIO::TypeDesc::FLOAT, image.values.data())) {
            throw unreadable(path, oneLine(input.geterror()));
        }
        source.further.push_back(std::move(image));
    }
}

}  // namespace

RgbaImage makeRgbaImage(int width, int height, AlphaState alpha) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.alpha = alpha;
    image.buffer = std::make_shared<host::ImageBuffer>(OfxRectI{0, 0, width, height}, host::ImageFormat{}, 0,
                                                       host::RowOrder::BottomUp);
    return image;
}

std::size_t frameMemoryNeed(const OIIO::ImageSpec& header) {
    const std::size_t pixels = static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height);
    const std::size_t channels = static_cast<std::size_t>(std::max(header.nchannels, 0));
    const std::size_t extras = header.nchannels > 0 ? mapChannels(header).extras.size() : 0;
    // The plug-in's RGBA source and output (the host's own buffers, which the
    // file is read into and written from), the channels carried past the
    // plug-in, and one copy at the file's data type for writers that encode
    // a whole image at once; files are read and written a block at a time.
    const std::size_t fileBytes = std::max<std::size_t>(header.format.size(), 1) * channels;
    const std::size_t perPixel = 2 * 4 * sizeof(float) + extras * sizeof(float) + fileBytes;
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
    std::unique_ptr<OIIO::ImageInput> input = openImage(path);
    const OIIO::ImageSpec header = input->spec();

    // What a header claims is checked before anything is allocated for it.
    std::size_t budget = defaultMemoryBudget();
    if (const std::string refusal = sizeRefusal(header, budget); !refusal.empty()) throw unreadable(path, refusal);
    budget -= frameMemoryNeed(header);

    LoadedImage loaded = readFirstImage(*input, header, path);
    loaded.source.formatName = input->format_name();
    loaded.source.header = header;
    readFurtherImages(*input, budget, path, loaded.source);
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
    const KeptChannels kept = keptChannels(*output, format, source, notes);

    // Straight colour stays straight where the format can say so; OpenEXR
    // stores premultiplied colour only. A format without alpha gets the colour
    // over black, whatever the input's association: premultiplied colour.
    const bool straight = source.hasAlpha && image.alpha == AlphaState::unpremultiplied;
    const bool premultiplyNow = straight && (!kept.alpha || format == "openexr");
    std::vector<OIIO::ImageSpec> headers = outputHeaders(*output, format, source, kept, straight && !premultiplyNow);

    OutputDestination destination(path, *output, format);
    const int images = static_cast<int>(headers.size());
    if (!output->open(destination.writerTarget(), images, headers.data())) {
        throw destination.failure(oneLine(output->geterror()));
    }
    bool written = writeFirstImage(*output, format, image, source, kept, premultiplyNow, path);
    for (int s = 1; written && s < images; ++s) {
        written =
            output->open(destination.writerTarget(), headers[static_cast<std::size_t>(s)],
                         OIIO::ImageOutput::AppendSubimage) &&
            output->write_image(OIIO::TypeDesc::FLOAT, source.further[static_cast<std::size_t>(s - 1)].values.data());
    }
    const bool closed = output->close();
    if (!written || !closed) throw destination.failure(oneLine(output->geterror()));
    destination.takeFromMemory(format, headers.front().get_string_attribute("ImageDescription"));

    // PNG's and JPEG's writers fail loudly on anything but the disk, which the
    // checked writes watch; the other files are read back whole.
    if (destination.inMemory() || (format != "png" && format != "jpeg")) {
        if (const std::string problem = readBackProblem(format, destination.writtenPath(), images); !problem.empty()) {
            throw destination.failure(problem);
        }
    }
    for (std::string& note : channelNameNotes(format, headers, destination.writtenPath())) {
        notes.push_back(std::move(note));
    }
    destination.commit();
    return notes;
}

}  // namespace lumeq::render
