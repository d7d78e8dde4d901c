// A control as the plug-in described it, in the terms the command line uses.
#pragma once

#include <string>
#include <vector>

namespace lumeq::render {

enum class ControlKind { number, integer, choice, boolean, other };

struct ControlInfo {
    std::string name;
    std::string label;
    ControlKind kind = ControlKind::other;
    std::string ofxType;  // the plug-in's own type name, shown for kinds we cannot edit
    double defaultValue = 0;  // choices and booleans: the index or 0/1
    double minimum = -1e300;  // numbers and integers
    double maximum = 1e300;
    std::vector<std::string> entries;  // choices, index 0 first
    std::string hint;  // the plug-in's tooltip; empty when none
};

// A control's value as the host sets it: doubles as `number`, the rest as `integer`.
struct ControlValue {
    double number = 0;
    int integer = 0;
};

}  // namespace lumeq::render
