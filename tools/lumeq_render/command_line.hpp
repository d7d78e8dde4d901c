// What the user asked for, read from the command line. Every mistake in the
// command line itself becomes Failure(usage) with one line saying what is wrong.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/lumeq_render/frame_sequence.hpp"

namespace lumeq::render {

struct ControlEdit {
    std::string name;  // as typed: a control's name or label
    std::string value;  // as typed, read in the control's terms later
};

struct RenderOptions {
    std::string effect;
    std::string input;
    std::string output;
    std::optional<std::string> preset;  // an entry of "Preset" by label or index
    std::vector<ControlEdit> edits;  // --set, in the order given
    std::optional<double> time;
    std::optional<FrameRange> frames;
    int jobs = 1;
    bool quiet = false;
};

struct Command {
    enum class Kind { help, version, list, describe, render };
    Kind kind = Kind::help;
    bool noCommand = false;  // nothing to do was given: help, as a usage error
    std::string effect;  // describe
    RenderOptions render;  // render
};

Command parseCommandLine(const std::vector<std::string>& arguments);

std::string helpText();

}  // namespace lumeq::render
