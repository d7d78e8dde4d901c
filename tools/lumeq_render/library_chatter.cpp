#include "tools/lumeq_render/library_chatter.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace lumeq::render {
namespace {

std::FILE* gUserErrors = nullptr;

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

}  // namespace

bool isLibraryChatter(std::string_view line) {
    return line.starts_with("libpng error:") || line.starts_with("libpng warning:");
}

LibraryChatterFilter::LibraryChatterFilter() {
    std::fflush(stderr);
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    if (::pipe2(stop_, O_CLOEXEC) != 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    // Writers to standard error block as they would on a terminal; only the
    // forwarder's end reads without waiting.
    ::fcntl(ends[1], F_SETFL, 0);
    original_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    std::FILE* user = original_ >= 0 ? ::fdopen(::fcntl(original_, F_DUPFD_CLOEXEC, 3), "w") : nullptr;
    if (!user || ::dup2(ends[1], STDERR_FILENO) < 0) {
        if (user) std::fclose(user);
        if (original_ >= 0) ::close(original_);
        original_ = -1;
        for (int fd : {ends[0], ends[1], stop_[0], stop_[1]}) ::close(fd);
        return;
    }
    ::close(ends[1]);
    std::setvbuf(user, nullptr, _IONBF, 0);
    gUserErrors = user;
    pipeRead_ = ends[0];
    forwarder_ = std::thread([this] { forward(); });
}

LibraryChatterFilter::~LibraryChatterFilter() {
    if (original_ < 0) return;
    std::fflush(stderr);
    ::dup2(original_, STDERR_FILENO);
    // Told to stop rather than waiting for the pipe's end, which a copy of
    // the descriptor made by a library would hold off for ever.
    const char stop = 1;
    while (::write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    forwarder_.join();
    for (int fd : {pipeRead_, stop_[0], stop_[1], original_}) ::close(fd);
    std::FILE* user = gUserErrors;
    gUserErrors = nullptr;
    std::fclose(user);
}

void LibraryChatterFilter::forward() {
    std::string pending;
    char buffer[4096];
    auto pass = [&](std::string_view line) {
        if (!isLibraryChatter(line)) writeAll(original_, line.data(), line.size());
    };
    // Everything written so far, then whether to stop.
    auto drain = [&] {
        for (;;) {
            const ssize_t got = ::read(pipeRead_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return got == 0;  // end of the pipe, or nothing more for now
            pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                pass(std::string_view(pending).substr(0, end + 1));
                pending.erase(0, end + 1);
            }
        }
    };
    for (;;) {
        pollfd fds[2] = {{pipeRead_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (drain() || (fds[1].revents & POLLIN)) {
            drain();
            break;
        }
    }
    if (!pending.empty()) pass(pending);
}

std::FILE* userErrors() { return gUserErrors ? gUserErrors : stderr; }

}  // namespace lumeq::render
