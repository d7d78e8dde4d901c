#include "frame/control_table.hpp"

#include "frame/params.hpp"

namespace lumeq {

void defineControls(const EffectDefinition& effect, OfxParamSetHandle paramSet) {
    for (const ControlDescriptor& control : effect.controls) {
        switch (control.kind) {
            case ControlKind::Choice:
                defineChoice(paramSet, control.name, control.label, static_cast<unsigned int>(control.defaultValue),
                             control.entries, control.hint);
                break;
            case ControlKind::Double:
                defineDouble(paramSet, control.name, control.label, control.defaultValue, control.hint);
                break;
            case ControlKind::Boolean: defineBoolean(paramSet, control.name, control.label, control.hint); break;
        }
    }
}

void applyPreset(const EffectDefinition& effect, const EffectInstance& instance, int index) {
    const PresetTable& presets = effect.presets;
    if (index < 1 || static_cast<std::size_t>(index) > presets.count()) return;
    const std::size_t columns = presets.controls.size();
    const std::size_t row = static_cast<std::size_t>(index - 1) * columns;
    for (std::size_t k = 0; k < columns; ++k) {
        const char* name = presets.controls[k];
        const double value = presets.values[row + k];
        const ControlDescriptor* control = findControl(effect.controls, name);
        if (control && control->kind != ControlKind::Double) {
            writeParamInt(instance, name, static_cast<int>(value));
        } else {
            writeParamDouble(instance, name, value);
        }
    }
}

std::optional<double> presetValue(const EffectDefinition& effect, int index, std::string_view name) {
    const PresetTable& presets = effect.presets;
    if (index < 1 || static_cast<std::size_t>(index) > presets.count()) return std::nullopt;
    const std::size_t columns = presets.controls.size();
    for (std::size_t k = 0; k < columns; ++k) {
        if (name == presets.controls[k]) return presets.values[static_cast<std::size_t>(index - 1) * columns + k];
    }
    return std::nullopt;
}

}  // namespace lumeq
