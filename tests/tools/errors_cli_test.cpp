// Every way a render can go wrong: one clear line on standard error, its own
// exit code, and no output file, half-written or otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <zlib.h>

#include "host/bundle_layout.hpp"
#include "tests/tools/render_cli_fixture.hpp"

namespace lumeq::render::test {
namespace {

using OIIO::TypeDesc;

// Runs the renderer with command lines and input files that must fail, and checks the exit code,
// the text on standard error and what is left on disk. Each ErrorCase is one row of a table: the
// fixture lays out the same set of files, the test body runs the row's arguments, and the result
// is compared with the row's code and message. Failures that need their own setup, such as broken
// plug-in bundles, a sequence failing part-way or an output that already exists, have separate
// tests after the table. These build their own files, since they use the plain fixture and not the
// table's. The last test ties the exit codes to the help text.
struct ErrorCase {
    const char* name;
    // What follows the program's name. File names are relative, because the program is expected to
    // find them in the test's own folder and to repeat them in the message exactly as typed.
    std::vector<std::string> arguments;
    int exitCode;
    // Compared for equality, so any change of wording in the program, even in a suggestion or a
    // list of entries, has to be made here too.
    std::string message;  // the whole line, without "lumeq-render: "
};

// Test names in listings show the case, not its bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// A PNG whose header claims `width` x `height` with almost no pixel data
// behind it: a few dozen bytes.
void writeCraftedPng(const std::filesystem::path& path, unsigned width, unsigned height) {
    // The eight signature bytes hold a carriage return and line feeds, which is why the file is
    // written in binary mode at the end.
    std::string file("\x89PNG\r\n\x1a\n", 8);
    // Appends one PNG chunk: data length, four-letter type, data, checksum. The length counts the
    // data alone while the checksum covers type and data, so the empty IEND chunk has length 0 but
    // still a checksum, 12 bytes in all.
    const auto chunk = [&file](const char* type, const std::string& data) {
        // PNG stores its integers with the highest byte first, whatever the machine's own order: a
        // length of 13 becomes 00 00 00 0D.
        const auto be32 = [](unsigned v) {
            return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                               static_cast<char>(v)};
        };
        // The explicit 4 takes just the letters of the type, without the terminating null.
        const std::string body = std::string(type, 4) + data;
        file += be32(static_cast<unsigned>(data.size())) + body +
                be32(static_cast<unsigned>(
                    crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    };
    std::string header;
    for (unsigned v : {width, height}) {
        // Shifts of 24, 16, 8 and 0 write the highest byte first. For 20000, which is 0x4E20, that
        // gives 00 00 4E 20.
        for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>(v >> shift);
    }
    // The length 5 must be given, as the bytes include zeros at which a plain C string would end.
    // With the two four-byte sizes they make the 13 bytes an IHDR chunk must have.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    chunk("IHDR", header);
    unsigned char packed[64];
    // Goes into compress as the room in the buffer and comes back as the number of bytes used.
    // Eight bytes of input fit in 64 even when they do not shrink.
    uLongf packedSize = sizeof packed;
    // Far less than any size used here needs. An RGB row takes one filter byte and three bytes a
    // pixel, so 200 pixels need 601 bytes and these eight end inside the first row. The stream
    // itself is valid; it just stops too early.
    const unsigned char rows[8] = {};
    compress(packed, &packedSize, rows, sizeof rows);
    // Only the bytes compress filled in; the rest of the buffer is uninitialized.
    chunk("IDAT", std::string(reinterpret_cast<const char*>(packed), packedSize));
    chunk("IEND", "");
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the program is started on it.
    std::ofstream(path, std::ios::binary) << file;
}

class Errors : public RenderCli, public ::testing::WithParamInterface<ErrorCase> {
protected:
    // Runs before each row of the table, so a row can count on these files whatever other rows
    // did. Adding or renaming a file here can change the messages of the sequence rows, which list
    // what is found on disk.
    void SetUp() override {
        writeTestImage(path("in.png"), 3, 2, 3, TypeDesc::UINT8, gradientPixel);
        writeTestImage(path("seq.0001.png"), 3, 2, 3, TypeDesc::UINT8, gradientPixel);
        // Frame 2 is left out on purpose: the pattern seq.####.png then runs from 1 to 3 with one
        // gap.
        writeTestImage(path("seq.0003.png"), 3, 2, 3, TypeDesc::UINT8, gradientPixel);
        std::ofstream(path("text.png")) << "not an image\n";
        // Named like an image, so the refusal must come from its being a folder and not from its
        // extension. The folder below has no extension, and its row expects "is a folder" rather
        // than the complaint about a missing extension.
        std::filesystem::create_directory(path("folder.png"));
        std::filesystem::create_directory(path("renders"));
        // Leaves out 2 to 6 and 8 to 19, 5 + 12 = 17 frames. The expected message names the first
        // ten, 2 to 6 and 8 to 12, and then an ellipsis, so the gap must stay longer than ten
        // frames to show the cut.
        for (const char* frame : {"gaps.001.png", "gaps.007.png", "gaps.020.png"}) {
            writeTestImage(path(frame), 3, 2, 3, TypeDesc::UINT8, gradientPixel);
        }
        // Above the limit of 16384 a side that the expected message states. As 8-bit RGB it would
        // be 1.2 GB of pixels, though the file is tiny.
        writeCraftedPng(path("huge.png"), 20000, 20000);
    }
};

TEST_P(Errors, OneLineAnExitCodeAndNoOutput) {
    const ErrorCase& c = GetParam();
    // Taken after the fixture's files are in place and before the run. The whole list is compared
    // afterwards, so an output, a stray temporary file or a vanished input all fail the row.
    const std::vector<std::string> before = folder.files();
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(errorLine(result), "lumeq-render: " + c.message);
    // Exactly one newline: a second line from a library or a line without its end fails here even
    // if the first one reads right.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(folder.files(), before) << "the failed render left files behind";
}

// Ends the message of every row with exit code 2, the wrong command lines, and of no other row.
// The rows wrap their text in std::string because two string literals or pointers cannot be joined
// with a plus.
const char* const kSeeHelp = " (see 'lumeq-render --help')";

// Covers exit codes 1 to 8; code 9 needs a damaged bundle and is tested further down. Neighbouring
// rows often differ in one detail: 'probbe' is close enough for a suggestion and 'zzzzzzzz' is
// not, and a missing frame lists the sequence's gaps only when no range was asked for. A wrong
// preset gives 5 even through --set, not the 6 of other bad values. The name of each row becomes
// part of the test's name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Errors,
    ::testing::Values(
        ErrorCase{"UnknownEffect",
                  {"probbe", "in.png", "out.png"},
                  3,
                  "unknown effect 'probbe' (did you mean 'probe'?); 'lumeq-render list' shows the effects found"},
        ErrorCase{"NearlyAnEntryWithAccents",
                  {"probe", "in.png", "out.png", "--set", "Probe=Pre-multiplicacao"},
                  6,
                  "bad value 'Pre-multiplicacao' for Probe: it takes one of 0 \"Nada\", 1 \"Alfa\", 2 "
                  "\"Pré-multiplicação\", 3 \"Altura\" (did you mean 'Pré-multiplicação'?)"},
        ErrorCase{"UnknownEffectFarOff",
                  {"zzzzzzzz", "in.png", "out.png"},
                  3,
                  "unknown effect 'zzzzzzzz'; 'lumeq-render list' shows the effects found"},
        ErrorCase{"DescribeUnknownEffect",
                  {"describe", "prob"},
                  3,
                  "unknown effect 'prob' (did you mean 'probe'?); 'lumeq-render list' shows the effects found"},
        ErrorCase{"UnknownControl",
                  {"probe", "in.png", "out.png", "--set", "Gian=2"},
                  4,
                  "unknown control 'Gian' in Lumeq Test - Probe (did you mean 'Gain'?); 'lumeq-render describe' "
                  "lists the controls"},
        ErrorCase{"UnknownPreset",
                  {"probe", "in.png", "out.png", "--preset", "Dobor"},
                  5,
                  "unknown preset 'Dobor' in Lumeq Test - Probe (did you mean 'Dobro'?); 'lumeq-render describe' "
                  "lists the presets"},
        ErrorCase{"PresetIndexOutOfRange",
                  {"probe", "in.png", "out.png", "--preset", "3"},
                  5,
                  "no preset 3 in Lumeq Test - Probe: presets are 0 to 2"},
        ErrorCase{"PresetIndexOutOfRangeBySet",
                  {"probe", "in.png", "out.png", "--set", "Preset=3"},
                  5,
                  "no preset 3 in Lumeq Test - Probe: presets are 0 to 2"},
        ErrorCase{"UnknownPresetBySet",
                  {"probe", "in.png", "out.png", "--set", "Preset=Dobor"},
                  5,
                  "unknown preset 'Dobor' in Lumeq Test - Probe (did you mean 'Dobro'?); 'lumeq-render describe' "
                  "lists the presets"},
        ErrorCase{"NotANumber",
                  {"probe", "in.png", "out.png", "--set", "Gain=lots"},
                  6,
                  "bad value 'lots' for Gain: it takes a number from 0 to 4"},
        ErrorCase{"NaNIsNotANumber",
                  {"probe", "in.png", "out.png", "--set", "Gain=nan"},
                  6,
                  "bad value 'nan' for Gain: it takes a number from 0 to 4"},
        ErrorCase{"NotABoolean",
                  {"probe", "in.png", "out.png", "--set", "Invert=maybe"},
                  6,
                  "bad value 'maybe' for Invert: it takes on/off, true/false or 1/0"},
        ErrorCase{"NotAnEntry",
                  {"probe", "in.png", "out.png", "--set", "Probe=Alfaa"},
                  6,
                  "bad value 'Alfaa' for Probe: it takes one of 0 \"Nada\", 1 \"Alfa\", 2 \"Pré-multiplicação\", 3 "
                  "\"Altura\" (did you mean 'Alfa'?)"},
        ErrorCase{"EntryIndexOutOfRange",
                  {"probe", "in.png", "out.png", "--set", "Probe=4"},
                  6,
                  "bad value '4' for Probe: it takes one of 0 \"Nada\", 1 \"Alfa\", 2 \"Pré-multiplicação\", 3 "
                  "\"Altura\""},
        ErrorCase{"MissingInput", {"probe", "missing.png", "out.png"}, 7, "cannot read 'missing.png': no such file"},
        ErrorCase{"InputIsAFolder", {"probe", "folder.png", "out.png"}, 7, "cannot read 'folder.png': is a folder"},
        ErrorCase{"HeaderClaimsTooMuch",
                  {"probe", "huge.png", "out.png"},
                  7,
                  "cannot read 'huge.png': the image claims 20000x20000 pixels; the effects take at most 16384 a side"},
        ErrorCase{"NoFramesMatch",
                  {"probe", "none.####.png", "out.####.png"},
                  7,
                  "cannot read 'none.####.png': no files match it"},
        ErrorCase{"GapInTheSequenceOnDisk",
                  {"probe", "seq.####.png", "out.####.png"},
                  7,
                  "cannot read 'seq.0002.png': no such file; the sequence runs from 1 to 3 and misses 1 frame: 2"},
        ErrorCase{"GapsInTheSequenceOnDisk",
                  {"probe", "gaps.%03d.png", "out.%03d.png"},
                  7,
                  "cannot read 'gaps.002.png': no such file; the sequence runs from 1 to 20 and misses 17 frames: 2, "
                  "3, 4, 5, 6, 8, 9, 10, 11, 12, ..."},
        ErrorCase{"MissingFrameInRange",
                  {"probe", "seq.####.png", "out.####.png", "--frames", "1-3"},
                  7,
                  "cannot read 'seq.0002.png': no such file"},
        ErrorCase{"OutputFolderMissing",
                  {"probe", "in.png", "nowhere/out.png"},
                  8,
                  "cannot write 'nowhere/out.png': folder 'nowhere' does not exist"},
        ErrorCase{"OutputFormatUnknown",
                  {"probe", "in.png", "out.xyz"},
                  8,
                  "cannot write 'out.xyz': no image format writes '.xyz' files"},
        ErrorCase{"OutputWithoutExtension",
                  {"probe", "in.png", "out"},
                  8,
                  "cannot write 'out': no file extension to tell the image format"},
        ErrorCase{"OutputIsAFolder", {"probe", "in.png", "folder.png"}, 8, "cannot write 'folder.png': is a folder"},
        ErrorCase{"OutputIsAnExistingFolder", {"probe", "in.png", "renders"}, 8, "cannot write 'renders': is a folder"},
        ErrorCase{"RenderFails",
                  {"probe", "in.png", "out.png", "--set", "FailAt=0"},
                  1,
                  "Lumeq Test - Probe failed to render 'in.png'"},
        ErrorCase{
            "RenderFailsAndSaysWhy",
            {"probe", "in.png", "out.png", "--set", "FailAt=0", "--set", "Explain=on"},
            1,
            "Lumeq Test - Probe failed to render 'in.png': told to fail from time 0 on, so frame 0 is not rendered"},
        ErrorCase{"UnknownOption",
                  {"probe", "in.png", "out.png", "--fast"},
                  2,
                  std::string("unknown option '--fast'") + kSeeHelp},
        ErrorCase{"OptionWithoutValue",
                  {"probe", "in.png", "out.png", "--set"},
                  2,
                  std::string("--set needs a value") + kSeeHelp},
        ErrorCase{"SetWithoutEquals",
                  {"probe", "in.png", "out.png", "--set", "Gain"},
                  2,
                  std::string("--set takes Name=value, not 'Gain'") + kSeeHelp},
        ErrorCase{"NoJobs",
                  {"probe", "in.png", "out.png", "--jobs", "0"},
                  2,
                  std::string("--jobs takes a whole number from 1 to 256, not '0'") + kSeeHelp},
        ErrorCase{"BackwardRange",
                  {"probe", "seq.####.png", "out.####.png", "--frames", "3-1"},
                  2,
                  std::string("--frames takes A-B with A not after B, or one frame A, not '3-1'") + kSeeHelp},
        ErrorCase{"BadTime",
                  {"probe", "in.png", "out.png", "--time", "soon"},
                  2,
                  std::string("--time takes a number, not 'soon'") + kSeeHelp},
        ErrorCase{"TimeWithFrames",
                  {"probe", "in.png", "out.png", "--time", "1", "--frames", "1"},
                  2,
                  std::string("--time and --frames cannot be used together") + kSeeHelp},
        ErrorCase{"TimeOnASequence",
                  {"probe", "seq.####.png", "out.####.png", "--time", "1"},
                  2,
                  std::string("--time applies to single images; a sequence renders at its frame numbers") + kSeeHelp},
        ErrorCase{"SequenceIntoOneFile",
                  {"probe", "seq.####.png", "out.png"},
                  2,
                  std::string("a sequence needs a numbered output such as out.####.png, not 'out.png'") + kSeeHelp},
        ErrorCase{"NumberedOutputWithoutFrames",
                  {"probe", "in.png", "out.####.png"},
                  2,
                  std::string("a numbered output from a single image needs --frames A-B") + kSeeHelp},
        ErrorCase{"MissingOutput",
                  {"probe", "in.png"},
                  2,
                  std::string("a render needs an effect, an input and an output") + kSeeHelp},
        ErrorCase{"ExtraArgument",
                  {"probe", "in.png", "out.png", "more.png"},
                  2,
                  std::string("unexpected argument 'more.png'") + kSeeHelp},
        // Every option that takes one value, given twice in any spelling;
        // only --set is repeatable.
        ErrorCase{"PresetTwice",
                  {"probe", "in.png", "out.png", "--preset", "1", "--preset", "2"},
                  2,
                  std::string("--preset given twice") + kSeeHelp},
        ErrorCase{"TimeTwice",
                  {"probe", "in.png", "out.png", "--time", "1", "--time=2"},
                  2,
                  std::string("--time given twice") + kSeeHelp},
        ErrorCase{"FramesTwice",
                  {"probe", "seq.####.png", "out.####.png", "--frames", "1-2", "--frames", "3-4"},
                  2,
                  std::string("--frames given twice") + kSeeHelp},
        ErrorCase{"SameFramesTwice",
                  {"probe", "seq.####.png", "out.####.png", "--frames=1", "--frames=1"},
                  2,
                  std::string("--frames given twice") + kSeeHelp},
        ErrorCase{"JobsTwice",
                  {"probe", "in.png", "out.png", "--jobs", "2", "--jobs", "3"},
                  2,
                  std::string("--jobs given twice") + kSeeHelp},
        ErrorCase{"JobsShortAndLong",
                  {"probe", "in.png", "out.png", "-j", "2", "--jobs=2"},
                  2,
                  std::string("--jobs given twice") + kSeeHelp}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// OpenImageIO's own reason for an unreadable file varies with its version;
// the line still names the file and the exit code is the input's. A PNG whose
// data ends early is one libpng prints its own line for: that line is not
// passed on.
TEST_F(RenderCli, UnreadableImageNamesTheFile) {
    std::ofstream(path("text.png")) << "not an image\n";
    // 200 a side is well under the size limit, so the header passes and the failure has to come
    // from reading the pixels: 200 rows of 601 bytes are promised and 8 are there.
    writeCraftedPng(path("short.png"), 200, 200);
    // The list holds C strings; making each a std::string lets the expected line below be joined
    // with plus.
    for (const std::string name : {"text.png", "short.png"}) {
        const RunResult result = run({"probe", name, "out.png"});
        EXPECT_EQ(result.exitCode, 7);
        EXPECT_TRUE(errorLine(result).starts_with("lumeq-render: cannot read '" + name + "': ")) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_FALSE(std::filesystem::exists(path("out.png")));
    }
}

// A bundle that is found but does not load is named with exit 9, whichever
// of its names the user typed; another name is still an unknown effect.
TEST_F(RenderCli, PluginThatCannotBeLoadedIsNotAnUnknownEffect) {
    // A readable input, so that the plug-in is the only thing that can go wrong.
    writeTestImage(path("in.png"), 3, 2, 3, TypeDesc::UINT8, gradientPixel);
    // The layout a bundle must have to be found: a folder for the architecture under Contents, and
    // a binary named like the bundle.
    const std::filesystem::path binary =
        path("plugins/QYXBroken.ofx.bundle/Contents") / lumeq::host::kBundleArchitecture / "QYXBroken.ofx";
    std::filesystem::create_directories(binary.parent_path());
    std::ofstream(binary) << "not a shared library\n";
    RunOptions options;
    // Folders are separated by a colon. The probe's folder comes second, so a working plug-in is
    // present and the last run can show that a made-up name is still unknown.
    options.environment["OFX_PLUGIN_PATH"] = file("plugins") + ":" + PROBE_PLUGIN_FOLDER;
    // The binary is plain text and can tell nothing about itself, so all three names have to be
    // worked out from QYXBroken in the path.
    for (const char* typed : {"broken", "QYX - Broken", "com.qyx.lumeq.broken"}) {
        const RunResult result = run({typed, "in.png", "out.png"}, options);
        EXPECT_EQ(result.exitCode, 9) << typed << ": " << result.err;
        EXPECT_TRUE(errorLine(result).starts_with("lumeq-render: cannot use plug-in '" + binary.string() + "': "))
            << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_EQ(run({"zzzzzzzz", "in.png", "out.png"}, options).exitCode, 3);
    EXPECT_FALSE(std::filesystem::exists(path("out.png")));
}

// A bundle whose library is cut short (half-copied to the farm's storage) is
// named with exit 9 and what is wrong with it, before the loader could map
// what the file does not hold; the other bundles still list and render.
TEST_F(RenderCli, BundleCutShortIsNamedAndTheOthersStillWork) {
    writeTestImage(path("in.png"), 3, 2, 3, TypeDesc::UINT8, gradientPixel);
    const std::filesystem::path whole = std::filesystem::path(PROBE_PLUGIN_FOLDER) / "LumeqProbe.ofx.bundle/Contents" /
                                        lumeq::host::kBundleArchitecture / "LumeqProbe.ofx";
    // Bytes of a library that does load, so cutting them short is the only damage.
    const std::string bytes = readBytes(whole);
    // Under another name than the probe's, so the damaged copy answers to "cut" and does not stand
    // in front of the whole probe in the second folder.
    const std::filesystem::path binary =
        path("plugins/QYXCut.ofx.bundle/Contents") / lumeq::host::kBundleArchitecture / "QYXCut.ofx";
    std::filesystem::create_directories(binary.parent_path());
    RunOptions options;
    options.environment["OFX_PLUGIN_PATH"] = file("plugins") + ":" + PROBE_PLUGIN_FOLDER;
    // From an empty file to one that lacks a single byte, the case closest to a whole library.
    // Every element is a std::size_t because the list needs one common type.
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{64}, std::size_t{4096}, bytes.size() / 2, bytes.size() - 1}) {
        // Truncation makes the file exactly this long on each round, and the stream is closed
        // before the program runs.
        std::ofstream(binary, std::ios::binary | std::ios::trunc) << bytes.substr(0, length);
        const std::string named = "lumeq-render: cannot use plug-in '" + binary.string() + "': ";
        const RunResult list = run({"list"}, options);
        // Listing reports the damaged bundle through its exit code but still prints the others, so
        // both the error and the probe's line are checked.
        EXPECT_EQ(list.exitCode, 9) << length << ": " << list.err;
        EXPECT_TRUE(errorLine(list).starts_with(named)) << length << ": " << list.err;
        EXPECT_NE(list.err.find("short"), std::string::npos) << length << ": " << list.err;
        EXPECT_NE(list.out.find("com.lumeq.test.probe"), std::string::npos) << length << ": " << list.out;
        // Both commands need the plug-in itself, so they must fail with the same line as the
        // listing. The element type is spelled out for the loop's list to be deduced.
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"describe", "cut"}, std::vector<std::string>{"cut", "in.png", "out.png"}}) {
            const RunResult result = run(command, options);
            EXPECT_EQ(result.exitCode, 9) << length << " " << command[0] << ": " << result.err;
            EXPECT_TRUE(errorLine(result).starts_with(named)) << length << ": " << result.err;
        }
        run({"probe", "in.png", "out.png"}, options);
        // The image has the input's width, which shows that the probe rendered in spite of the
        // damaged neighbour.
        EXPECT_EQ(readTestImage(path("out.png")).width, 3) << length;
        // Without this the next round could read the image of the round before and pass with no
        // render at all.
        std::filesystem::remove(path("out.png"));
    }
}

