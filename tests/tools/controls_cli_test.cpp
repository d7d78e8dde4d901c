// Controls and presets through the program: the preset goes first through the
// plug-in's own protocol, then every --set as a user edit in the order given,
// values read in the control's terms and held to its range; and what list and
// describe show.
#include <gtest/gtest.h>

#include "tests/tools/render_cli_fixture.hpp"

namespace lumeq::render::test {
namespace {

using OIIO::TypeDesc;

constexpr float kInput = 0.4f;

struct EditCase {
    const char* name;
    std::vector<std::string> options;
    float expected;  // the probe's red: kInput * Gain + Bias, inverted when asked
    std::string note;  // expected on standard error, if anything
};

// Test names in listings show the case, not its bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class Edits : public RenderCli, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Edits, ReachThePluginInOrder) {
    const EditCase& c = GetParam();
    writeTestImage(path("in.exr"), 2, 2, 3, TypeDesc::FLOAT, [](int, int) { return Pixel{kInput, kInput, kInput, 1}; });
    std::vector<std::string> arguments{"probe", "in.exr", "out.exr"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    const RunResult result = run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(errorLine(result), c.note);
    EXPECT_NEAR(readTestImage(path("out.exr")).at(0, 0)[0], c.expected, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Probe, Edits,
    ::testing::Values(
        EditCase{"Defaults", {}, 0.4f, ""}, EditCase{"PresetByName", {"--preset", "Dobro"}, 0.8f, ""},
        EditCase{"PresetByIndex", {"--preset", "2"}, 0.1f, ""},
        EditCase{"PresetIgnoringCase", {"--preset", "escuro"}, 0.1f, ""},
        EditCase{"SetOverridesPreset", {"--preset", "Dobro", "--set", "Gain=3"}, 1.2f, ""},
        EditCase{"PresetGoesFirstWhereverWritten", {"--set", "Gain=3", "--preset", "Dobro"}, 1.2f, ""},
        EditCase{"EditAfterPresetKeepsTheRest", {"--preset", "Escuro", "--set", "Gain=1"}, 0.3f, ""},
        EditCase{"PersonalizadoSetsNothing", {"--preset", "Escuro", "--set", "Preset=Personalizado"}, 0.1f, ""},
        EditCase{"PresetAsAnEdit", {"--set", "Gain=3", "--set", "Preset=Dobro"}, 0.8f, ""},
        EditCase{"LaterSetWins", {"--set", "Gain=1.5", "--set", "Gain=0.5"}, 0.2f, ""},
        EditCase{"ByLabel", {"--set", "Ganho=2"}, 0.8f, ""}, EditCase{"NameIgnoringCase", {"--set=gain=2"}, 0.8f, ""},
        EditCase{"HeldToTheTop",
                 {"--set", "Gain=10"},
                 1.6f,
                 "lumeq-render: note: Gain=10 is held to 4, its range being 0 to 4"},
        EditCase{"HeldToTheBottom",
                 {"--set", "Bias=-5"},
                 -0.6f,
                 "lumeq-render: note: Bias=-5 is held to -1, its range being -1 to 1"},
        EditCase{"QuietHoldsSilently", {"--set", "Gain=10", "--quiet"}, 1.6f, ""},
        EditCase{"BooleanOn", {"--set", "Invert=on"}, 0.6f, ""},
        EditCase{"BooleanTrue", {"--set", "Invert=TRUE"}, 0.6f, ""},
        EditCase{"BooleanOne", {"--set", "Invert=1"}, 0.6f, ""},
        EditCase{"BooleanOff", {"--set", "Invert=on", "--set", "Invert=off"}, 0.4f, ""},
        EditCase{"ChoiceByIndex", {"--set", "Probe=1"}, 1.0f, ""},
        EditCase{"ChoiceByLabel", {"--set", "Probe=alfa"}, 1.0f, ""},
        // The probe's entry 2 shows the clip's premultiplication: 0 for an opaque EXR.
        EditCase{"ChoiceInCapitals", {"--set", "Probe=PRÉ-MULTIPLICAÇÃO", "--set", "Bias=0.5"}, 0.0f, ""},
        EditCase{"ChoiceDecomposed", {"--set", "Probe=Pre\u0301-multiplicac\u0327a\u0303o"}, 0.0f, ""},
        EditCase{"ControlByLabelInCapitals", {"--set", "GANHO POR TEMPO=0"}, 0.4f, ""},
        EditCase{"PresetInCapitals", {"--preset", "DOBRO"}, 0.8f, ""}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// An effect by any of its names in any case, the short name too.
TEST_F(RenderCli, EffectNamesIgnoreCase) {
    writeTestImage(path("in.png"), 2, 2, 3, TypeDesc::UINT8, gradientPixel);
    for (const char* typed : {"PROBE", "Probe", "lumeq test - probe", "COM.LUMEQ.TEST.PROBE"})
        runOk({typed, "in.png", "out.png"});
}

TEST_F(RenderCli, ListShowsEffectsFromEveryFolderOfThePath) {
    RunOptions options;
    options.environment["OFX_PLUGIN_PATH"] = "/nonexistent/plugins::" + std::string(PROBE_PLUGIN_FOLDER);
    const RunResult result = run({"list"}, options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("probe"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Lumeq Test - Probe"), std::string::npos);
    EXPECT_NE(result.out.find("com.lumeq.test.probe"), std::string::npos);
}

// The line of `text` that starts with `start` after its indent, or "".
std::string lineStarting(const std::string& text, const std::string& start) {
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        std::string line = text.substr(from, end - from);
        line.erase(0, line.find_first_not_of(' '));
        if (line.starts_with(start)) return line;
        from = end + 1;
    }
    return "";
}

// describe reads each preset's contents from the plug-in itself, including
// the controls a preset sets to the value they already had.
TEST_F(RenderCli, DescribeShowsControlsAndPresets) {
    struct Expected {
        const char* start;
        std::vector<std::string> parts;
    };
    const std::vector<Expected> lines = {
        {"Lumeq Test - Probe", {}},
        {"Gain ", {"double", "\"Ganho\"", "default 1, range 0 to 4"}},
        {"Bias ", {"double", "\"Deslocamento\"", "default 0, range -1 to 1"}},
        {"Invert ", {"boolean", "\"Inverter\"", "default off"}},
        {"Probe ", {"choice", "\"Sonda\"", "default 0 \"Nada\""}},
        {"entries 0 \"Nada\", 1 \"Alfa\", 2 \"Pré-multiplicação\", 3 \"Altura\"", {}},
        {"0 \"Personalizado\": sets nothing", {}},
        {"1 \"Dobro\": Gain=2 Bias=0", {}},
        {"2 \"Escuro\": Gain=0.5 Bias=-0.1", {}},
    };
    for (const char* name : {"probe", "com.lumeq.test.probe", "Lumeq Test - Probe", "lumeq test - probe"}) {
        const RunResult result = runOk({"describe", name});
        for (const Expected& expected : lines) {
            const std::string line = lineStarting(result.out, expected.start);
            ASSERT_FALSE(line.empty()) << name << ": no line '" << expected.start << "' in\n" << result.out;
            if (expected.parts.empty()) {
                EXPECT_EQ(line, expected.start);  // the whole line
            }
            for (const std::string& part : expected.parts) {
                EXPECT_NE(line.find(part), std::string::npos) << "'" << part << "' not in '" << line << "'";
            }
        }
    }
}

}  // namespace
}  // namespace lumeq::render::test
