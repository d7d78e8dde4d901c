/*
 * Runs work in child processes and turns their ends into plain results. runChild spawns a program
 * and alternates between emptying its output pipe and polling for its exit, while exitCodeOnCpus
 * forks and runs a function under a narrowed affinity mask. Both reap the child they wait for.
 */
#include "tests/support/child_process.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace lumeq::test {

namespace {

// Stops at end of file or on any read error, which includes an empty non-blocking pipe.
void drain(int fd, std::string& into) {
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) into.append(buffer, std::size_t(n));
}

}  // namespace

ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                     std::chrono::seconds deadline) {
    ChildResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies, so the parent drops its write end.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return result;
    }
    result.started = true;
    // Without this, a silent child would hold drain in read and the deadline would never be
    // checked.
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    for (;;) {
        // Emptied on every pass, since a child that fills the pipe blocks in write and could not
        // exit.
        drain(pipeFds[0], result.output);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this wait reaps the child; finished stays false.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Picks up what was written between the last drain and the exit.
    drain(pipeFds[0], result.output);
    close(pipeFds[0]);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        result.signalled = true;
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

int exitCodeOnCpus(int cpus, int (*body)(void* context), void* context) {
    const std::vector<int> allowed = allowedCpus();
    if (cpus < 1 || static_cast<size_t>(cpus) > allowed.size()) return -1;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < cpus; ++i) CPU_SET(allowed[static_cast<size_t>(i)], &set);
        // 255 is kept for a mask that could not be set, so a body result whose low byte is 255
        // also comes back as -1. _exit skips the exit handlers and stdio buffers inherited from
        // the parent.
        if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(255);
        _exit(body(context) & 0xff);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    const int code = WEXITSTATUS(status);
    return code == 255 ? -1 : code;
}

}  // namespace lumeq::test
