// Which files a render reads and writes, and at which render time, worked out
// and checked before the first frame renders, so that a typo in a job fails at
// once rather than after hours of frames.
#pragma once

#include <string>
#include <vector>

#include "tools/lumeq_render/command_line.hpp"

namespace lumeq::render {

struct FrameJob {
    std::string input;
    std::string output;
    double time = 0;
};

// Throws Failure: usage for contradictory sequence arguments, unreadableInput
// for missing input frames (a gap in the frames on disk too), unwritableOutput for an output that cannot be
// created (unknown format, missing folder, a folder in the way).
std::vector<FrameJob> planFrames(const RenderOptions& options);

}  // namespace lumeq::render
