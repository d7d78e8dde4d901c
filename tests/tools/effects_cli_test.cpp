// The program with the project's own effects from the build tree: found
// without any plug-in path, described from the plug-ins themselves, and
// rendered.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "pixelsort/pixelsort_controls.hpp"
#include "tests/tools/render_cli_fixture.hpp"
#include "scribble/scribble_controls.hpp"

namespace lumeq::render::test {
namespace {

using OIIO::TypeDesc;

// Only the build tree's bundles: no folders from the environment.
RunOptions buildTreeOnly() {
    RunOptions options;
    options.environment["OFX_PLUGIN_PATH"] = "";
    return options;
}

const char* const kProjectEffects[] = {"pixelsort", "scribble"};

TEST_F(RenderCli, ProjectEffectsAreFoundInTheBuildTree) {
    const RunResult result = run({"list"}, buildTreeOnly());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    for (const char* expected : {"pixelsort", "QYX - Pixel Sort", "com.qyx.lumeq.pixelsort", "scribble",
                                 "QYX - Scribble", "com.qyx.lumeq.scribble"}) {
        EXPECT_NE(result.out.find(expected), std::string::npos) << expected << " not in\n" << result.out;
    }
    EXPECT_EQ(result.out.find("probe"), std::string::npos);
}

// The binary `list` shows for an effect, the last field of its line.
std::string listedBinary(const std::string& listing, const std::string& shortName) {
    const std::size_t line = listing.find("\n" + shortName + " ");
    if (line == std::string::npos) return "";
    const std::size_t end = listing.find('\n', line + 1);
    const std::string text = listing.substr(line + 1, end - line - 1);
    return text.substr(text.rfind(' ') + 1);
}

// A copy of a bundle in a folder of OFX_PLUGIN_PATH is the one used, not the
// build tree's: the folders of the variable come first.
TEST_F(RenderCli, PluginPathCopyWinsOverTheBuildTree) {
    const std::filesystem::path built = listedBinary(run({"list"}, buildTreeOnly()).out, "pixelsort");
    ASSERT_FALSE(built.empty());
    const std::filesystem::path bundle = built.parent_path().parent_path().parent_path();
    std::filesystem::create_directories(path("plugins"));
    std::filesystem::copy(bundle, path("plugins") / bundle.filename(), std::filesystem::copy_options::recursive);

    RunOptions options;
    options.environment["OFX_PLUGIN_PATH"] = file("plugins");
    const RunResult result = run({"list"}, options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string used = listedBinary(result.out, "pixelsort");
    EXPECT_TRUE(used.starts_with(file("plugins") + "/")) << result.out;
    EXPECT_EQ(std::filesystem::path(used).filename(), built.filename());
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 3) << "one line per effect:\n" << result.out;
}

struct PresetLine {
    const char* effect;
    const char* line;
};

// Test names in listings show the case, not its bytes.
void PrintTo(const PresetLine& c, std::ostream* os) { *os << c.effect << " " << c.line; }

class ProjectPresets : public RenderCli, public ::testing::WithParamInterface<PresetLine> {};

// What describe shows comes from picking each preset in the plug-in.
TEST_P(ProjectPresets, DescribeShowsWhatEachPresetSets) {
    const RunResult result = run({"describe", GetParam().effect}, buildTreeOnly());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(std::string("\n  ") + GetParam().line + "\n"), std::string::npos)
        << GetParam().line << "\nnot in\n"
        << result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Effects, ProjectPresets,
    ::testing::Values(
        PresetLine{"pixelsort", "0 \"Personalizado\": sets nothing"},
        PresetLine{"pixelsort",
                   "3 \"Sombras rasgadas\": Amount=1 Orientation=\"Horizontal\" Direction=\"Decrescente\" "
                   "Key=\"Luminosidade\" Minimum=0 Maximum=0.48 Progress=1 Mono=off Invert=off"},
        PresetLine{"pixelsort",
                   "6 \"Cromático vertical\": Amount=1 Orientation=\"Vertical\" Direction=\"Decrescente\" "
                   "Key=\"Saturação\" Minimum=0.08 Maximum=1 Progress=1 Mono=off Invert=off"},
        PresetLine{"pixelsort",
                   "8 \"Negativo quebrado\": Amount=1 Orientation=\"Horizontal\" Direction=\"Crescente\" "
                   "Key=\"Luminosidade\" Minimum=0.2 Maximum=1 Progress=1 Mono=off Invert=on"},
        PresetLine{"scribble",
                   "1 \"Caneta\": Density=0.65 Length=0.65 Thickness=0.3 Curve=0.4 Style=\"Preto no "
                   "branco\" LineRed=0 LineGreen=0 LineBlue=0 PaperRed=1 PaperGreen=1 PaperBlue=1"},
        PresetLine{"scribble",
                   "4 \"Sobre o vídeo\": Density=0.65 Length=0.65 Thickness=0.3 Curve=0.4 Style=\"Sobre o "
                   "vídeo\" LineRed=1 LineGreen=1 LineBlue=1 PaperRed=1 PaperGreen=1 PaperBlue=1"}));

// describe prints the plug-in's description and each control's tooltip under it.
TEST_F(RenderCli, DescribeShowsTheDescriptionAndATooltipPerControl) {
    const struct {
        const char* effect;
        const char* about;
        const char* control;
        const char* hint;
    } cases[] = {
        {"scribble", "Transforma cada quadro num desenho a caneta", scribble::kParamMotion,
         "Quanto os traços ondulam de um quadro para o outro"},
        {"pixelsort", "Ordena os pixels de cada linha ou coluna", pixelsort::kParamMinimum,
         "Luminosidade a partir da qual um pixel entra na ordenação"},
    };
    for (const auto& c : cases) {
        const RunResult result = run({"describe", c.effect}, buildTreeOnly());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find(std::string("\n  about       ") + c.about), std::string::npos) << result.out;
        // The tooltip is the line right after its control's (these have no entries).
        const std::size_t control = result.out.find(std::string("\n  ") + c.control + " ");
        ASSERT_NE(control, std::string::npos) << result.out;
        const std::size_t next = result.out.find('\n', control + 1);
        const std::size_t after = result.out.find('\n', next + 1);
        const std::string line = result.out.substr(next + 1, after - next - 1);
        EXPECT_NE(line.find(c.hint), std::string::npos) << line;
        EXPECT_EQ(line.find_first_not_of(' '), line.find(c.hint)) << line;
    }
}

