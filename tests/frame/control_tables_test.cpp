// Each effect's control table against its settings struct: every field a
// render uses is filled by exactly one control. The compiler checks that a
// field is of its control's kind and that no two controls share one; what it
// cannot see is a field that no control fills, which a render would leave at
// Settings{} whatever the user set.
#include <gtest/gtest.h>

#include <cstddef>

#include "pixelsort/pixelsort_controls.hpp"
#include "scribble/scribble_controls.hpp"

namespace lumeq::test {
namespace {

template <class Settings, std::size_t N>
int controlsFilling(const ControlEntry<Settings> (&table)[N], Settings& settings, const void* field) {
    int count = 0;
    forEachField(table, settings, [&](const ControlDescriptor&, const auto& filled) {
        if (static_cast<const void*>(&filled) == field) ++count;
    });
    return count;
}

TEST(ControlTables, EverySortSettingIsFilledByOneControl) {
    pixelsort::SortSettings s;
    // Every member by name: a member added to the struct stops this compiling until it is listed.
    auto& [orientation, direction, key, minimum, maximum, progress, amount, mono, invert] = s;
    const struct {
        const char* field;
        const void* address;
    } fields[] = {{"orientation", &orientation}, {"direction", &direction}, {"key", &key},
                  {"minimum", &minimum},         {"maximum", &maximum},     {"progress", &progress},
                  {"amount", &amount},           {"mono", &mono},           {"invert", &invert}};
    for (const auto& f : fields) EXPECT_EQ(controlsFilling(pixelsort::kControlTable, s, f.address), 1) << f.field;
}

TEST(ControlTables, EveryScribbleReadingIsFilledByOneControlOrByTheRender) {
    scribble::ControlReadings r;
    // Every member by name: a member added to the struct stops this compiling until it is listed.
    auto& [density, length, thickness, curve, amount, style, motion, seed, sourcePremultiplied, lineRed, lineGreen,
           lineBlue, paperRed, paperGreen, paperBlue, resolution, renderScaleX, renderScaleY] = r;
    const struct {
        const char* field;
        const void* address;
        int controls;  // 0 for what the render takes from the clip or the render's arguments
    } fields[] = {{"density", &density, 1},
                  {"length", &length, 1},
                  {"thickness", &thickness, 1},
                  {"curve", &curve, 1},
                  {"amount", &amount, 1},
                  {"style", &style, 1},
                  {"motion", &motion, 1},
                  {"seed", &seed, 1},
                  {"sourcePremultiplied", &sourcePremultiplied, 0},
                  {"lineRed", &lineRed, 1},
                  {"lineGreen", &lineGreen, 1},
                  {"lineBlue", &lineBlue, 1},
                  {"paperRed", &paperRed, 1},
                  {"paperGreen", &paperGreen, 1},
                  {"paperBlue", &paperBlue, 1},
                  {"resolution", &resolution, 1},
                  {"renderScaleX", &renderScaleX, 0},
                  {"renderScaleY", &renderScaleY, 0}};
    for (const auto& f : fields)
        EXPECT_EQ(controlsFilling(scribble::kControlTable, r, f.address), f.controls) << f.field;
}

}  // namespace
}  // namespace lumeq::test
