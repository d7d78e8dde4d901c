// An effect's control table as the one source of each control: what the host
// is told (name, kind, label, default, hint, entries) and the field of the
// effect's settings struct that a render fills from it. The frame reads a
// whole table into the struct at once (control_reading.hpp); tests and tools
// write and compare through the same walk.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "frame/control_descriptor.hpp"

namespace lumeq {

// The settings field a control fills, of the type its kind reads as: an entry
// index for a choice, a double, a switch for a boolean. Empty for a control
// the render does not read ("Preset").
template <class Settings>
struct SettingsField {
    int Settings::*choice = nullptr;
    double Settings::*number = nullptr;
    bool Settings::*flag = nullptr;

    constexpr SettingsField() = default;
    constexpr SettingsField(int Settings::*field) : choice(field) {}
    constexpr SettingsField(double Settings::*field) : number(field) {}
    constexpr SettingsField(bool Settings::*field) : flag(field) {}

    constexpr bool empty() const { return !choice && !number && !flag; }
    constexpr bool operator==(const SettingsField&) const = default;
};

template <class Settings>
struct ControlEntry {
    ControlDescriptor control;
    SettingsField<Settings> field = {};
};

// The table as the host is told it, in the same order.
template <class Settings, std::size_t N>
constexpr std::array<ControlDescriptor, N> descriptorsOf(const ControlEntry<Settings> (&entries)[N]) {
    std::array<ControlDescriptor, N> descriptors{};
    for (std::size_t i = 0; i < N; ++i) descriptors[i] = entries[i].control;
    return descriptors;
}

// Calls visit(control, field) for every entry that fills a field of
// `settings`, in the table's order; `field` is a reference to the member, of
// its own type (const where `settings` is).
template <class Settings, std::size_t N, class Target, class Visit>
constexpr void forEachField(const ControlEntry<Settings> (&entries)[N], Target& settings, Visit&& visit) {
    static_assert(std::is_same_v<std::remove_const_t<Target>, Settings>);
    for (const ControlEntry<Settings>& entry : entries) {
        if (entry.field.choice) visit(entry.control, settings.*entry.field.choice);
        if (entry.field.number) visit(entry.control, settings.*entry.field.number);
        if (entry.field.flag) visit(entry.control, settings.*entry.field.flag);
    }
}

// The settings of a new instance: every field a control fills at its
// control's default, the rest as Settings{} has them.
template <class Settings, std::size_t N>
constexpr Settings defaultSettings(const ControlEntry<Settings> (&entries)[N]) {
    Settings settings{};
    forEachField(entries, settings, [](const ControlDescriptor& control, auto& field) {
        using Field = std::remove_reference_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, bool>) {
            field = control.defaultValue != 0.0;
        } else {
            field = static_cast<Field>(control.defaultValue);
        }
    });
    return settings;
}

// Checked at compile time by each effect: a field is filled as its control's
// kind reads (a choice an int, a double a double, a boolean a bool), and no
// two controls fill the same field.
template <class Settings, std::size_t N>
constexpr bool fieldsFitControls(const ControlEntry<Settings> (&entries)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        const SettingsField<Settings>& field = entries[i].field;
        const ControlKind kind = entries[i].control.kind;
        if (field.choice && kind != ControlKind::Choice) return false;
        if (field.number && kind != ControlKind::Double) return false;
        if (field.flag && kind != ControlKind::Boolean) return false;
        for (std::size_t j = i + 1; j < N; ++j) {
            if (!field.empty() && field == entries[j].field) return false;
        }
    }
    return true;
}

// Checked at compile time by each effect, all of the above and of
// control_descriptor.hpp: every control has a hint, no two share a name, the
// presets fit the controls, the fields fit them.
template <class Settings, std::size_t N>
constexpr bool controlTableFits(const ControlEntry<Settings> (&entries)[N], const PresetTable& presets) {
    const std::array<ControlDescriptor, N> controls = descriptorsOf(entries);
    return everyControlHasAHint(controls) && namesAreDistinct(controls) && presetTableFits(controls, presets) &&
           fieldsFitControls(entries);
}

}  // namespace lumeq
