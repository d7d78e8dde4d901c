// The frame's walk over an effect's control and preset tables.
#pragma once

#include <optional>
#include <string_view>

#include "frame/effect_definition.hpp"
#include "frame/effect_instance.hpp"

namespace lumeq {

// Defines every control of the table, in its order, and nothing else.
void defineControls(const EffectDefinition& effect, OfxParamSetHandle paramSet);

// Sets the controls of preset `index`; an index with no row (0, "Personalizado",
// among them) sets nothing.
void applyPreset(const EffectDefinition& effect, const EffectInstance& instance, int index);

// The value preset `index` gives control `name`; none when the index has no
// row or the preset does not set that control.
std::optional<double> presetValue(const EffectDefinition& effect, int index, std::string_view name);

}  // namespace lumeq
