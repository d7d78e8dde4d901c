// Values typed on the command line, read in the terms of their control: a
// number, an entry label or index, on/off. Numbers are held to the control's
// range, as OFX hosts hold the values their users type.
#pragma once

#include <string>

#include "tools/lumeq_render/control_info.hpp"

namespace lumeq::render {

struct ParsedValue {
    ControlValue value;
    bool heldToRange = false;  // the typed number lay outside the range
};

// Throws Failure(badValue) naming the control and what it takes.
ParsedValue parseControlValue(const ControlInfo& control, const std::string& text);

// A value as `describe` and notes show it: "0.15", "on", "2 \"Matiz\"".
std::string formatControlValue(const ControlInfo& control, const ControlValue& value);

std::string formatNumber(double value);

const char* kindName(ControlKind kind);

}  // namespace lumeq::render
