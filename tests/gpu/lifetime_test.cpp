// The process-wide engine at the end of a process and at the unloading of the
// library that holds it: each run in a child process, which must end with
// status 0, not by a signal, and not hang.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace {

struct ChildResult {
    bool finished = false;
    int status = 0;
    std::string output;
};

ChildResult runChild(const char* mode) {
    ChildResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const char* argv[] = {LUMEQ_LIFETIME_CHILD, mode, LUMEQ_ENGINE_USER_MODULE, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, LUMEQ_LIFETIME_CHILD, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return result;
    }
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    // Generous: a loaded two-core machine compiles the kernels slowly.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    char buffer[256];
    for (;;) {
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, size_t(n));
        if (waitpid(pid, &result.status, WNOHANG) == pid) {
            result.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &result.status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, size_t(n));
    close(pipeFds[0]);
    return result;
}

size_t occurrences(const std::string& text, const std::string& word) {
    size_t found = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++found;
    return found;
}

void expectCleanEnd(const char* mode, int renders, int unloads = 0) {
    const ChildResult r = runChild(mode);
    ASSERT_TRUE(r.finished) << mode << ": hung; output:\n" << r.output;
    EXPECT_FALSE(WIFSIGNALED(r.status)) << mode << ": killed by signal " << WTERMSIG(r.status) << "\n" << r.output;
    ASSERT_TRUE(WIFEXITED(r.status)) << mode;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << mode << "\n" << r.output;
    EXPECT_EQ(occurrences(r.output, "rendered"), size_t(renders)) << mode << "\n" << r.output;
    // Really unloaded, so the engine was destroyed by dlclose and not only at exit.
    EXPECT_EQ(occurrences(r.output, "unloaded"), size_t(unloads)) << mode << "\n" << r.output;
}

TEST(EngineLifetime, UnloadingTheLibraryAfterRendersIsClean) {
    expectCleanEnd("dlclose", 2, 2);
}

TEST(EngineLifetime, ProcessExitAfterRendersIsClean) {
    expectCleanEnd("exit", 1);
}

TEST(EngineLifetime, ProcessExitIsCleanWhenTheHostsVulkanStateIsTornDownFirst) {
    expectCleanEnd("host-vulkan", 1);
}

// Run with LUMEQ_SCRIBBLE_DEVICE=vulkan: the missing device is found once and
// named by every render, a driver that turns up later notwithstanding.
TEST(EngineLifetime, WithoutADeviceEveryRenderOnVulkanFailsWithTheSameText) {
    const ChildResult r = runChild("no-device");
    ASSERT_TRUE(r.finished) << r.output;
    ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.output;
    EXPECT_EQ(occurrences(r.output, "engine error: LUMEQ_SCRIBBLE_DEVICE=vulkan, but no Vulkan device can be opened"),
              2u)
        << r.output;
    EXPECT_EQ(occurrences(r.output, "kept"), 1u) << r.output;
}

}  // namespace
