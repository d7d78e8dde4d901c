/*
 * Turns the command's options into a list of frame jobs and refuses the whole job up front when an
 * input or output would not work. planFrames reads both paths as frame patterns, and which of them
 * is numbered picks the branch that pairs inputs, outputs and render times. The finished list then
 * goes through the input, output and format checks. Problems surface as a thrown Failure carrying
 * the exit code, so a returned list has passed them all and holds at least one job.
 */
#include "tools/lumeq_render/frame_plan.hpp"

#include <unistd.h>

#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "tools/lumeq_render/exit_codes.hpp"
#include "tools/lumeq_render/frame_sequence.hpp"

namespace lumeq::render {
namespace {

namespace fs = std::filesystem;

// Returned rather than thrown, so that the `throw` stays visible at the call and the compiler sees
// where control ends.
Failure usageError(const std::string& message) {
    return Failure(ExitCode::usage, message + " (see 'lumeq-render --help')");
}

// Far beyond any real shot; keeps a mistyped range from filling memory.
constexpr long long kMaxFrames = 10'000'000;

// Missing frames named in a message before "...".
constexpr std::size_t kListedMissing = 10;

void checkRangeLength(const FrameRange& range) {
    // Both ends count, hence the + 1: 1-10000000 is exactly the limit and passes, 0-10000000 is
    // one over. The subtraction is done in long long because two int ends far apart would overflow
    // int.
    if (static_cast<long long>(range.last) - range.first + 1 > kMaxFrames) {
        throw usageError("--frames spans more than " + std::to_string(kMaxFrames) + " frames");
    }
}

// Looks only at existence and kind; the file is not opened here. The error_code overloads keep
// file system errors from escaping as an exception other than Failure.
void checkReadable(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw Failure(ExitCode::unreadableInput, "cannot read '" + path + "': no such file");
    if (fs::is_directory(path, ec)) throw Failure(ExitCode::unreadableInput, "cannot read '" + path + "': is a folder");
}

Failure unwritable(const std::string& path, const std::string& reason) {
    return Failure(ExitCode::unwritableOutput, "cannot write '" + path + "': " + reason);
}

// The format OpenImageIO writes files of this extension (".exr") in, or "".
std::string writerFormatFor(const std::string& extension) {
    std::string writers;
    std::string extensions;
    OIIO::getattribute("output_format_list", writers);
    OIIO::getattribute("extension_list", extensions);
    // Drops the leading dot, so the extension must not be empty; checkFormat has refused that case
    // before it calls here.
    std::string wanted = extension.substr(1);
    for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "openexr:exr,sxr;tiff:tif,tiff;..."
    for (std::size_t start = 0; start < extensions.size();) {
        std::size_t end = extensions.find(';', start);
        if (end == std::string::npos) end = extensions.size();
        const std::string entry = extensions.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = entry.find(':');
        if (colon == std::string::npos) continue;
        const std::string format = entry.substr(0, colon);
        // Commas around both the list and the wanted name make the search match whole names:
        // ",tif," is found in ",tif,tiff," but "tif" does not match inside "tiff" alone.
        const std::string list = "," + entry.substr(colon + 1) + ",";
        // The extension list also covers formats that can only be read, so the format must be
        // among the writers too. For ".EXR" the entry "openexr:exr,sxr" gives "openexr".
        if (list.find("," + wanted + ",") != std::string::npos &&
            ("," + writers + ",").find("," + format + ",") != std::string::npos) {
            return format;
        }
    }
    return "";
}

// What the whole job's outputs share: a format that writes their extension.
void checkFormat(const std::string& path) {
    const std::string extension = fs::path(path).extension().string();
    if (extension.empty()) throw unwritable(path, "no file extension to tell the image format");
    // Creating the writer opens no file, so nothing appears on disk; the object is dropped at
    // once. A null result can mean an unknown extension or a writer that failed to start, which
    // the lookup below tells apart.
    if (!std::unique_ptr<OIIO::ImageOutput>(OIIO::ImageOutput::create(path))) {
        const std::string reason = OIIO::geterror();
        if (const std::string format = writerFormatFor(extension); !format.empty()) {
            // A writer there is, but it would not start (no memory left, as
            // under a farm's memory limit).
            throw unwritable(path, "cannot start the " + format + " writer" +
                                       (reason.empty() ? std::string(" (not enough memory?)") : ": " + reason));
        }
        throw unwritable(path, "no image format writes '" + extension + "' files");
    }
}

// Each output on its own, before the first frame renders: a folder in its
// place, a missing or read-only folder, a name longer than its file system
// takes. Folders are looked at once each.
class OutputCheck {
public:
    // The first path in a folder pays for the folder's checks and stores its name limit; later
    // paths in it reuse the entry and cost only the checks on their own name.
    void check(const std::string& path) {
        const fs::path target(path);
        std::error_code ec;
        if (fs::is_directory(target, ec)) throw unwritable(path, "is a folder");
        // A bare "out.png" has no parent path, and an empty path would not count as a folder, so
        // the current one is named explicitly.
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        auto [known, added] = nameLimits_.try_emplace(folder.string(), 0L);
        if (added) {
            if (!fs::is_directory(folder, ec))
                throw unwritable(path, "folder '" + folder.string() + "' does not exist");
            if (::access(folder.c_str(), W_OK) != 0) {
                throw unwritable(path, "folder '" + folder.string() + "' is not writable");
            }
            // Gives -1 when the limit is unknown or there is none; the test for a positive limit
            // below then skips the length check.
            known->second = ::pathconf(folder.c_str(), _PC_NAME_MAX);
        }
        const long nameLimit = known->second;
        if (nameLimit > 0 && target.filename().string().size() > static_cast<std::size_t>(nameLimit)) {
            throw unwritable(
                path, "File name too long (the folder takes names of at most " + std::to_string(nameLimit) + " bytes)");
        }
        // PATH_MAX counts the terminating null, so a path of exactly that many bytes is already
        // too long.
        if (path.size() >= PATH_MAX) throw unwritable(path, "File name too long");
    }

private:
    // An entry also marks its folder as checked. A failed check leaves its entry at 0, but the
    // exception ends the planning.
    std::map<std::string, long> nameLimits_;  // by folder
};

// A sequence on disk with a hole in it is a shot still arriving or a frame
// lost: said before the first render, as a --frames chunk would find it.
void checkNoGaps(const FramePattern& pattern, const std::vector<int>& frames) {
    // Needs `frames` sorted and without duplicates, as framesOnDisk returns them. Holds at most
    // one number more than the message lists.
    std::vector<int> missing;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        for (long long frame = static_cast<long long>(frames[i - 1]) + 1; frame < frames[i]; ++frame) {
            missing.push_back(static_cast<int>(frame));
            // Stops early so that two stray files with far-apart numbers do not fill memory with
            // everything between them.
            if (missing.size() > kListedMissing) break;
        }
        if (missing.size() > kListedMissing) break;
    }
    if (missing.empty()) return;
    long long total = 0;
    // Counted by subtraction, not by stepping through the gaps: frames 1, 2, 5 give 0 + 2 = 2
    // missing, namely 3 and 4.
    for (std::size_t i = 1; i < frames.size(); ++i) total += static_cast<long long>(frames[i]) - frames[i - 1] - 1;
    std::string list;
    for (std::size_t i = 0; i < std::min(missing.size(), kListedMissing); ++i) {
        list += (i == 0 ? "" : ", ") + std::to_string(missing[i]);
    }
    if (total > static_cast<long long>(kListedMissing)) list += ", ...";
    throw Failure(ExitCode::unreadableInput,
                  "cannot read '" + pattern.pathFor(missing.front()) + "': no such file; the sequence runs from " +
                      std::to_string(frames.front()) + " to " + std::to_string(frames.back()) + " and misses " +
                      std::to_string(total) + (total == 1 ? " frame: " : " frames: ") + list);
}

}  // namespace

