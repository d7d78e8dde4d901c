// The process-wide engine at the end of a process and at the unloading of the
// library that holds it: each run in a child process, which must end with
// status 0, not by a signal, and not hang.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/child_process.hpp"

namespace {

using lumeq::test::ChildResult;

ChildResult runChild(const char* mode) {
    // Generous: a loaded two-core machine compiles the kernels slowly.
    return lumeq::test::runChild(LUMEQ_LIFETIME_CHILD, {mode, LUMEQ_ENGINE_USER_MODULE}, std::chrono::seconds(240));
}

size_t occurrences(const std::string& text, const std::string& word) {
    size_t found = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++found;
    return found;
}

void expectCleanEnd(const char* mode, int renders, int unloads = 0) {
    const ChildResult r = runChild(mode);
    ASSERT_TRUE(r.started) << mode;
    ASSERT_TRUE(r.finished) << mode << ": hung; output:\n" << r.output;
    EXPECT_FALSE(r.signalled) << mode << ": killed by signal " << r.signal << "\n" << r.output;
    EXPECT_EQ(r.exitCode, 0) << mode << "\n" << r.output;
    EXPECT_EQ(occurrences(r.output, "rendered"), size_t(renders)) << mode << "\n" << r.output;
    // Really unloaded, so the engine was destroyed by dlclose and not only at exit.
    EXPECT_EQ(occurrences(r.output, "unloaded"), size_t(unloads)) << mode << "\n" << r.output;
}

TEST(EngineLifetime, UnloadingTheLibraryAfterRendersIsClean) { expectCleanEnd("dlclose", 2, 2); }

TEST(EngineLifetime, ProcessExitAfterRendersIsClean) { expectCleanEnd("exit", 1); }

TEST(EngineLifetime, ProcessExitIsCleanWhenTheHostsVulkanStateIsTornDownFirst) { expectCleanEnd("host-vulkan", 1); }

// Run with LUMEQ_SCRIBBLE_DEVICE=vulkan: the missing device is found once and
// named by every render, a driver that turns up later notwithstanding.
TEST(EngineLifetime, WithoutADeviceEveryRenderOnVulkanFailsWithTheSameText) {
    const ChildResult r = runChild("no-device");
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_FALSE(r.signalled) << "killed by signal " << r.signal << "\n" << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(occurrences(r.output, "engine error: LUMEQ_SCRIBBLE_DEVICE=vulkan, but no Vulkan device can be opened"),
              2u)
        << r.output;
    EXPECT_EQ(occurrences(r.output, "kept"), 1u) << r.output;
}

}  // namespace
