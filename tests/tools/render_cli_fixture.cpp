/*
 * Fills in the folder and plug-in path for a run, hands it to runProgram, and offers checks on the
 * result and the files left behind.
 */
#include "tests/tools/render_cli_fixture.hpp"

namespace lumeq::render::test {

RunResult RenderCli::run(const std::vector<std::string>& arguments, RunOptions options) const {
    options.arguments = arguments;
    options.folder = folder.path().string();
    // A plug-in path set by the caller wins over the probe's.
    if (!options.environment.count("OFX_PLUGIN_PATH")) options.environment["OFX_PLUGIN_PATH"] = PROBE_PLUGIN_FOLDER;
    return runProgram(options);
}

RunResult RenderCli::runOk(const std::vector<std::string>& arguments, RunOptions options) const {
    RunResult result = run(arguments, std::move(options));
    std::string command;
    for (const std::string& argument : arguments) command += " " + argument;
    // EXPECT rather than ASSERT, so a failed run is recorded and the caller still gets its result.
    EXPECT_EQ(result.exitCode, 0) << "lumeq-render" << command << "\n" << result.err;
    EXPECT_EQ(result.err, "") << "lumeq-render" << command;
    return result;
}

std::vector<std::string> RenderCli::leftovers() const {
    std::vector<std::string> found;
    for (const std::string& name : folder.files()) {
        if (name.find(".part") != std::string::npos) found.push_back(name);
    }
    return found;
}

std::string errorLine(const RunResult& result) {
    std::string line = result.err;
    // Removes one newline at most; earlier lines stay in the text.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

}  // namespace lumeq::render::test
