// What each entry of an effect's "Preset" menu sets, found through the
// plug-in's own preset protocol rather than from any table of ours: the
// preset is picked on two instances whose other controls all differ, and the
// controls that come out equal on both are the ones the preset set.
#pragma once

#include <vector>

#include "tools/lumeq_render/control_info.hpp"
#include "tools/lumeq_render/effect_host.hpp"

namespace lumeq::render {

struct PresetSetting {
    const ControlInfo* control = nullptr;
    ControlValue value;
};

struct PresetContents {
    int index = 0;
    std::vector<PresetSetting> settings;  // in the effect's control order
};

// Empty when the effect has no "Preset" choice.
std::vector<PresetContents> readPresetContents(PluginEffect& effect);

}  // namespace lumeq::render
