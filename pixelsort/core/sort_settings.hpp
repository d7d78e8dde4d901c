// The control values of one Pixel Sort render, as the sorter reads them.
#pragma once

#include <cstdint>

namespace lumeq::pixelsort {

struct SortSettings {
    int32_t orientation = 0;  // 0: lines are rows; any other value: columns
    int32_t direction = 0;  // 0: ascending; any other value: descending
    int32_t key = 0;  // 0: luminance; 1: saturation; any other value: hue
    double minimum = 0.0;  // lower luminance threshold, inclusive
    double maximum = 0.0;  // upper luminance threshold, inclusive
    double progress = 0.0;  // leading fraction of every line whose positions may sort
    double amount = 0.0;  // weight of the sorted colour in the written colour
    bool mono = false;  // the sorted colour is replaced by its luminance
    bool invert = false;  // the sorted colour is replaced by one minus it
};

// The key values of SortSettings::key that are not "anything else".
inline constexpr int32_t kKeyLuminance = 0;
inline constexpr int32_t kKeySaturation = 1;

}  // namespace lumeq::pixelsort
