/*
 * Prints what a user needs to write a render command for one effect: its identity, a table of its
 * controls and what its presets set. The effect is found in the catalog, then loaded again from
 * its binary, because a catalog entry holds only a summary without controls. Column widths are
 * measured over all controls before the first row is printed. Failures from lookup or loading pass
 * through to the caller.
 */
#include <algorithm>
#include <cstdio>

#include "tools/lumeq_render/commands.hpp"
#include "tools/lumeq_render/control_values.hpp"
#include "tools/lumeq_render/effect_catalog.hpp"
#include "tools/lumeq_render/effect_host.hpp"
#include "tools/lumeq_render/preset_contents.hpp"
#include "tools/lumeq_render/text_layout.hpp"

namespace lumeq::render {
namespace {

// Fills both fields so the formatter can read whichever the kind uses: a choice with default 2
// gets number 2.0 and integer 2.
ControlValue defaultValueOf(const ControlInfo& control) {
    ControlValue value;
    value.number = control.defaultValue;
    value.integer = static_cast<int>(control.defaultValue);
    return value;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// As the user would type it after --set.
std::string settingText(const ControlInfo& control, const ControlValue& value) {
    // A choice is written by its label, as in Mode="Soft", because parseControlValue would not
    // accept the formatter's combined form of index and label. An index without an entry falls
    // through and prints as a number.
    if (control.kind == ControlKind::choice && value.integer >= 0 &&
        value.integer < static_cast<int>(control.entries.size())) {
        return control.name + "=" + quoted(control.entries[static_cast<std::size_t>(value.integer)]);
    }
    return control.name + "=" + formatControlValue(control, value);
}

}  // namespace

ExitCode runDescribe(const std::string& typed) {
    const Catalog catalog = discoverEffects();
    // `entry` refers into `catalog`, so the catalog has to stay alive while the entry is in use.
    const EffectEntry& entry = findEffect(catalog, typed);
    PluginEffect effect(entry.binary, entry.identifier);

    std::printf("%s\n", effect.label().c_str());
    std::printf("  identifier  %s (short name %s), version %u.%u\n", entry.identifier.c_str(), entry.shortName.c_str(),
                entry.versionMajor, entry.versionMinor);
    std::printf("  bundle      %s\n", entry.binary.c_str());
    if (!effect.description().empty()) std::printf("  about       %s\n", effect.description().c_str());

    // Labels are measured with their quotes, as they are printed; without them the longest label
    // would overrun its column by two.
    std::size_t nameWidth = 0;
    std::size_t labelWidth = 0;
    for (const ControlInfo& control : effect.controls()) {
        nameWidth = std::max(nameWidth, displayWidth(control.name));
        labelWidth = std::max(labelWidth, displayWidth(quoted(control.label)));
    }
    // The left margin, the name column and the gap after it: for names 10 wide this makes 14
    // spaces, so entries and hints start under the type column.
    const std::string indent(2 + nameWidth + 2, ' ');

    std::printf("\nControls (--set Name=value):\n");
    for (const ControlInfo& control : effect.controls()) {
        // A width of 8 holds the longest of our own kind names, "integer" and "boolean", with one
        // column to spare.
        std::string line = "  " + padRight(control.name, nameWidth) + "  " +
                           padRight(control.kind == ControlKind::other ? control.ofxType : kindName(control.kind), 8) +
                           "  " + padRight(quoted(control.label), labelWidth);
        // For kinds we cannot edit the formatter has only "-" to offer, so no default is shown.
        if (control.kind != ControlKind::other) {
            line += "  default " + formatControlValue(control, defaultValueOf(control));
        }
        if (control.kind == ControlKind::number || control.kind == ControlKind::integer) {
            line += ", range " + formatNumber(control.minimum) + " to " + formatNumber(control.maximum);
        }
        std::printf("%s\n", line.c_str());
        if (control.kind == ControlKind::choice) {
            std::string entries;
            for (std::size_t i = 0; i < control.entries.size(); ++i) {
                entries += (i > 0 ? ", " : "") + std::to_string(i) + " " + quoted(control.entries[i]);
            }
            std::printf("%s%s\n", indent.c_str(), ("entries " + entries).c_str());
        }
        if (!control.hint.empty()) std::printf("%s%s\n", indent.c_str(), control.hint.c_str());
    }

    const std::vector<PresetContents> presets = readPresetContents(effect);
    // Returning here keeps the heading from being printed over an empty list.
    if (presets.empty()) return ExitCode::ok;
    std::printf("\nPresets (--preset NAME or INDEX):\n");
    const ControlInfo* presetControl = nullptr;
    for (const ControlInfo& control : effect.controls()) {
        if (control.name == "Preset") presetControl = &control;
    }
    // The index printed is a position in the "Preset" control's entries, so number and label are
    // the two forms that findPreset accepts.
    for (const PresetContents& preset : presets) {
        std::string line = "  " + std::to_string(preset.index) + " " +
                           quoted(presetControl->entries[static_cast<std::size_t>(preset.index)]) + ":";
        if (preset.settings.empty()) line += " sets nothing";
        for (const PresetSetting& setting : preset.settings) line += " " + settingText(*setting.control, setting.value);
        std::printf("%s\n", line.c_str());
    }
    return ExitCode::ok;
}

}  // namespace lumeq::render
