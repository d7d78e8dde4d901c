// A render's settings read from the host through the effect's control table.
#pragma once

#include <cstddef>
#include <type_traits>

#include "frame/control_entry.hpp"
#include "frame/effect_instance.hpp"
#include "frame/params.hpp"

namespace lumeq {

// Every control that fills a field, read at `time` in the table's order as
// the render uses it (params.hpp); fields no control fills stay as
// Settings{} has them, for the render to fill.
template <class Settings, std::size_t N>
Settings readSettings(const EffectInstance& instance, const ControlEntry<Settings> (&entries)[N], double time) {
    Settings settings{};
    forEachField(entries, settings, [&](const ControlDescriptor& control, auto& field) {
        using Field = std::remove_reference_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, int>) {
            field = readParamInt(instance, control.name, time);
        } else if constexpr (std::is_same_v<Field, double>) {
            field = readParamDouble(instance, control.name, time);
        } else {
            field = readParamBool(instance, control.name, time);
        }
    });
    return settings;
}

}  // namespace lumeq
