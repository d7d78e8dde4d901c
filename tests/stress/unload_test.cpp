// Each plug-in loaded, used and unloaded many times in one process: every
// round must find the library gone afterwards (nothing pins it in memory) and
// no thread of its left running. Leaks show in the sanitizer and Valgrind
// runs of this same test.
#include <gtest/gtest.h>

#include <thread>

#include "tests/stress/stress_support.hpp"

namespace lumeq::stress {
namespace {

class Unload : public ::testing::TestWithParam<const char*> {};

TEST_P(Unload, LoadRenderUnloadManyTimesLeavesNothingBehind) {
    const char* const name = GetParam();
    // ThreadSanitizer starts a helper thread of its own with the first thread
    // a process makes: let it do so before counting.
    std::thread([] {}).join();
    const int baseline = threadCount();
    const int rounds = scaled(8);
    std::filesystem::path binary;
    for (int round = 0; round < rounds; ++round) {
        {
            LoadedBundle bundle(name);
            binary = bundle.plugin->library()->binaryPath();
            auto instance = bundle.newInstance();
            // Large enough for Pixel Sort to start its workers.
            const OfxRectI bounds{0, 0, 300, 240};
            auto source = noiseImage(bounds, static_cast<std::uint32_t>(round));
            auto output = untouchedImage(bounds);
            const OfxStatus status =
                instance->render({.window = bounds, .images = {{"Source", source}, {"Output", output}}});
            EXPECT_EQ(status, kOfxStatOK) << "round " << round;
            EXPECT_EQ(bundle.host.outstandingImages(), 0);
            instance.reset();
            // The host's unload, then the library closed with the plug-in.
        }
        EXPECT_FALSE(libraryLoaded(binary)) << "round " << round << ": " << binary << " still mapped after unloading";
        EXPECT_EQ(settleThreadCount(baseline), baseline) << "round " << round << ": threads left running";
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Bundles, Unload, ::testing::Values("QYXPixelSort", "QYXScribble"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace lumeq::stress
