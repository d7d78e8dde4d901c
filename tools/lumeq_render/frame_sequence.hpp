// Numbered file sequences written the way compositors and video tools write
// them: "frame.####.exr" (one '#' per digit) or "frame.%04d.png" (printf).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumeq::render {

class FramePattern {
public:
    // The pattern in `path`'s file name, or nothing when it names one file.
    static std::optional<FramePattern> parse(const std::string& path);

    // The file of frame `frame`, its number zero-padded to the pattern's width.
    std::string pathFor(int frame) const;

    // Frame numbers of the files on disk that the pattern names, in order.
    std::vector<int> framesOnDisk() const;

    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::string folder_;  // the part before the file name, with its separator
    std::string prefix_;  // the file name before the number
    std::string suffix_;  // the file name after the number
    int width_ = 1;  // digits the number is padded to
};

struct FrameRange {
    int first = 0;
    int last = 0;
};

// "A-B" or a single "A"; frames may be negative ("-5--1"). Nothing on a
// malformed range or one that runs backwards.
std::optional<FrameRange> parseFrameRange(const std::string& text);

}  // namespace lumeq::render
