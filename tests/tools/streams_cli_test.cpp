// The program's standard streams and signals as a farm wrapper sees them: a
// failed write to standard output is a failure, a lost standard error never
// stops the work, and a stop signal gets its documented exit from the
// program's first instant.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "tests/tools/render_cli_fixture.hpp"

namespace lumeq::render::test {
namespace {

using OIIO::TypeDesc;

struct OutputCase {
    const char* name;
    std::vector<std::string> arguments;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class FullOutput : public RenderCli, public ::testing::WithParamInterface<OutputCase> {};

// Everything that prints to standard output fails on a full device, saying so.
TEST_P(FullOutput, IsAFailedWrite) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    RunOptions options;
    options.outputFile = "/dev/full";
    const RunResult result = run(GetParam().arguments, options);
    EXPECT_EQ(result.exitCode, 8) << result.err;
    EXPECT_EQ(errorLine(result), "lumeq-render: cannot write to standard output: No space left on device");
}

INSTANTIATE_TEST_SUITE_P(Commands, FullOutput,
                         ::testing::Values(OutputCase{"List", {"list"}}, OutputCase{"Describe", {"describe", "probe"}},
                                           OutputCase{"Help", {"--help"}}, OutputCase{"Version", {"--version"}}),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// Standard error a pipe nobody reads any more (`2>&1 | true`): the notes are
// lost, the frames are not.
TEST_F(RenderCli, LostStandardErrorDoesNotStopTheWork) {
    for (const char* name : {"in.0001.png", "in.0002.png", "in.0003.png"}) {
        writeTestImage(path(name), 4, 3, 3, TypeDesc::UINT8, gradientPixel);
    }
    RunOptions options;
    options.errorReaderGone = true;
    // Gain=9 is held to the range: a note on standard error before any frame.
    const RunResult result = run({"probe", "in.####.png", "out.####.png", "--set", "Gain=9"}, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0);
    for (const char* name : {"out.0001.png", "out.0002.png", "out.0003.png"}) {
        EXPECT_TRUE(std::filesystem::exists(path(name))) << name;
    }
}

struct EarlyStopCase {
    const char* name;
    int signal;
    std::vector<std::string> arguments;
    const char* lastLine;
};

void PrintTo(const EarlyStopCase& c, std::ostream* os) { *os << c.name; }

class EarlyStop : public RenderCli, public ::testing::WithParamInterface<EarlyStopCase> {};

// A signal that is there before the program's first instruction (the widest
// window of all: before any library is loaded) ends it with 128 + N and its
// message, never by the signal's default action, and leaves nothing behind.
TEST_P(EarlyStop, GetsTheDocumentedExit) {
    const EarlyStopCase& c = GetParam();
    writeTestImage(path("in.png"), 4, 3, 3, TypeDesc::UINT8, gradientPixel);
    RunOptions options;
    options.signalAtStart = c.signal;
    const RunResult result = run(c.arguments, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 128 + c.signal) << result.err;
    const std::string err = errorLine(result);
    EXPECT_EQ(err.substr(err.rfind('\n') + 1), c.lastLine) << err;
    EXPECT_EQ(folder.files(), std::vector<std::string>{"in.png"});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EarlyStop,
    ::testing::Values(
        EarlyStopCase{
            "CtrlCRender", SIGINT, {"probe", "in.png", "out.png"}, "lumeq-render: interrupted; 0 of 1 frames written"},
        EarlyStopCase{"TerminateRender",
                      SIGTERM,
                      {"probe", "in.png", "out.png"},
                      "lumeq-render: interrupted; 0 of 1 frames written"},
        EarlyStopCase{
            "HangUpRender", SIGHUP, {"probe", "in.png", "out.png"}, "lumeq-render: interrupted; 0 of 1 frames written"},
        EarlyStopCase{
            "QuitRender", SIGQUIT, {"probe", "in.png", "out.png"}, "lumeq-render: interrupted; 0 of 1 frames written"},
        EarlyStopCase{"CtrlCList", SIGINT, {"list"}, "lumeq-render: interrupted"},
        EarlyStopCase{"TerminateDescribe", SIGTERM, {"describe", "probe"}, "lumeq-render: interrupted"},
        EarlyStopCase{"QuitHelp", SIGQUIT, {"--help"}, "lumeq-render: interrupted"}),
    [](const ::testing::TestParamInfo<EarlyStopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumeq::render::test
