// The program's commands. Each returns the exit code, or throws Failure.
#pragma once

#include <string>

#include "tools/lumeq_render/command_line.hpp"
#include "tools/lumeq_render/exit_codes.hpp"

namespace lumeq::render {

ExitCode runList();
ExitCode runDescribe(const std::string& effect);
ExitCode runRender(const RenderOptions& options);

// "lumeq-render: <message>" on standard error.
void reportError(const std::string& message);
void reportNote(const std::string& message);

}  // namespace lumeq::render
