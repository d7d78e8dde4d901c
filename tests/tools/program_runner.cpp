/*
 * Runs a program in a forked child and returns what it wrote and how it ended. Everything the
 * child uses is prepared first; the child then only rewires descriptors, sets limits and signals,
 * and executes. The parent closes its copies of the child's ends, reads both streams in one poll
 * loop until each is closed, and only then waits for the exit status. The same loop sends the
 * requested signals and enforces the time limit.
 */
#include "tests/tools/program_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace lumeq::render::test {
namespace {

// A hung program fails its test instead of hanging the suite.
constexpr auto kTimeout = std::chrono::seconds(120);

// Reads once per call, so after poll has reported the descriptor ready it does not block. Clearing
// `open` takes the stream out of the caller's loop.
void drain(int fd, std::string& into, bool& open) {
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
        into.append(buffer, static_cast<std::size_t>(count));
    } else {
        open = false;  // end of file, or EIO once a terminal's other side closes
    }
}

}  // namespace

std::string programPath() { return LUMEQ_RENDER_PROGRAM; }

RunResult runProgram(const RunOptions& options) {
    int outPipe[2];
    int errPipe[2] = {-1, -1};
    int terminal = -1;
    int terminalChild = -1;
    if (::pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
    if (options.errorToTerminal) {
        if (::openpty(&terminal, &terminalChild, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
    } else if (::pipe(errPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }

    // Everything the child needs is made before the fork: the test process has
    // threads of its own (image libraries' pools, the sanitizers'), and one of
    // them may hold the allocator's lock at the fork, so the child calls
    // nothing between fork and exec that could allocate.
    std::vector<std::string> argv{programPath()};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    // These pointers lead into the strings of `argv`, which must not change or go away before the
    // exec. The null pointer marks the end for execve.
    std::vector<char*> rawArgv;
    for (std::string& argument : argv) rawArgv.push_back(argument.data());
    rawArgv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        // Inherited variables that the options replace are left out, so the child doesn't see a
        // name twice: "A=1" is dropped when the options hold "A".
        if (!options.environment.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
    }
    for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);
    std::vector<char*> rawEnvironment;
    for (std::string& entry : environment) rawEnvironment.push_back(entry.data());
    rawEnvironment.push_back(nullptr);
    const char* folder = options.folder.empty() ? nullptr : options.folder.c_str();
    // Soft and hard limits are equal, so an unprivileged program cannot raise its own limit again.
    const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
    const rlimit addressLimit{static_cast<rlim_t>(options.addressSpaceLimit),
                              static_cast<rlim_t>(options.addressSpaceLimit)};
    const char* outputFile = options.outputFile.empty() ? nullptr : options.outputFile.c_str();
    // Closed before the fork, so that no process holds the read end and the program's writes to
    // standard error fail from the start.
    if (options.errorReaderGone) {
        ::close(errPipe[0]);
        errPipe[0] = -1;
    }
    sigset_t pending;
    sigemptyset(&pending);
    if (options.signalAtStart != 0) sigaddset(&pending, options.signalAtStart);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Opened without O_CREAT, so the file must exist. The captured output then stays empty.
        const int out = outputFile ? ::open(outputFile, O_WRONLY) : outPipe[1];
        ::dup2(out, STDOUT_FILENO);
        ::dup2(options.errorToTerminal ? terminalChild : errPipe[1], STDERR_FILENO);
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        // Comes after the dup2 calls, which still need these descriptors. It keeps the pipe ends
        // and the test's own files out of the program.
        for (int fd = 3; fd < 256; ++fd) ::close(fd);
        // _exit skips the exit handlers and buffered output copied from the test process. The
        // caller sees 126 for a folder that cannot be entered and 127 for a failed exec.
        if (folder && ::chdir(folder) != 0) ::_exit(126);
        if (options.fileSizeLimit > 0) ::setrlimit(RLIMIT_FSIZE, &limit);
        if (options.addressSpaceLimit > 0) ::setrlimit(RLIMIT_AS, &addressLimit);
        // As a shell starts a program, whatever the test process does with SIGPIPE.
        ::sigaction(SIGPIPE, &defaultAction, nullptr);
        // Blocking comes first, or the signal would act on the child at once. Both the mask and
        // the pending signal survive execve, so it waits until the program unblocks it.
        if (options.signalAtStart != 0) {
            ::sigprocmask(SIG_BLOCK, &pending, nullptr);
            ::kill(::getpid(), options.signalAtStart);
        }
        ::execve(rawArgv[0], rawArgv.data(), rawEnvironment.data());
        ::_exit(127);
    }

    ::close(outPipe[1]);
    const int errRead = options.errorToTerminal ? terminal : errPipe[0];  // -1 when the reader is gone
    // While the parent held a write end, the read side would never reach end of file and the loop
    // below would run to its deadline.
    if (options.errorToTerminal) {
        ::close(terminalChild);
    } else {
        ::close(errPipe[1]);
    }

    RunResult result;
    bool outOpen = true;
    bool errOpen = errRead >= 0;
    bool interrupted = false;
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    // Reading before waiting matters: a program that fills a pipe blocks until someone empties it,
    // and would never exit.
    while (outOpen || errOpen) {
        // poll ignores a negative descriptor, which covers the missing reader. The 10 ms timeout
        // keeps the checks below running while the program is silent.
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errRead, POLLIN, 0}};
        ::poll(fds, 2, 10);
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) drain(outPipe[0], result.out, outOpen);
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) drain(errRead, result.err, errOpen);
        // Checked after draining, so the condition sees the newest text. The child has not been
        // waited for yet, so its pid cannot belong to another process.
        if (!interrupted && options.interruptWhen && options.interruptWhen(result.err)) {
            for (int i = 0; i < options.interruptCount; ++i) {
                // Equal signals still pending merge into one, so they are spaced out: a count of 3
                // sends at about 0, 20 and 40 ms.
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ::kill(pid, options.interruptSignal);
            }
            interrupted = true;
        }
        // A program killed here is reported with SIGKILL as its signal, along with the output read
        // so far.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    ::close(outPipe[0]);
    if (errRead >= 0) ::close(errRead);

    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace lumeq::render::test
