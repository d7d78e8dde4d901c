/*
 * Converts between text and control values, with the control's kind choosing the rules in both
 * directions. Parsing fills only the field of ControlValue that the kind uses and leaves the other
 * at zero. Text that cannot be read ends in a Failure built by badValue, while a readable number
 * outside the range is moved to the nearest bound and flagged. Formatting reads the same field
 * back.
 */
#include "tools/lumeq_render/control_values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/lumeq_render/exit_codes.hpp"
#include "tools/lumeq_render/name_match.hpp"

namespace lumeq::render {
namespace {

Failure badValue(const ControlInfo& control, const std::string& text, const std::string& expected) {
    return Failure(ExitCode::badValue, "bad value '" + text + "' for " + control.name + ": " + expected);
}

// The parse must end on the last character, so "0.5" is read and "0.5x" is refused. Empty text
// needs its own check: strtod consumes nothing from it, which leaves `end` at the end of the text
// and would look like success.
bool parseDouble(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// from_chars skips no leading space and takes no plus sign, so " 5" and "+5" are refused, as is a
// number beyond long long.
bool parseWhole(const std::string& text, long long& value) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

std::string entryList(const ControlInfo& control) {
    std::string list;
    for (std::size_t i = 0; i < control.entries.size(); ++i) {
        if (i > 0) list += ", ";
        list += std::to_string(i) + " \"" + control.entries[i] + "\"";
    }
    return list;
}

}  // namespace

// Fifteen significant digits hide binary rounding noise: 0.1 prints as 0.1, not
// 0.10000000000000001.
std::string formatNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

const char* kindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::number: return "double";
        case ControlKind::integer: return "integer";
        case ControlKind::choice: return "choice";
        case ControlKind::boolean: return "boolean";
        case ControlKind::other: break;
    }
    return "other";
}

ParsedValue parseControlValue(const ControlInfo& control, const std::string& text) {
    ParsedValue parsed;
    switch (control.kind) {
        case ControlKind::number: {
            double number = 0;
            // NaN is refused before the clamp because it compares false with both bounds and would
            // pass through unchanged.
            if (!parseDouble(text, number) || std::isnan(number)) {
                throw badValue(
                    control, text,
                    "it takes a number from " + formatNumber(control.minimum) + " to " + formatNumber(control.maximum));
            }
            const double held = std::clamp(number, control.minimum, control.maximum);
            // With a range of 0 to 1, typing 1.5 stores 1 and sets the flag; typing 1 leaves it
            // clear.
            parsed.heldToRange = held != number;
            parsed.value.number = held;
            return parsed;
        }
        case ControlKind::integer: {
            // Read as long long so that a number too large for int, such as 3000000000, is held to
            // the range instead of being rejected as unreadable.
            long long whole = 0;
            if (!parseWhole(text, whole)) {
                throw badValue(control, text,
                               "it takes a whole number from " + formatNumber(control.minimum) + " to " +
                                   formatNumber(control.maximum));
            }
            // The bounds are doubles and may be fractional or wider than int. They are cut to
            // int's limits, then rounded inward, so 0.5 to 9.5 becomes 1 to 9. The cut must
            // precede the cast: converting a bound of 1e300 to long long is undefined.
            const long long low = static_cast<long long>(std::ceil(std::max(control.minimum, -2147483648.0)));
            const long long high = static_cast<long long>(std::floor(std::min(control.maximum, 2147483647.0)));
            // std::clamp is undefined when low exceeds high, which a range such as 0.2 to 0.8
            // would give (1 and 0), so the upper bound is raised to at least `low`.
            const long long held = std::clamp(whole, low, std::max(low, high));
            parsed.heldToRange = held != whole;
            parsed.value.integer = static_cast<int>(held);
            return parsed;
        }
        case ControlKind::choice: {
            for (std::size_t i = 0; i < control.entries.size(); ++i) {
                if (control.entries[i] == text) {
                    parsed.value.integer = static_cast<int>(i);
                    return parsed;
                }
            }
            for (std::size_t i = 0; i < control.entries.size(); ++i) {
                if (foldCase(control.entries[i]) == foldCase(text)) {
                    parsed.value.integer = static_cast<int>(i);
                    return parsed;
                }
            }
            // The index comes last, so an entry whose label is itself a number is chosen by label.
            // An index past the end is an error, not held to the range as an integer control's
            // value would be.
            long long index = 0;
            if (parseWhole(text, index) && index >= 0 && index < static_cast<long long>(control.entries.size())) {
                parsed.value.integer = static_cast<int>(index);
                return parsed;
            }
            throw badValue(control, text,
                           "it takes one of " + entryList(control) + suggestionSuffix(text, control.entries));
        }
        case ControlKind::boolean: {
            const std::string folded = foldCase(text);
            if (folded == "on" || folded == "true" || folded == "yes" || folded == "1") {
                parsed.value.integer = 1;
                return parsed;
            }
            if (folded == "off" || folded == "false" || folded == "no" || folded == "0") {
                parsed.value.integer = 0;
                return parsed;
            }
            throw badValue(control, text, "it takes on/off, true/false or 1/0");
        }
        case ControlKind::other: break;
    }
    throw badValue(control, text, "controls of type " + control.ofxType + " cannot be set from the command line");
}

std::string formatControlValue(const ControlInfo& control, const ControlValue& value) {
    switch (control.kind) {
        case ControlKind::number: return formatNumber(value.number);
        case ControlKind::integer: return std::to_string(value.integer);
        case ControlKind::boolean: return value.integer != 0 ? "on" : "off";
        case ControlKind::choice:
            // The index is checked because a value need not come from parseControlValue; it may be
            // a plug-in's default. One without an entry prints as the bare number.
            if (value.integer >= 0 && value.integer < static_cast<int>(control.entries.size())) {
                return std::to_string(value.integer) + " \"" +
                       control.entries[static_cast<std::size_t>(value.integer)] + "\"";
            }
            return std::to_string(value.integer);
        case ControlKind::other: break;
    }
    return "-";
}

}  // namespace lumeq::render
