// How an effect describes its controls to the host, and the checks each
// effect's constant tables pass at compile time. Plain constant data with no
// OFX types, so that tests, benchmarks and fuzzers can name controls through
// the same tables the plug-ins are built from.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace lumeq {

// The menu control whose edits the preset protocol watches; the only control
// that does not animate.
inline constexpr const char* kPresetControlName = "Preset";

enum class ControlKind { Choice, Double, Boolean };

struct ControlDescriptor {
    const char* name;  // the OFX parameter name, used for every lookup
    ControlKind kind;
    const char* label;  // shown to the user
    double defaultValue;  // a double's default; a choice's entry index; booleans start off
    const char* hint = nullptr;  // the host's tooltip: what the control does and what its range means
    std::span<const char* const> entries = {};  // a choice's menu, index 0 first
};

// Preset i (1 for the menu's second entry, and so on) sets controls[k] to
// values[(i - 1) * controls.size() + k], in the order of controls. A choice or
// a boolean gets the value as an int, a double control as a double.
struct PresetTable {
    std::span<const char* const> controls;
    std::span<const double> values;

    constexpr std::size_t count() const { return controls.empty() ? 0 : values.size() / controls.size(); }
};

constexpr const ControlDescriptor* findControl(std::span<const ControlDescriptor> controls, std::string_view name) {
    for (const ControlDescriptor& control : controls) {
        if (name == control.name) return &control;
    }
    return nullptr;
}

// Checked at compile time by each effect: every control has a tooltip.
constexpr bool everyControlHasAHint(std::span<const ControlDescriptor> controls) {
    for (const ControlDescriptor& control : controls) {
        if (control.hint == nullptr || control.hint[0] == '\0') return false;
    }
    return true;
}

// Checked at compile time by each effect: no two controls share a name.
constexpr bool namesAreDistinct(std::span<const ControlDescriptor> controls) {
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            if (std::string_view(controls[i].name) == controls[j].name) return false;
        }
    }
    return true;
}

// Checked at compile time by each effect: the preset table fits its controls,
// there is one preset per "Preset" entry after the first, every value is one
// its control can take, and the default preset's values are the defaults (so
// a new instance needs no preset applied).
constexpr bool presetTableFits(std::span<const ControlDescriptor> controls, const PresetTable& presets) {
    const ControlDescriptor* menu = findControl(controls, kPresetControlName);
    if (!menu || menu->kind != ControlKind::Choice || menu->entries.empty()) return false;
    if (presets.controls.empty() || presets.values.size() % presets.controls.size() != 0) return false;
    if (presets.count() != menu->entries.size() - 1) return false;
    const auto defaultPreset = static_cast<std::size_t>(menu->defaultValue);
    for (std::size_t k = 0; k < presets.controls.size(); ++k) {
        const ControlDescriptor* control = findControl(controls, presets.controls[k]);
        if (!control || control == menu) return false;
        for (std::size_t row = 0; row < presets.count(); ++row) {
            const double v = presets.values[row * presets.controls.size() + k];
            switch (control->kind) {
                case ControlKind::Choice:
                    if (v != static_cast<double>(static_cast<int>(v)) || v < 0 ||
                        v >= static_cast<double>(control->entries.size()))
                        return false;
                    break;
                case ControlKind::Boolean:
                    if (v != 0.0 && v != 1.0) return false;
                    break;
                case ControlKind::Double:
                    if (!(v >= 0.0 && v <= 1.0)) return false;
                    break;
            }
            if (defaultPreset >= 1 && row == defaultPreset - 1 && v != control->defaultValue) return false;
        }
    }
    return true;
}

}  // namespace lumeq
