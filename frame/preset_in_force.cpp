#include "frame/preset_in_force.hpp"

#include <cmath>
#include <optional>

#include "frame/control_table.hpp"
#include "frame/effect_definition.hpp"
#include "frame/params.hpp"

namespace lumeq {
namespace {

bool atDefault(const ControlDescriptor& control, double stored) {
    if (control.kind == ControlKind::Double) return std::fabs(stored - control.defaultValue) <= kAtDefaultTolerance;
    return stored == control.defaultValue;
}

}  // namespace

double valueInForce(const EffectInstance& instance, const char* name, double stored) {
    if (!instance.definition) return stored;
    const EffectDefinition& effect = *instance.definition;
    const ControlDescriptor* control = findControl(effect.controls, name);
    // Cheapest first: most reads end here, before asking the host anything more.
    if (!control || !atDefault(*control, stored)) return stored;
    const std::optional<double> preset = presetValue(effect, readParamIntNow(instance, kPresetControlName), name);
    if (!preset || paramKeyCount(instance, name) > 0) return stored;
    return *preset;
}

}  // namespace lumeq