class ProjectRender : public RenderCli, public ::testing::WithParamInterface<const char*> {};

TEST_P(ProjectRender, RendersAFrame) {
    writeTestImage(path("in.png"), 16, 8, 3, TypeDesc::UINT8, gradientPixel);
    const RunResult result = run({GetParam(), "in.png", "out.png"}, buildTreeOnly());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Scribble says which device drew it (plugin_answers_cli_test.cpp); nothing else is said.
    const bool scribble = std::string(GetParam()) == "scribble";
    EXPECT_EQ(result.err.starts_with("lumeq-render: note: QYX - Scribble: drawing on "), scribble) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), scribble ? 1 : 0) << result.err;
    const TestImage output = readTestImage(path("out.png"));
    EXPECT_EQ(output.width, 16);
    EXPECT_EQ(output.height, 8);
    EXPECT_TRUE(leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Effects, ProjectRender, ::testing::ValuesIn(kProjectEffects),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Preset and entry names of the real effects as a user types them: capitals,
// accents, decomposed accents.
TEST_F(RenderCli, PixelSortNamesInAnyCase) {
    writeTestImage(path("in.png"), 8, 4, 3, TypeDesc::UINT8, gradientPixel);
    runOk({"pixelsort", "in.png", "a.png", "--preset", "Cromático vertical"}, buildTreeOnly());
    runOk({"PIXELSORT", "in.png", "b.png", "--preset", "CROMÁTICO VERTICAL", "--set", "Key=SATURAÇÃO"},
          buildTreeOnly());
    runOk(
        {"pixelsort", "in.png", "c.png", "--preset", "Croma\u0301tico vertical", "--set", "Key=Saturac\u0327a\u0303o"},
        buildTreeOnly());
    EXPECT_EQ(readBytes(path("b.png")), readBytes(path("a.png")));
    EXPECT_EQ(readBytes(path("c.png")), readBytes(path("a.png")));
}

// Several frames of one instance rendering at once give the files that one
// frame at a time gives: the effects' declared thread safety, end to end.
TEST_F(RenderCli, ProjectEffectsRenderTheSameWithJobs) {
    for (int frame = 1; frame <= 6; ++frame) {
        writeTestImage(path("in.000" + std::to_string(frame) + ".png"), 48, 24, 3, TypeDesc::UINT16,
                       [frame](int x, int y) { return gradientPixel(3 * x + frame, y + frame); });
    }
    for (const std::string effect : kProjectEffects) {
        const std::string one = effect + "-one.####.png";
        const std::string many = effect + "-many.####.png";
        const RunResult single = run({effect, "in.####.png", one}, buildTreeOnly());
        ASSERT_EQ(single.exitCode, 0) << single.err;
        const RunResult parallel = run({effect, "in.####.png", many, "--jobs", "6"}, buildTreeOnly());
        ASSERT_EQ(parallel.exitCode, 0) << parallel.err;
        for (int frame = 1; frame <= 6; ++frame) {
            const std::string suffix = ".000" + std::to_string(frame) + ".png";
            EXPECT_EQ(readBytes(path(effect + "-many" + suffix)), readBytes(path(effect + "-one" + suffix)))
                << effect << " frame " << frame;
        }
    }
}

// Pixel Sort's lines as the program hands them over: rows run left to right,
// columns from the top, so a grey ramp comes out reversed or kept by the
// direction asked for.
TEST_F(RenderCli, PixelSortLinesRunAsTheFileShowsThem) {
    const float ramp[4] = {0.3f, 0.5f, 0.7f, 0.9f};
    const auto rowRamp = [&](int x, int) { return Pixel{ramp[x], ramp[x], ramp[x], 1}; };
    const auto columnRamp = [&](int, int y) { return Pixel{ramp[y], ramp[y], ramp[y], 1}; };
    writeTestImage(path("row.exr"), 4, 1, 3, TypeDesc::FLOAT, rowRamp);
    writeTestImage(path("column.exr"), 1, 4, 3, TypeDesc::FLOAT, columnRamp);

    struct Case {
        const char* input;
        std::vector<std::string> options;
        bool reversed;
    };
    const Case cases[] = {
        {"row.exr", {"--preset", "Arrasto horizontal"}, true},  // descending from the left
        {"row.exr", {"--preset", "Rastro de luz", "--set", "Minimum=0"}, false},
        {"column.exr", {"--preset", "Queda vertical", "--set", "Minimum=0"}, false},  // ascending from the top
        {"column.exr", {"--preset", "Queda vertical", "--set", "Minimum=0", "--set", "Direction=Decrescente"}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"pixelsort", c.input, "out.exr"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult result = run(arguments, buildTreeOnly());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const TestImage output = readTestImage(path("out.exr"));
        for (int i = 0; i < 4; ++i) {
            const float* pixel = output.width == 4 ? output.at(i, 0) : output.at(0, i);
            EXPECT_FLOAT_EQ(pixel[0], ramp[c.reversed ? 3 - i : i])
                << c.input << " " << c.options.back() << " at " << i;
        }
    }
}

}  // namespace
}  // namespace lumeq::render::test
