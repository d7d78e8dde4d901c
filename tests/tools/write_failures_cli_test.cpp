// An output that cannot be written whole: the disk fills in the middle of the
// frame, under a file-size limit (which fails writes as a quota does) and on
// a really full file system, whose writes some image writers do not check.
// Every format must report it with exit 8 and one line, leave no temporary,
// and leave an older file of that name exactly as it was. Also what a run
// must not depend on: the bytes of a file rendered again, the length of an
// output's name, a memory limit.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/tools/render_cli_fixture.hpp"

namespace lumeq::render::test {
namespace {

using OIIO::TypeDesc;

// Every format the program writes that the test machine's OpenImageIO holds.
const std::vector<std::string> kWrittenFormats = {"png", "jpg", "exr", "tif", "bmp",  "sgi", "dpx",  "tga",
                                                  "hdr", "ppm", "gif", "rla", "fits", "iff", "webp", "heic"};

std::vector<std::string> formatsHere() {
    std::vector<std::string> here;
    for (const std::string& format : kWrittenFormats) {
        if (std::unique_ptr<OIIO::ImageOutput>(OIIO::ImageOutput::create("x." + format))) here.push_back(format);
    }
    return here;
}

class EveryFormat : public RenderCli, public ::testing::WithParamInterface<std::string> {
protected:
    std::string output() const { return "out." + GetParam(); }

    // A small older file of the output's name, and its bytes: made by the
    // program itself (OpenImageIO's HEIF writer reads past the rows a test
    // would hand it).
    std::string writeOlderFile(const std::string& name) const {
        writeTestImage(path("older.png"), 4, 4, 3, TypeDesc::UINT8, gradientPixel);
        runOk({"probe", "older.png", name, "--quiet"});
        return readBytes(path(name));
    }

    void expectRefusedWhole(const RunResult& result, const std::string& shown, const std::filesystem::path& at,
                            const std::string& older) const {
        EXPECT_EQ(result.exitCode, 8) << result.err;
        EXPECT_TRUE(errorLine(result).starts_with("lumeq-render: cannot write '" + shown + "': ")) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(readBytes(at), older);
        for (const auto& entry : std::filesystem::directory_iterator(at.parent_path())) {
            EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
        }
    }
};

constexpr long kLimit = 24 * 1024;
// Noise compresses badly: at 256x256 (the most ICO takes) every format, the
// lossy ones too, is well past the limit and the small file system.
constexpr int kNoiseSide = 256;

TEST_P(EveryFormat, FileSizeLimitFailsWithoutTouchingTheOlderFile) {
    writeTestImage(path("in.png"), kNoiseSide, kNoiseSide, 3, TypeDesc::UINT8, noisePixel);
    const std::string older = writeOlderFile(output());
    ASSERT_LT(older.size(), static_cast<std::size_t>(kLimit));
    RunOptions options;
    options.fileSizeLimit = kLimit;
    expectRefusedWhole(run({"probe", "in.png", output(), "--quiet"}, options), output(), path(output()), older);
}

// A small file system of its own, really full: writes fail with ENOSPC, and
// a writer that ignores it (BMP's) would leave a file of holes. Needs the
// right to mount (root, as CI runs here).
TEST_P(EveryFormat, FullFileSystemFailsWithoutTouchingTheOlderFile) {
    const std::filesystem::path small = path("small");
    std::filesystem::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "); needs root";
    }
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small.string()};
    writeTestImage(path("in.png"), kNoiseSide, kNoiseSide, 3, TypeDesc::UINT8, noisePixel);
    const std::string shown = "small/" + output();
    const std::string older = writeOlderFile(shown);
    const RunResult result = run({"probe", "in.png", shown, "--quiet"});
    expectRefusedWhole(result, shown, small / output(), older);
    EXPECT_EQ(errorLine(result), "lumeq-render: cannot write '" + shown + "': No space left on device");
}

// Notes (a format that keeps no channel names, the device Scribble draws on)
// are left out with --quiet: these tests are about the bytes and the one
// error line.

