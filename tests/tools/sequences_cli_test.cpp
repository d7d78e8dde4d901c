// Sequences through the program: frame numbers as render times, chunks of a
// sequence rendered alone, several frames at once, progress and Ctrl-C.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "tests/tools/render_cli_fixture.hpp"

namespace lumeq::render::test {
namespace {

using OIIO::TypeDesc;

constexpr float kTimeGain = 0.01f;

class Sequence : public RenderCli {
protected:
    // in.0001.png ... with a different picture on each frame.
    void writeFrames(int first, int last, const std::string& pattern = "in.%04d.png") const {
        for (int frame = first; frame <= last; ++frame) {
            char name[64];
            std::snprintf(name, sizeof name, pattern.c_str(), frame);
            writeTestImage(path(name), 4, 3, 3, TypeDesc::UINT16,
                           [frame](int x, int y) { return gradientPixel(x + frame, y); });
        }
    }
};

// Each frame renders at its own number: the probe adds time * TimeGain.
TEST_F(Sequence, FramesRenderAtTheirNumbers) {
    writeFrames(1, 3);
    runOk({"probe", "in.####.png", "out.%04d.exr", "--set", "TimeGain=0.01"});

    for (int frame = 1; frame <= 3; ++frame) {
        char input[32];
        char output[32];
        std::snprintf(input, sizeof input, "in.%04d.png", frame);
        std::snprintf(output, sizeof output, "out.%04d.exr", frame);
        const TestImage in = readTestImage(path(input));
        const TestImage out = readTestImage(path(output));
        EXPECT_NEAR(out.at(2, 1)[0], in.at(2, 1)[0] + kTimeGain * frame, 1e-6f) << "frame " << frame;
    }
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"in.0001.png", "in.0002.png", "in.0003.png", "out.0001.exr",
                                                        "out.0002.exr", "out.0003.exr"}));
}

// A chunk of a sequence gives exactly the files a whole run gives: what a
// render farm relies on when it splits a shot across machines.
TEST_F(Sequence, AChunkRendersLikeTheWholeRun) {
    writeFrames(1, 4);
    std::filesystem::create_directory(path("whole"));
    std::filesystem::create_directory(path("chunk"));
    runOk({"probe", "in.####.png", "whole/out.####.png", "--set", "TimeGain=0.01"});
    runOk({"probe", "in.####.png", "chunk/out.####.png", "--set", "TimeGain=0.01", "--frames", "3-4"});

    EXPECT_FALSE(std::filesystem::exists(path("chunk/out.0002.png")));
    for (const char* name : {"out.0003.png", "out.0004.png"}) {
        EXPECT_EQ(readBytes(path("chunk") / name), readBytes(path("whole") / name)) << name;
    }
}

// Several frames at once give the same files as one at a time.
TEST_F(Sequence, JobsGiveTheSameFilesAsOneJob) {
    writeFrames(1, 6);
    std::filesystem::create_directory(path("one"));
    std::filesystem::create_directory(path("four"));
    runOk({"probe", "in.####.png", "one/out.####.exr", "--set", "TimeGain=0.01"});
    runOk({"probe", "in.####.png", "four/out.####.exr", "--set", "TimeGain=0.01", "--jobs", "4"});
    for (int frame = 1; frame <= 6; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "out.%04d.exr", frame);
        ASSERT_TRUE(std::filesystem::exists(path("four") / name)) << name;
        EXPECT_EQ(readBytes(path("four") / name), readBytes(path("one") / name)) << name;
    }
}

// Only the frames the pattern names: other paddings and other names stay out.
TEST_F(Sequence, FindsOnlyTheFramesThePatternNames) {
    writeFrames(8, 10);
    writeTestImage(path("in.7.png"), 2, 2, 3, TypeDesc::UINT8, gradientPixel);
    writeTestImage(path("in.00011.png"), 2, 2, 3, TypeDesc::UINT8, gradientPixel);
    writeTestImage(path("other.0009.png"), 2, 2, 3, TypeDesc::UINT8, gradientPixel);
    runOk({"probe", "in.####.png", "out.####.png"});
    for (const char* name : {"out.0008.png", "out.0009.png", "out.0010.png"}) {
        EXPECT_TRUE(std::filesystem::exists(path(name))) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(path("out.0007.png")));
    EXPECT_FALSE(std::filesystem::exists(path("out.0011.png")));
}