// Every branch throws or adds at least one job, which jobs.front() at the end relies on.
std::vector<FrameJob> planFrames(const RenderOptions& options) {
    const auto inputPattern = FramePattern::parse(options.input);
    const auto outputPattern = FramePattern::parse(options.output);

    // Has to come before the branches, whose loops store an entry for each frame of the range.
    if (options.frames) checkRangeLength(*options.frames);
    std::vector<FrameJob> jobs;
    if (inputPattern) {
        if (options.time) throw usageError("--time applies to single images; a sequence renders at its frame numbers");
        std::vector<int> frames;
        if (options.frames) {
            // Leaves at the last frame instead of testing `frame <= last`, so a range ending at
            // the largest int does not increment past it. It needs first <= last, which
            // parseFrameRange ensures for the ranges it returns.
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
        // A sequence of just one frame may go to a plain output name, since nothing would be
        // overwritten by a second frame.
        if (!outputPattern && frames.size() > 1) {
            throw usageError("a sequence needs a numbered output such as out.####.png, not '" + options.output + "'");
        }
        // Only frames found on disk can have unnoticed gaps; with --frames each number in the
        // range becomes a job, and checkReadable finds the absent file.
        if (!options.frames) checkNoGaps(*inputPattern, frames);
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
        // A one-frame range such as 12-12 sets the render time to 12; without a range --time is
        // used, and 0 without either.
        const double time = options.frames ? options.frames->first : options.time.value_or(0.0);
        jobs.push_back(FrameJob{options.input, options.output, time});
    }

    std::set<std::string> checkedInputs;
    for (const FrameJob& job : jobs) {
        // A still rendered over many frames repeats the same input in every job, so each distinct
        // path is looked at once.
        if (checkedInputs.insert(job.input).second) checkReadable(job.input);
    }
    OutputCheck outputs;
    // The first output is checked ahead of the format, so a missing folder is reported before an
    // unknown extension. The loop below checks it again, cheaply, as its folder is already known.
    outputs.check(jobs.front().output);
    checkFormat(jobs.front().output);
    for (const FrameJob& job : jobs) outputs.check(job.output);
    return jobs;
}

}  // namespace lumeq::render
