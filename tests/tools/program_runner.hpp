// Runs the built lumeq-render as a user would, with its output captured.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lumeq::render::test {

struct RunResult {
    int exitCode = -1;  // -1 when the program died of a signal
    int signal = 0;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::vector<std::string> arguments;
    std::string folder;  // working folder
    std::map<std::string, std::string> environment;  // added or replaced
    bool errorToTerminal = false;  // standard error on a pseudo-terminal
    // Polled while the program runs with its standard error so far; the
    // first time it holds, `interruptSignal` is sent.
    std::function<bool(const std::string& err)> interruptWhen;
    int interruptSignal = 2;  // SIGINT
    int interruptCount = 1;  // how many times it is sent, a moment apart
    // RLIMIT_FSIZE of the program in bytes, 0 for none: a full disk, or a
    // quota, without a file system of its own.
    long fileSizeLimit = 0;
    // RLIMIT_AS of the program in bytes, 0 for none: a farm's memory limit.
    long addressSpaceLimit = 0;
    // A signal already waiting when the program starts: blocked and sent in
    // the child before the program is executed, so it arrives before the
    // program's first instruction, without a race. 0 for none.
    int signalAtStart = 0;
    // A file standard output goes to instead of the captured pipe ("/dev/full").
    std::string outputFile;
    // Standard error a pipe whose reader is gone before the program starts.
    bool errorReaderGone = false;
};

RunResult runProgram(const RunOptions& options);

// The path of the program under test.
std::string programPath();

}  // namespace lumeq::render::test
