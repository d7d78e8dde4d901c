// The program's exit codes and the error type that carries one. Each class of
// failure has its own code so that scripts and farm managers can tell a typo
// in a job definition from a missing input or a failed render.
#pragma once

#include <stdexcept>
#include <string>

namespace lumeq::render {

enum class ExitCode : int {
    ok = 0,
    renderFailed = 1,  // the plug-in reported failure for a frame
    usage = 2,  // the command line itself is wrong
    unknownEffect = 3,
    unknownControl = 4,
    unknownPreset = 5,
    badValue = 6,  // a --set value of the wrong kind
    unreadableInput = 7,
    unwritableOutput = 8,
    pluginUnusable = 9,  // a bundle was found but could not be loaded or instantiated
    interrupted = 130,  // Ctrl-C, as shells report a SIGINT
};

// One line of text for the user and the code the program ends with.
class Failure : public std::runtime_error {
public:
    Failure(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

private:
    ExitCode code_;
};

}  // namespace lumeq::render
