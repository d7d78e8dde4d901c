/*
 * Turns a name typed by the user into a control or a preset index, trying the strictest reading
 * first and loosening it pass by pass. Both lookups work on the caller's list of controls and keep
 * no state. They treat ambiguity differently: two controls that match only when case is ignored
 * are refused, while among preset entries the first match wins.
 */
#include "tools/lumeq_render/control_lookup.hpp"

#include <charconv>

#include "tools/lumeq_render/exit_codes.hpp"
#include "tools/lumeq_render/name_match.hpp"

namespace lumeq::render {

// The result refers into `controls`, so that vector must outlive it and stay unmodified.
const ControlInfo& findControl(const std::vector<ControlInfo>& controls, const std::string& typed,
                               const std::string& effectLabel) {
    // The whole list is searched by name before labels are considered, so a control named "Mix"
    // beats an earlier one merely labelled "Mix".
    for (const ControlInfo& control : controls) {
        if (control.name == typed) return control;
    }
    for (const ControlInfo& control : controls) {
        if (control.label == typed) return control;
    }
    // A control whose name and label both fold to the typed text counts once. With controls named
    // "Gain" and "GAIN", typing "gain" gives two matches and ends in the error below.
    const ControlInfo* folded = nullptr;
    int matches = 0;
    for (const ControlInfo& control : controls) {
        if (foldCase(control.name) == foldCase(typed) || foldCase(control.label) == foldCase(typed)) {
            folded = &control;
            ++matches;
        }
    }
    if (matches == 1) return *folded;

    std::vector<std::string> names;
    for (const ControlInfo& control : controls) names.push_back(control.name);
    throw Failure(ExitCode::unknownControl, "unknown control '" + typed + "' in " + effectLabel +
                                                suggestionSuffix(typed, names) +
                                                "; 'lumeq-render describe' lists the controls");
}

int findPreset(const std::vector<ControlInfo>& controls, const std::string& typed, const std::string& effectLabel) {
    const ControlInfo* preset = nullptr;
    for (const ControlInfo& control : controls) {
        if (control.name == kPresetControl && control.kind == ControlKind::choice) preset = &control;
    }
    if (!preset || preset->entries.empty()) throw Failure(ExitCode::unknownPreset, effectLabel + " has no presets");

    const std::vector<std::string>& entries = preset->entries;
    // Labels come before numbers: if entry 0 is labelled "2", typing 2 picks entry 0.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == typed) return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (foldCase(entries[i]) == foldCase(typed)) return static_cast<int>(i);
    }
    // Only text that is a number from end to end counts as an index. With three entries, "3" and
    // "-1" get the range message, while "3x" or a number too large for int falls through to the
    // spelling suggestion.
    int index = 0;
    const auto [ptr, ec] = std::from_chars(typed.data(), typed.data() + typed.size(), index);
    if (!typed.empty() && ec == std::errc() && ptr == typed.data() + typed.size()) {
        if (index >= 0 && index < static_cast<int>(entries.size())) return index;
        throw Failure(ExitCode::unknownPreset, "no preset " + typed + " in " + effectLabel + ": presets are 0 to " +
                                                   std::to_string(entries.size() - 1));
    }
    throw Failure(ExitCode::unknownPreset, "unknown preset '" + typed + "' in " + effectLabel +
                                               suggestionSuffix(typed, entries) +
                                               "; 'lumeq-render describe' lists the presets");
}

}  // namespace lumeq::render
