// What every end-to-end test of lumeq-render shares: a temporary folder to
// work in, the probe plug-in on the plug-in path, and checks of the
// program's exit and messages.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/program_runner.hpp"
#include "tests/tools/test_images.hpp"

namespace lumeq::render::test {

class RenderCli : public ::testing::Test {
protected:
    // Runs the program in the test's folder with the probe plug-in's folder
    // as OFX_PLUGIN_PATH.
    RunResult run(const std::vector<std::string>& arguments, RunOptions options = {}) const;

    // Runs and expects success with nothing on standard error.
    RunResult runOk(const std::vector<std::string>& arguments, RunOptions options = {}) const;

    std::filesystem::path path(const std::string& name) const { return folder / name; }
    std::string file(const std::string& name) const { return (folder / name).string(); }

    // Files whose names say they are unfinished writes.
    std::vector<std::string> leftovers() const;

    TemporaryFolder folder;
};

// The one line a failure prints, without its ending.
std::string errorLine(const RunResult& result);

}  // namespace lumeq::render::test
