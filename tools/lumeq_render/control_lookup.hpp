// Finding the control or the preset entry that the user named.
#pragma once

#include <string>
#include <vector>

#include "tools/lumeq_render/control_info.hpp"

namespace lumeq::render {

inline constexpr const char* kPresetControl = "Preset";

// By name, then label, exactly and then ignoring case. Throws
// Failure(unknownControl) with the nearest name suggested.
const ControlInfo& findControl(const std::vector<ControlInfo>& controls, const std::string& typed,
                               const std::string& effectLabel);

// The "Preset" entry named by its label or index. Throws Failure(unknownPreset)
// with the nearest entry suggested, or when the effect has no presets.
int findPreset(const std::vector<ControlInfo>& controls, const std::string& typed, const std::string& effectLabel);

}  // namespace lumeq::render
