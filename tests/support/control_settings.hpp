// An effect's settings struct as a host's control values, through the
// effect's control table: one setting per control that fills a field, in the
// table's order (a choice's entry index, a boolean as 0 or 1).
#pragma once

#include <cstddef>
#include <vector>

#include "frame/control_entry.hpp"
#include "host/instance.hpp"

namespace lumeq::test {

template <class Settings, std::size_t N>
std::vector<host::ControlSetting> controlSettings(const ControlEntry<Settings> (&table)[N], const Settings& settings) {
    std::vector<host::ControlSetting> values;
    forEachField(table, settings, [&](const ControlDescriptor& control, const auto& field) {
        values.push_back({control.name, static_cast<double>(field)});
    });
    return values;
}

// Host-side writes, without notification: "Preset" stays as it is.
template <class Settings, std::size_t N>
void setControls(host::Instance& instance, const ControlEntry<Settings> (&table)[N], const Settings& settings) {
    for (const host::ControlSetting& value : controlSettings(table, settings))
        instance.setValue(value.name, value.value);
}

}  // namespace lumeq::test