// A frame that fails ends the run; the frames before it are complete, the
// failed one and those after it are not written, and nothing half-written
// remains.
TEST_F(RenderCli, FailedFrameLeavesEarlierFramesAndNothingElse) {
    // The fixed zeros and one digit make the four-digit numbers that #### stands for, which holds
    // up to frame 9.
    for (int frame = 1; frame <= 4; ++frame) {
        writeTestImage(path("in.000" + std::to_string(frame) + ".exr"), 3, 2, 3, TypeDesc::FLOAT, gradientPixel);
    }
    // A sequence renders each frame at its own number as the time, and the probe fails from the
    // given time on: frames 1 and 2 succeed, 3 fails and 4 is not reached. Hence "2 of 4 frames
    // written".
    const RunResult result = run({"probe", "in.####.exr", "out.####.exr", "--set", "FailAt=3"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(errorLine(result),
              "lumeq-render: Lumeq Test - Probe failed to render frame 3 ('in.0003.exr') (2 of 4 frames written)");
    EXPECT_EQ(readTestImage(path("out.0001.exr")).width, 3);
    EXPECT_EQ(readTestImage(path("out.0002.exr")).width, 3);
    EXPECT_FALSE(std::filesystem::exists(path("out.0003.exr")));
    EXPECT_FALSE(std::filesystem::exists(path("out.0004.exr")));
    EXPECT_TRUE(leftovers().empty());
}

// An output that exists already is replaced whole or not at all.
TEST_F(RenderCli, FailedRenderKeepsTheOldOutput) {
    writeTestImage(path("in.png"), 3, 2, 3, TypeDesc::UINT8, gradientPixel);
    // Differs from the input in size and colour, so a replaced file could not be mistaken for the
    // old one.
    writeTestImage(path("out.png"), 5, 5, 3, TypeDesc::UINT8, [](int, int) { return Pixel{1, 0, 0, 1}; });
    const std::string old = readBytes(path("out.png"));
    // A single image without --time renders at time 0, so FailAt=0 makes this very render fail.
    const RunResult result = run({"probe", "in.png", "out.png", "--set", "FailAt=0"});
    EXPECT_EQ(result.exitCode, 1);
    // Compares bytes, not pixels, so even rewriting the same picture would be noticed if it
    // changed the encoding.
    EXPECT_EQ(readBytes(path("out.png")), old);
    EXPECT_TRUE(leftovers().empty());
}

// The codes the tests above expect are the ones --help documents; without a
// command the help goes to standard error as a usage error.
TEST_F(RenderCli, HelpDocumentsTheExitCodes) {
    const RunResult help = runOk({"--help"});
    // Spacing and line ends are part of what is looked for, so a new layout of the help fails as
    // well as a new code. The lines for 8 and 128+N stop in mid-sentence because the help carries
    // them on to the next line.
    for (const char* line : {"  1    the plug-in failed to render a frame\n", "  2    the command line is wrong\n",
                             "  3    unknown effect\n", "  4    unknown control\n", "  5    unknown preset\n",
                             "  6    a value of the wrong kind for its control\n", "  7    an input cannot be read\n",
                             "  8    an output cannot be written, standard output included (a full\n",
                             "  9    a plug-in was found but cannot be loaded\n",
                             "  128+N  stopped by signal N: 130 Ctrl-C (SIGINT), 143 SIGTERM, 129 SIGHUP,\n"}) {
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
    }
    const RunResult bare = run({});
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_EQ(bare.out, "");
    // Same text as --help, byte for byte; only the stream and the exit code differ.
    EXPECT_EQ(bare.err, help.out);
}

}  // namespace
}  // namespace lumeq::render::test
