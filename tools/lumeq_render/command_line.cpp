/*
 * Turns the argument list into a Command, or throws a usage Failure at the first mistake.
 * parseCommandLine walks the arguments once from left to right, storing options in command.render
 * as it meets them and collecting the other words. Only after the walk does takeCommandWords
 * decide from those words which command is meant, so options may stand before, between or after
 * them. Help and version options return from inside the walk: what follows them is not looked at,
 * but a mistake ahead of them still throws.
 */
#include "tools/lumeq_render/command_line.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>

#include "tools/lumeq_render/exit_codes.hpp"

namespace lumeq::render {
namespace {

// Returns the failure instead of throwing it, so the `throw` stands at each call and shows that
// the path ends there.
Failure usageError(const std::string& message) {
    return Failure(ExitCode::usage, message + " (see 'lumeq-render --help')");
}

constexpr int kMaxJobs = 256;

int parseJobs(const std::string& text) {
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "4x" yields 4 with ptr short of
    // the end and is refused by the second test. Empty text and numbers too large for int set ec;
    // "0" and "-3" parse well and fail the range test.
    if (ec != std::errc() || ptr != text.data() + text.size() || value < 1 || value > kMaxJobs) {
        throw usageError("--jobs takes a whole number from 1 to " + std::to_string(kMaxJobs) + ", not '" + text + "'");
    }
    return value;
}

double parseTime(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Empty text needs its own test: strtod then leaves end at the start, which is also the end of
    // the text. The isfinite test refuses "nan" and "inf", which strtod accepts, and "1e999",
    // which overflows to infinity.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
        throw usageError("--time takes a number, not '" + text + "'");
    }
    return value;
}

ControlEdit parseEdit(const std::string& text) {
    // The first '=' divides name from value, so a value may hold more of them or be empty:
    // "Label=a=b" gives "Label" and "a=b", "Label=" gives an empty value, and "=3" is refused for
    // want of a name.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw usageError("--set takes Name=value, not '" + text + "'");
    }
    return ControlEdit{text.substr(0, equals), text.substr(equals + 1)};
}

// The option with a value at arguments[i], "--name value" or "--name=value",
// into options; i moves on past a value given as the next argument.
void takeValuedOption(const std::vector<std::string>& arguments, std::size_t& i, std::set<std::string>& given,
                      RenderOptions& options) {
    const std::string& argument = arguments[i];
    std::string name = argument;
    std::optional<std::string> value;
    // Only the double-dash form is split, so "-j=4" stays whole and is refused as unknown.
    // "--set=Angle=45" splits at its first '=' into "--set" and "Angle=45", which parseEdit then
    // splits again.
    if (const std::size_t equals = argument.find('='); equals != std::string::npos && argument.starts_with("--")) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
    }
    // Done before the check for repeats, so that "-j 2 --jobs 4" counts as one option given twice.
    if (name == "-j") name = "--jobs";
    const bool known =
        name == "--preset" || name == "--set" || name == "--time" || name == "--frames" || name == "--jobs";
    // Tested before a value is looked for, so a misspelt option at the end of the line is reported
    // as unknown and not as lacking a value. "--quiet=1" ends here too, since the caller matches
    // that flag only as a whole word.
    if (!known) throw usageError("unknown option '" + name + "'");
    if (!value) {
        if (i + 1 >= arguments.size()) throw usageError(name + " needs a value");
        // The next argument is taken whatever it looks like: "--time -5" works, and "--preset
        // --quiet" asks for a preset called "--quiet". i is the caller's loop index, so advancing
        // it keeps the value from being read again as an argument of its own.
        value = arguments[++i];
    }
    // One value each: a second would silently undo the first, which in a
    // farm's job definition is a mistake, not a wish. --set is the one
    // option that is meant to be repeated.
    if (name != "--set" && !given.insert(name).second) throw usageError(name + " given twice");

    if (name == "--preset") {
        options.preset = *value;
    } else if (name == "--set") {
        options.edits.push_back(parseEdit(*value));
    } else if (name == "--time") {
        options.time = parseTime(*value);
    } else if (name == "--frames") {
        options.frames = parseFrameRange(*value);
        if (!options.frames)
            throw usageError("--frames takes A-B with A not after B, or one frame A, not '" + *value + "'");
    } else {
        // Reached for --jobs alone, because `known` has let no other name through. A name added
        // there without a branch above would have its value parsed as a job count.
        options.jobs = parseJobs(*value);
    }
}

// What the arguments that are not options ask for: a command word, or an
// effect, an input and an output to render.
void takeCommandWords(const std::vector<std::string>& positional, Command& command) {
    if (positional.empty()) {
        command.kind = Command::Kind::help;
        // Tells a line with no command word, even one that has options, from help that was asked
        // for.
        command.noCommand = true;
        return;
    }
    const std::string& first = positional[0];
    // The command words are matched exactly and before the count for a render, so "List" would be
    // taken as an effect's name. Words after "help" are ignored, while "list" and "describe"
    // refuse extra ones.
    if (first == "help") {
        command.kind = Command::Kind::help;
        return;
    }
    if (first == "list") {
        if (positional.size() != 1) throw usageError("'list' takes no arguments");
        command.kind = Command::Kind::list;
        return;
    }
    if (first == "describe") {
        if (positional.size() != 2) throw usageError("'describe' takes one effect");
        command.kind = Command::Kind::describe;
        command.effect = positional[1];
        return;
    }
    if (positional.size() != 3) {
        // positional[3] is read only when there are more than three words, as the conditional
        // evaluates just the branch it chooses.
        throw usageError(positional.size() < 3 ? "a render needs an effect, an input and an output"
                                               : "unexpected argument '" + positional[3] + "'");
    }
    RenderOptions& options = command.render;
    // Checked once the whole line has been read, so the order of the two options does not matter;
    // the other commands return earlier and do not make this check.
    if (options.time && options.frames) throw usageError("--time and --frames cannot be used together");
    command.kind = Command::Kind::render;
    options.effect = positional[0];
    options.input = positional[1];
    options.output = positional[2];
}

}  // namespace