// A frame rendered again gives the same bytes: no time of writing, process
// number, temporary name or folder (the output named another way, as another
// farm machine may mount it) in any format's header, nothing left from memory.
TEST_P(EveryFormat, RenderedAgainGivesTheSameBytes) {
    writeTestImage(path("in.tif"), 24, 16, 4, TypeDesc::UINT16, noisePixel);
    runOk({"probe", "in.tif", output(), "--quiet"});
    const std::string first = readBytes(path(output()));
    runOk({"probe", "in.tif", file(output()), "--quiet"});
    EXPECT_EQ(readBytes(path(output())), first);
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::ValuesIn(formatsHere()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The same in a sequence: the frames before the full disk stay, the one that
// did not fit is reported, and nothing half-written remains.
TEST_F(RenderCli, FullDiskMidSequenceKeepsEarlierFrames) {
    writeTestImage(path("in.0001.png"), 4, 4, 3, TypeDesc::UINT8, gradientPixel);
    writeTestImage(path("in.0002.png"), 160, 160, 3, TypeDesc::UINT8, noisePixel);
    RunOptions options;
    options.fileSizeLimit = kLimit;
    const RunResult result = run({"probe", "in.####.png", "out.####.png"}, options);
    EXPECT_EQ(result.exitCode, 8) << result.err;
    EXPECT_EQ(errorLine(result), "lumeq-render: cannot write 'out.0002.png': File too large (1 of 2 frames written)");
    EXPECT_EQ(readTestImage(path("out.0001.png")).width, 4);
    EXPECT_FALSE(std::filesystem::exists(path("out.0002.png")));
    EXPECT_TRUE(leftovers().empty());
}

// Any name the file system takes is written, the temporary's length whatever
// the output's; one it does not take is refused before the frame renders (a
// render that fails would say so with exit 1).
TEST_F(RenderCli, OutputNamesOfEveryLengthTheFileSystemTakes) {
    writeTestImage(path("in.png"), 3, 2, 3, TypeDesc::UINT8, gradientPixel);
    for (const std::size_t length : {5, 64, 200, 237, 238, 250, 255}) {
        const std::string name = std::string(length - 4, 'n') + ".png";
        runOk({"probe", "in.png", name});
        EXPECT_EQ(readTestImage(path(name)).width, 3) << length;
        std::filesystem::remove(path(name));
    }
    const std::string tooLong = std::string(252, 'n') + ".png";
    const RunResult result = run({"probe", "in.png", tooLong, "--set", "FailAt=0"});
    EXPECT_EQ(result.exitCode, 8) << result.err;
    EXPECT_TRUE(errorLine(result).starts_with("lumeq-render: cannot write '" + tooLong + "': File name too long"))
        << result.err;
    EXPECT_TRUE(folder.files() == std::vector<std::string>{"in.png"});
}

// A mistake in any output of the sequence stops the job before its first
// frame, wherever in the sequence it lies.
TEST_F(RenderCli, FolderInTheWayOfAnyFrameStopsBeforeTheFirst) {
    writeTestImage(path("in.png"), 3, 2, 3, TypeDesc::UINT8, gradientPixel);
    for (const char* inTheWay : {"seq/x.0001.png", "seq/x.0002.png", "seq/x.0003.png"}) {
        std::filesystem::remove_all(path("seq"));
        std::filesystem::create_directories(path(inTheWay));
        const RunResult result = run({"probe", "in.png", "seq/x.####.png", "--frames", "1-3"});
        EXPECT_EQ(result.exitCode, 8) << result.err;
        EXPECT_EQ(errorLine(result), std::string("lumeq-render: cannot write '") + inTheWay + "': is a folder");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("seq")), {}), 1) << inTheWay;
    }
}

// Under a farm's memory limit a render either completes or fails with one
// line and a code worth a retry (1, or 7 for an input it could not hold); it
// never dies of a signal, hangs, or leaves a temporary. Both effects, on the
// CPU device, through their thread pools.
TEST_F(RenderCli, MemoryLimitFailsCleanlyOrRenders) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit tried here";
#endif
    writeTestImage(path("in.png"), 640, 360, 3, TypeDesc::UINT8, noisePixel);
    RunOptions options;
    options.environment["OFX_PLUGIN_PATH"] = "";
    options.environment["LUMEQ_SCRIBBLE_DEVICE"] = "cpu";
    for (const char* effect : {"pixelsort", "scribble"}) {
        for (const long mebibytes : {512L, 640L, 800L, 1024L, 1536L, 2048L, 3072L}) {
            options.addressSpaceLimit = mebibytes << 20;
            // Below what the program's libraries take to load, nothing of ours runs.
            if (run({"--version"}, options).exitCode != 0) continue;
            const RunResult result = run({effect, "in.png", "out.exr", "--quiet"}, options);
            const std::string where = std::string(effect) + " at " + std::to_string(mebibytes) + " MiB: " + result.err;
            EXPECT_EQ(result.signal, 0) << where;
            if (result.exitCode != 0) {
                EXPECT_TRUE(result.exitCode == 1 || result.exitCode == 7) << where;
                EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << where;
            }
            EXPECT_TRUE(leftovers().empty()) << where;
            std::filesystem::remove(path("out.exr"));
        }
    }
}

}  // namespace
}  // namespace lumeq::render::test
