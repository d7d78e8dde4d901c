// lumeq-render: renders images and image sequences through OFX effects. The
// launcher (launcher.cpp) runs this with the stop signals blocked.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "tools/lumeq_render/command_line.hpp"
#include "tools/lumeq_render/commands.hpp"
#include "tools/lumeq_render/exit_codes.hpp"
#include "tools/lumeq_render/interruption.hpp"
#include "tools/lumeq_render/library_chatter.hpp"
#include "tools/lumeq_render/library_threads.hpp"
#include "tools/lumeq_render/stop_signals.hpp"

#ifndef LUMEQ_VERSION
#define LUMEQ_VERSION "unknown"
#endif

namespace {

int runCommand(int argc, char** argv) {
    using namespace lumeq::render;
    try {
        const Command command = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        switch (command.kind) {
            case Command::Kind::help:
                if (command.noCommand) {
                    std::fputs(helpText().c_str(), userErrors());
                    return static_cast<int>(ExitCode::usage);
                }
                std::fputs(helpText().c_str(), stdout);
                return 0;
            case Command::Kind::version: std::printf("lumeq-render %s\n", LUMEQ_VERSION); return 0;
            case Command::Kind::list: return static_cast<int>(runList());
            case Command::Kind::describe: return static_cast<int>(runDescribe(command.effect));
            case Command::Kind::render: return static_cast<int>(runRender(command.render));
        }
    } catch (const Failure& failure) {
        reportError(failure.what());
        return static_cast<int>(failure.code());
    } catch (const std::bad_alloc&) {
        reportError("not enough memory");
    } catch (const std::exception& error) {
        reportError(error.what());
    }
    return static_cast<int>(ExitCode::renderFailed);
}

// What was printed must have reached standard output (a full disk, a closed
// pipe): a listing cut short is a failure, not a success.
int checkStandardOutput(int code) {
    using namespace lumeq::render;
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
    const int error = errno;
    reportError(std::string("cannot write to standard output: ") + (error != 0 ? std::strerror(error) : "write error"));
    return code != 0 ? code : static_cast<int>(ExitCode::unwritableOutput);
}

// A stop asked for at any moment ends the program with its documented code,
// whatever the command was doing when it came.
int checkInterruption(int code) {
    using namespace lumeq::render;
    const int signal = interruptingSignal();
    if (signal == 0 || code == 128 + signal) return code;
    reportError("interrupted");
    return 128 + signal;
}

}  // namespace

int main(int argc, char** argv) {
    lumeq::render::catchStopSignals();
    // Everything a command prints reaches the system in one flush at the end,
    // so a failed write is seen there with its reason.
    static char outputBuffer[std::size_t{1} << 20];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    const lumeq::render::LibraryChatterFilter chatter;
    lumeq::render::keepLibrariesOnTheCallingThread();
    return checkInterruption(checkStandardOutput(runCommand(argc, argv)));
}
