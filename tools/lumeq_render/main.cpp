// lumeq-render: renders images and image sequences through OFX effects.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "commands.hpp"
#include "exit_codes.hpp"
#include "library_chatter.hpp"
#include "library_threads.hpp"

#ifndef LUMEQ_VERSION
#define LUMEQ_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    using namespace lumeq::render;
    const LibraryChatterFilter chatter;
    keepLibrariesOnTheCallingThread();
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
