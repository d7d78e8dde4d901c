#include "frame_plan.hpp"

#include <unistd.h>

#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "exit_codes.hpp"
#include "frame_sequence.hpp"

namespace lumeq::render {
namespace {

namespace fs = std::filesystem;

Failure usageError(const std::string& message) {
    return Failure(ExitCode::usage, message + " (see 'lumeq-render --help')");
}

// Far beyond any real shot; keeps a mistyped range from filling memory.
constexpr long long kMaxFrames = 10'000'000;

void checkRangeLength(const FrameRange& range) {
    if (static_cast<long long>(range.last) - range.first + 1 > kMaxFrames) {
        throw usageError("--frames spans more than " + std::to_string(kMaxFrames) + " frames");
    }
}

void checkReadable(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw Failure(ExitCode::unreadableInput, "cannot read '" + path + "': no such file");
    if (fs::is_directory(path, ec)) throw Failure(ExitCode::unreadableInput, "cannot read '" + path + "': is a folder");
}

void checkWritable(const std::string& path) {
    auto unwritable = [&](const std::string& reason) {
        return Failure(ExitCode::unwritableOutput, "cannot write '" + path + "': " + reason);
    };
    const fs::path target(path);
    std::error_code ec;
    if (fs::is_directory(target, ec)) throw unwritable("is a folder");
    const std::string extension = target.extension().string();
    if (extension.empty()) throw unwritable("no file extension to tell the image format");
    if (!std::unique_ptr<OIIO::ImageOutput>(OIIO::ImageOutput::create(path))) {
        throw unwritable("no image format writes '" + extension + "' files");
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) throw unwritable("folder '" + folder.string() + "' does not exist");
    if (::access(folder.c_str(), W_OK) != 0) throw unwritable("folder '" + folder.string() + "' is not writable");
}

}  // namespace

std::vector<FrameJob> planFrames(const RenderOptions& options) {
    const auto inputPattern = FramePattern::parse(options.input);
    const auto outputPattern = FramePattern::parse(options.output);

    if (options.frames) checkRangeLength(*options.frames);
    std::vector<FrameJob> jobs;
    if (inputPattern) {
        if (options.time) throw usageError("--time applies to single images; a sequence renders at its frame numbers");
        std::vector<int> frames;
        if (options.frames) {
            for (int frame = options.frames->first;; ++frame) {
                frames.push_back(frame);
                if (frame == options.frames->last) break;
            }
        } else {
            frames = inputPattern->framesOnDisk();
            if (frames.empty()) {
                throw Failure(ExitCode::unreadableInput, "cannot read '" + options.input + "': no files match it");
            }
        }
        if (!outputPattern && frames.size() > 1) {
            throw usageError("a sequence needs a numbered output such as out.####.png, not '" + options.output + "'");
        }
        for (int frame : frames) {
            const std::string output = outputPattern ? outputPattern->pathFor(frame) : options.output;
            jobs.push_back(FrameJob{inputPattern->pathFor(frame), output, static_cast<double>(frame)});
        }
    } else if (outputPattern) {
        // A still rendered at every frame time: how "Motion" animates a single picture.
        if (!options.frames) throw usageError("a numbered output from a single image needs --frames A-B");
        if (options.time) throw usageError("--time applies to single images; a sequence renders at its frame numbers");
        for (int frame = options.frames->first;; ++frame) {
            jobs.push_back(FrameJob{options.input, outputPattern->pathFor(frame), static_cast<double>(frame)});
            if (frame == options.frames->last) break;
        }
    } else {
        if (options.frames && options.frames->first != options.frames->last) {
            throw usageError("several frames need a numbered output such as out.####.png");
        }
        const double time = options.frames ? options.frames->first : options.time.value_or(0.0);
        jobs.push_back(FrameJob{options.input, options.output, time});
    }

    std::set<std::string> checkedInputs;
    for (const FrameJob& job : jobs) {
        if (checkedInputs.insert(job.input).second) checkReadable(job.input);
    }
    checkWritable(jobs.front().output);
    return jobs;
}

}  // namespace lumeq::render