Command parseCommandLine(const std::vector<std::string>& arguments) {
    Command command;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    std::set<std::string> given;  // the single-valued options seen so far

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and an empty argument count as words, not options. The length is tested
        // before argument[0] is compared, and after "--" even "-x.png" is a word.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
        } else if (argument == "--") {
            // The marker itself is dropped, but a second "--" is collected as a word.
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            command.kind = Command::Kind::help;
            return command;
        } else if (argument == "--version") {
            command.kind = Command::Kind::version;
            return command;
        } else if (argument == "--quiet" || argument == "-q") {
            command.render.quiet = true;
        } else {
            takeValuedOption(arguments, i, given, command.render);
        }
    }
    takeCommandWords(positional, command);
    return command;
}

// Exit codes, defaults and limits are typed out in this text and not built from the constants in
// the code, so a change to either has to be made in both.
std::string helpText() {
    // The raw literal ends at the first closing parenthesis followed directly by a double quote,
    // so the text must not contain that pair. It starts right after the opening parenthesis, which
    // keeps a blank line from being printed first.
    return R"(lumeq-render: renders images and image sequences through OpenFX effects.

Usage:
  lumeq-render list                    effects found, with their short names
  lumeq-render describe EFFECT         every control and preset of EFFECT
  lumeq-render EFFECT INPUT OUTPUT [options]

EFFECT is an identifier (com.qyx.lumeq.pixelsort), a label ("QYX - Pixel Sort")
or a short name (pixelsort, scribble). Effect, control, preset and entry names
match in any case and with accents composed or not ("CROMÁTICO VERTICAL").

INPUT and OUTPUT are image files (EXR, PNG, TIFF, JPEG and whatever else
OpenImageIO reads) or numbered sequences: frame.####.exr or frame.%04d.png.
A sequence without --frames is every frame on disk, and a gap in it is an
error before anything renders. A single INPUT with an OUTPUT sequence and
--frames renders the still at every frame time.

What the output keeps:
  - the format its extension names, at the input's bit depth where that
    format allows it (a 10-bit DPX stays 10-bit; PNG takes 8 or 16 bits,
    JPEG 8), and the input's metadata;
  - alpha: the input's channel named as alpha, and no other; an input
    without one is opaque. A format without alpha (JPEG) gets the colour
    over black, whether the input stored it straight or premultiplied;
  - channels beyond colour and alpha (Z, AOVs): passed through unchanged
    where the format holds them (EXR, TIFF), else left out with a note;
    TIFF keeps no channel names, and a note says what they read back as;
  - further images of the input (parts of a multi-part EXR, pages, frames of
    an animation): carried unchanged where the format holds several (EXR,
    TIFF), else left out with a note.
Images are taken up to 16384 pixels a side and within half the machine's
memory; a header that claims more is refused before anything is read.
Every output is written under a short hidden temporary name beside it
(.lumeq-*.part) through checked writes, flushed to the disk and renamed into
place: a full disk, a failed or an interrupted write leaves no half-written
frame and an older file of that name as it was. Rendered again, a frame gives
the same bytes. Every output of a sequence is checked (folder, name, format)
before the first frame renders.

Options:
  --preset NAME|INDEX   pick a "Preset" entry, as a user would in a host
  --set Name=value      edit a control after the preset; repeatable, applied in
                        order. Values are numbers, entry labels or indices, or
                        on/off/true/false/1/0; numbers are held to the range.
  --time T              render time of a single image (default 0)
  --frames A-B          frames of a sequence to render (default: all on disk);
                        the frame number is the render time, so any chunk of a
                        sequence renders alone exactly as in a full run
  --jobs N, -j N        render N frames at once (default 1)
  --quiet, -q           no progress and no notes on standard error (what a
                        format cannot hold, which device an effect draws
                        on); errors are still one line each
  --help, -h            this text
  --version             program version
Only --set may be given more than once; any other option given twice is an
error (exit 2), whatever its values.

Plug-ins are searched in the folders of OFX_PLUGIN_PATH (separated by ':'), in
their order, then in the build tree's bundles (the program in a build tree
only), then in /usr/OFX/Plugins. Where several hold an effect of the same
identifier, the first found is used; 'list' shows which.

Exit codes:
  0    success
  1    the plug-in failed to render a frame
  2    the command line is wrong
  3    unknown effect
  4    unknown control
  5    unknown preset
  6    a value of the wrong kind for its control
  7    an input cannot be read
  8    an output cannot be written, standard output included (a full
       disk, a closed pipe); a standard error nobody reads any more only
       loses the messages
  9    a plug-in was found but cannot be loaded
  128+N  stopped by signal N: 130 Ctrl-C (SIGINT), 143 SIGTERM, 129 SIGHUP,
         131 SIGQUIT, from the program's first instant. A second signal is
         treated as the first; the frames finished before it are complete,
         and no other output is left
)";
}

}  // namespace lumeq::render
