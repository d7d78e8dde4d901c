// What plug-ins answer and say, as the program passes it on: actions a
// plug-in leaves unhandled, the reasons a plug-in gives for a failure, and
// what it posts for the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/tools/render_cli_fixture.hpp"

namespace lumeq::render::test {
namespace {

using OIIO::TypeDesc;

class UnhandledAction : public RenderCli, public ::testing::WithParamInterface<const char*> {};

// OFX lets a plug-in answer "reply default" to an action it does not handle:
// for loading and making an instance that is success, not a refusal.
TEST_P(UnhandledAction, IsNoRefusal) {
    writeTestImage(path("in.png"), 3, 2, 3, TypeDesc::UINT8, gradientPixel);
    RunOptions options;
    options.environment["LUMEQ_PROBE_UNHANDLED"] = GetParam();
    const RunResult listed = run({"list"}, options);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("com.lumeq.test.probe"), std::string::npos) << listed.out;
    runOk({"probe", "in.png", "out.png", "--set", "Gain=2"}, options);
    EXPECT_NEAR(readTestImage(path("out.png")).at(1, 1)[0], 2 * gradientPixel(1, 1)[0], 1.0f / 255);
}

INSTANTIATE_TEST_SUITE_P(Actions, UnhandledAction,
                         ::testing::Values("OfxActionLoad", "OfxActionCreateInstance",
                                           "OfxActionLoad,OfxActionCreateInstance"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::erase(name, ',');
                             return name;
                         });

struct TimeCase {
    const char* time;
    bool renders;
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.time; }

class ScribbleTime : public RenderCli, public ::testing::WithParamInterface<TimeCase> {};

// Scribble moves its strokes in single precision: a time beyond it fails with
// Scribble's own reason on the error line, a time just inside renders.
TEST_P(ScribbleTime, BeyondSinglePrecisionFailsWithTheReason) {
    writeTestImage(path("in.png"), 8, 6, 3, TypeDesc::UINT8, gradientPixel);
    RunOptions options;
    options.environment["OFX_PLUGIN_PATH"] = "";
    options.environment["LUMEQ_SCRIBBLE_DEVICE"] = "cpu";
    const RunResult result = run({"scribble", "in.png", "out.png", "--time", GetParam().time, "--quiet"}, options);
    if (GetParam().renders) {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(std::filesystem::exists(path("out.png")));
        return;
    }
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_TRUE(errorLine(result).starts_with("lumeq-render: QYX - Scribble failed to render 'in.png': time "))
        << result.err;
    EXPECT_NE(result.err.find("is beyond the single-precision range the strokes move in (-3.40282e+38 to "
                              "3.40282e+38)"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(path("out.png")));
}

INSTANTIATE_TEST_SUITE_P(Times, ScribbleTime,
                         ::testing::Values(TimeCase{"1e39", false}, TimeCase{"-1e39", false}, TimeCase{"3.5e38", false},
                                           TimeCase{"3e38", true}),
                         [](const ::testing::TestParamInfo<TimeCase>& info) {
                             std::string name = info.param.time;
                             for (char& c : name) {
                                 if (c == '-') c = 'm';
                                 if (c == '.') c = 'p';
                             }
                             return name;
                         });

struct DeviceCase {
    const char* name;
    const char* device;  // LUMEQ_SCRIBBLE_DEVICE
    bool quiet;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class ScribbleDeviceNote : public RenderCli, public ::testing::WithParamInterface<DeviceCase> {};

// Scribble posts which device draws it, once per instance, as a log message;
// the program shows it once for the run (not once per frame or thread), and
// not with --quiet. Where "auto" did not get a GPU, the reason is given.
TEST_P(ScribbleDeviceNote, IsToldOncePerRun) {
    for (const char* name : {"in.0001.png", "in.0002.png", "in.0003.png"}) {
        writeTestImage(path(name), 8, 6, 3, TypeDesc::UINT8, gradientPixel);
    }
    RunOptions options;
    options.environment["OFX_PLUGIN_PATH"] = "";
    options.environment["LUMEQ_SCRIBBLE_DEVICE"] = GetParam().device;
    std::vector<std::string> arguments = {"scribble", "in.####.png", "out.####.png", "--jobs", "2"};
    if (GetParam().quiet) arguments.push_back("--quiet");
    const RunResult result = run(arguments, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    if (GetParam().quiet) {
        EXPECT_EQ(result.err, "");
        return;
    }
    const std::string prefix = "lumeq-render: note: QYX - Scribble: drawing on ";
    ASSERT_TRUE(result.err.starts_with(prefix)) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    const std::string device = errorLine(result).substr(prefix.size());
    if (std::string(GetParam().device) == "cpu") {
        EXPECT_EQ(device, "the CPU device");
    } else if (device.starts_with("the CPU device")) {
        EXPECT_TRUE(device.starts_with("the CPU device: ")) << "no reason for not drawing on a GPU: " << device;
    } else {
        EXPECT_TRUE(device.starts_with("the Vulkan ")) << device;
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, ScribbleDeviceNote,
                         ::testing::Values(DeviceCase{"Cpu", "cpu", false}, DeviceCase{"Auto", "auto", false},
                                           DeviceCase{"Quiet", "cpu", true}),
                         [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumeq::render::test
