#include "library_chatter.hpp"

#include <fcntl.h>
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

bool isLibraryChatter(std::string_view line) { return line.starts_with("libpng error:") || line.starts_with("libpng warning:"); }

LibraryChatterFilter::LibraryChatterFilter() {
    std::fflush(stderr);
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    original_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    std::FILE* user = original_ >= 0 ? ::fdopen(::fcntl(original_, F_DUPFD_CLOEXEC, 3), "w") : nullptr;
    if (!user || ::dup2(ends[1], STDERR_FILENO) < 0) {
        if (user) std::fclose(user);
        if (original_ >= 0) ::close(original_);
        original_ = -1;
        ::close(ends[0]);
        ::close(ends[1]);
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
    ::dup2(original_, STDERR_FILENO);  // the pipe's last writer goes: the forwarder sees its end
    forwarder_.join();
    ::close(pipeRead_);
    ::close(original_);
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
    for (;;) {
        const ssize_t got = ::read(pipeRead_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            pass(std::string_view(pending).substr(0, end + 1));
            pending.erase(0, end + 1);
        }
    }
    if (!pending.empty()) pass(pending);
}

std::FILE* userErrors() { return gUserErrors ? gUserErrors : stderr; }

}  // namespace lumeq::render
