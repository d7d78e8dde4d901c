/*
 * Turns an ordered array of control values into a Settings record.
 */
#include "scribble/kernels/scribble_settings.hpp"

namespace lumeq::scribble {

Settings settingsWithControls(const std::array<float, kSettingsValueCount>& values, RenderScale scale) {
    Settings settings{};
    for (int i = 0; i < kSettingsValueCount; ++i) settings.*kControlFields[i] = values[i];
    // frameW and frameH stay 0: they derive from w and h, still 0 here.
    settings.scaleX = scale.x;
    settings.scaleY = scale.y;
    return settings;
}

}  // namespace lumeq::scribble
