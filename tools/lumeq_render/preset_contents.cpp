#include "tools/lumeq_render/preset_contents.hpp"

#include "tools/lumeq_render/control_lookup.hpp"

namespace lumeq::render {
namespace {

bool editable(const ControlInfo& control) {
    return control.name != kPresetControl && control.kind != ControlKind::other;
}

// A value of the control other than its default, for the second instance.
ControlValue otherValue(const ControlInfo& control) {
    ControlValue value;
    switch (control.kind) {
        case ControlKind::number:
            value.number = control.defaultValue != control.minimum ? control.minimum : control.maximum;
            break;
        case ControlKind::integer: {
            const int fallback = static_cast<int>(control.defaultValue) + 1;
            value.integer = control.defaultValue != control.minimum  ? static_cast<int>(control.minimum)
                            : control.maximum > control.defaultValue ? static_cast<int>(control.maximum)
                                                                     : fallback;
            break;
        }
        case ControlKind::choice: {
            const int count = static_cast<int>(control.entries.size());
            value.integer = count > 0 ? (static_cast<int>(control.defaultValue) + 1) % count : 0;
            break;
        }
        case ControlKind::boolean: value.integer = control.defaultValue != 0 ? 0 : 1; break;
        case ControlKind::other: break;
    }
    return value;
}

ControlValue defaultOf(const ControlInfo& control) {
    ControlValue value;
    value.number = control.defaultValue;
    value.integer = static_cast<int>(control.defaultValue);
    return value;
}

bool sameValue(const ControlInfo& control, const ControlValue& a, const ControlValue& b) {
    return control.kind == ControlKind::number ? a.number == b.number : a.integer == b.integer;
}

}  // namespace

std::vector<PresetContents> readPresetContents(PluginEffect& effect) {
    const ControlInfo* preset = nullptr;
    for (const ControlInfo& control : effect.controls()) {
        if (control.name == kPresetControl && control.kind == ControlKind::choice) preset = &control;
    }
    if (!preset) return {};

    std::vector<PresetContents> presets;
    for (int index = 0; index < static_cast<int>(preset->entries.size()); ++index) {
        auto plain = effect.createInstance();
        auto shifted = effect.createInstance();
        for (const ControlInfo& control : effect.controls()) {
            if (editable(control)) shifted->userEdit(control, otherValue(control));
        }
        ControlValue pick;
        pick.integer = index;
        plain->userEdit(*preset, pick);
        shifted->userEdit(*preset, pick);

        PresetContents contents;
        contents.index = index;
        for (const ControlInfo& control : effect.controls()) {
            // A control with a single possible value tells nothing either way.
            if (!editable(control) || sameValue(control, otherValue(control), defaultOf(control))) continue;
            const ControlValue value = plain->value(control);
            if (sameValue(control, value, shifted->value(control))) contents.settings.push_back({&control, value});
        }
        presets.push_back(std::move(contents));
    }
    return presets;
}

}  // namespace lumeq::render