// A single picture rendered at every frame time, and one picture at a chosen time.
TEST_F(Sequence, AStillRendersAtTheTimesAsked) {
    writeTestImage(path("still.exr"), 2, 2, 3, TypeDesc::FLOAT, gradientPixel);
    runOk({"probe", "still.exr", "anim.####.exr", "--frames", "5-6", "--set", "TimeGain=0.01"});
    runOk({"probe", "still.exr", "at.exr", "--time", "2.5", "--set", "TimeGain=0.01"});
    runOk({"probe", "still.exr", "frame.exr", "--frames", "7", "--set", "TimeGain=0.01"});

    const float base = readTestImage(path("still.exr")).at(1, 1)[0];
    EXPECT_NEAR(readTestImage(path("anim.0005.exr")).at(1, 1)[0], base + 5 * kTimeGain, 1e-6f);
    EXPECT_NEAR(readTestImage(path("anim.0006.exr")).at(1, 1)[0], base + 6 * kTimeGain, 1e-6f);
    EXPECT_NEAR(readTestImage(path("at.exr")).at(1, 1)[0], base + 2.5f * kTimeGain, 1e-6f);
    EXPECT_NEAR(readTestImage(path("frame.exr")).at(1, 1)[0], base + 7 * kTimeGain, 1e-6f);
}

// Progress goes to a terminal only, and not with --quiet.
TEST_F(Sequence, ProgressOnlyOnATerminal) {
    writeFrames(1, 3);
    RunOptions terminal;
    terminal.errorToTerminal = true;
    const RunResult shown = run({"probe", "in.####.png", "a.####.png"}, terminal);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.err.find("frame 3/3"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("fps"), std::string::npos) << shown.err;

    const RunResult quiet = run({"probe", "in.####.png", "b.####.png", "--quiet"}, terminal);
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");

    runOk({"probe", "in.####.png", "c.####.png"});  // a pipe: nothing on standard error
}

struct StopCase {
    const char* name;
    int signal;
    int exitCode;
    int times = 1;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class Stop : public Sequence, public ::testing::WithParamInterface<StopCase> {};

// Ctrl-C, a farm manager's SIGTERM, a closed session's SIGHUP or SIGQUIT,
// while frame 3 renders: the plug-in is asked to abort through the host's
// abort query (the probe waits for it), frames 1 and 2 stay complete, and
// nothing else is left. An impatient second signal changes none of that.
TEST_P(Stop, LeavesFinishedFramesIntactAndNothingElse) {
    writeFrames(1, 3);
    RunOptions options;
    const std::filesystem::path second = path("out.0002.png");
    options.interruptWhen = [second](const std::string&) { return std::filesystem::exists(second); };
    options.interruptSignal = GetParam().signal;
    options.interruptCount = GetParam().times;
    const RunResult result = run({"probe", "in.####.png", "out.####.png", "--set", "HoldAt=3"}, options);

    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_EQ(errorLine(result), "lumeq-render: interrupted; 2 of 3 frames written");
    EXPECT_EQ(readTestImage(path("out.0001.png")).width, 4);
    EXPECT_EQ(readTestImage(path("out.0002.png")).width, 4);
    EXPECT_FALSE(std::filesystem::exists(path("out.0003.png")));
    EXPECT_TRUE(leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, Stop,
                         ::testing::Values(StopCase{"CtrlC", SIGINT, 130}, StopCase{"Terminate", SIGTERM, 143},
                                           StopCase{"HangUp", SIGHUP, 129}, StopCase{"Quit", SIGQUIT, 131},
                                           StopCase{"CtrlCTwice", SIGINT, 130, 2},
                                           StopCase{"TerminateTwice", SIGTERM, 143, 3}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A long single frame shows its elapsed time on a terminal, and Ctrl-C stops
// it with nothing written.
TEST_F(Sequence, LongFrameShowsTimeAndStopsOnCtrlC) {
    writeTestImage(path("still.png"), 4, 3, 3, TypeDesc::UINT8, gradientPixel);
    RunOptions options;
    options.errorToTerminal = true;
    options.interruptWhen = [](const std::string& err) { return err.find("s elapsed") != std::string::npos; };
    const RunResult result = run({"probe", "still.png", "out.png", "--set", "HoldAt=0"}, options);

    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_NE(result.err.find("frame 0/1, "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("lumeq-render: interrupted; 0 of 1 frames written"), std::string::npos) << result.err;
    EXPECT_EQ(folder.files(), std::vector<std::string>{"still.png"});
}

}  // namespace
}  // namespace lumeq::render::test
