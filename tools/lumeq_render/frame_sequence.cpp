/*
 * Splits a numbered file name into folder, prefix, number width and suffix, and goes both ways
 * between frame numbers and file names. parse builds the pattern, pathFor puts a number back in,
 * and framesOnDisk scans the folder, using pathFor to confirm each candidate. Frame ranges are
 * parsed here too, with the same strict integer reader.
 */
#include "tools/lumeq_render/frame_sequence.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace lumeq::render {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Takes the whole text or nothing: empty text, a leading '+', spaces, trailing characters and
// values beyond int all give no number. Leading zeros are accepted, so "0007" is 7.
std::optional<int> parseInt(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

// Only the file name is searched, so a '#' or '%' in a folder name is plain text. A run of '#'
// wins over a printf form in the same name.
std::optional<FramePattern> FramePattern::parse(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = path.substr(nameStart);

    FramePattern pattern;
    pattern.text_ = path;
    pattern.folder_ = path.substr(0, nameStart);

    // The last run of '#' in the name, as in "shot_v2.####.exr".
    const std::size_t hashEnd = name.find_last_of('#');
    if (hashEnd != std::string::npos) {
        std::size_t hashStart = hashEnd;
        while (hashStart > 0 && name[hashStart - 1] == '#') --hashStart;
        pattern.prefix_ = name.substr(0, hashStart);
        pattern.suffix_ = name.substr(hashEnd + 1);
        // For "shot_v2.####.exr" the run covers positions 8 to 11, giving width 4, prefix
        // "shot_v2." and suffix ".exr".
        pattern.width_ = static_cast<int>(hashEnd - hashStart + 1);
        return pattern;
    }

    // printf style: "%d" or "%0Nd".
    for (std::size_t percent = name.find('%'); percent != std::string::npos; percent = name.find('%', percent + 1)) {
        std::size_t cursor = percent + 1;
        int width = 1;
        if (cursor < name.size() && name[cursor] == '0') {
            ++cursor;
            const std::size_t digitsStart = cursor;
            while (cursor < name.size() && isDigit(name[cursor])) ++cursor;
            const auto parsed = parseInt(std::string_view(name).substr(digitsStart, cursor - digitsStart));
            // "%0d" has no digits to parse and is passed over like a width outside 1 to 18; the
            // search goes on at the next '%'.
            if (!parsed || *parsed < 1 || *parsed > 18) continue;
            width = *parsed;
        }
        if (cursor < name.size() && name[cursor] == 'd') {
            pattern.prefix_ = name.substr(0, percent);
            pattern.suffix_ = name.substr(cursor + 1);
            pattern.width_ = width;
            return pattern;
        }
    }
    return std::nullopt;
}

std::string FramePattern::pathFor(int frame) const {
    char number[32];
    // The width is a minimum and counts the sign: with width 4, 7 gives "0007", -5 gives "-005"
    // and 12345 stays whole.
    std::snprintf(number, sizeof number, "%0*d", width_, frame);
    return folder_ + prefix_ + number + suffix_;
}

std::vector<int> FramePattern::framesOnDisk() const {
    namespace fs = std::filesystem;
    std::vector<int> frames;
    std::error_code ec;
    const fs::path folder = folder_.empty() ? fs::path(".") : fs::path(folder_);
    // A folder that cannot be opened sets `ec` and gives an empty list instead of an exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Leaves at least one character for the number, and keeps prefix and suffix from
        // overlapping in a short name.
        if (name.size() <= prefix_.size() + suffix_.size()) continue;
        if (!name.starts_with(prefix_) || !name.ends_with(suffix_)) continue;
        const std::string_view number =
            std::string_view(name).substr(prefix_.size(), name.size() - prefix_.size() - suffix_.size());
        const auto frame = parseInt(number);
        // Only names the pattern itself would produce: "0007" for ####, not "7".
        if (!frame || pathFor(*frame) != folder_ + name) continue;
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        frames.push_back(*frame);
    }
    // Directory order is unspecified, while planFrames and its gap check need ascending numbers.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

std::optional<FrameRange> parseFrameRange(const std::string& text) {
    // The separator is the first '-' that is not a sign.
    std::size_t dash = std::string::npos;
    // Starts at 1 because a '-' in front is a sign. In "-5--1" the '-' at index 2 follows a digit
    // and splits the text into "-5" and "-1".
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '-' && isDigit(text[i - 1])) {
            dash = i;
            break;
        }
    }
    FrameRange range;
    if (dash == std::string::npos) {
        const auto single = parseInt(text);
        if (!single) return std::nullopt;
        range.first = range.last = *single;
        return range;
    }
    const auto first = parseInt(std::string_view(text).substr(0, dash));
    const auto last = parseInt(std::string_view(text).substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    range.first = *first;
    range.last = *last;
    return range;
}

}  // namespace lumeq::render
