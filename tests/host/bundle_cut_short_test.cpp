// A bundle's library cut short (half-copied to a farm's storage) is refused by
// the host with a reason that says so, before the system loader maps what the
// file does not hold (on Linux that mapping ends the process with SIGBUS).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/host/effect_expectations.hpp"
#include "host/host.hpp"
#include "host/plugin_library.hpp"
#include "tests/support/host_images.hpp"

namespace lumeq::host::test {
namespace {

class CutShort : public ::testing::TestWithParam<const ExpectedEffect*> {
protected:
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lumeq-cut-short-" + std::string(GetParam()->bundle) + "-" +
                                                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
};

TEST_P(CutShort, RefusedWithTheReasonAtEveryLengthAndLoadedWhole) {
    const std::filesystem::path binary = resolvePluginBinary(lumeq::test::bundlePath(GetParam()->bundle));
    std::ifstream in(binary, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 8192u);
    std::filesystem::create_directories(folder);

    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{64}, std::size_t{512},
                                     std::size_t{4096}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
        // A fresh name each time: a loader may keep a library it opened by name.
        const std::filesystem::path cut = folder / ("cut-" + std::to_string(length) + ".ofx");
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, length);
        try {
            PluginLibrary library(cut);
            ADD_FAILURE() << "a library cut to " << length << " of " << bytes.size() << " bytes was loaded";
        } catch (const HostError& error) {
            const std::string reason = error.what();
            EXPECT_NE(reason.find("short"), std::string::npos) << length << ": " << reason;
            EXPECT_NE(reason.find(cut.string()), std::string::npos) << length << ": " << reason;
        }
    }
    const std::filesystem::path whole = folder / "whole.ofx";
    std::ofstream(whole, std::ios::binary) << bytes;
    EXPECT_GE(PluginLibrary(whole).numberOfPlugins(), 1);
}

INSTANTIATE_TEST_SUITE_P(Bundles, CutShort, ::testing::Values(&scribbleExpected(), &pixelSortExpected()),
                         [](const ::testing::TestParamInfo<const ExpectedEffect*>& info) {
                             return std::string(info.param->bundle);
                         });

}  // namespace
}  // namespace lumeq::host::test
