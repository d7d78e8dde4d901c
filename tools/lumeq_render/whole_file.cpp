#include "whole_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace lumeq::render {
namespace {

namespace fs = std::filesystem;

std::string systemReason() { return std::strerror(errno); }

// Flushes the folder too, so the rename itself survives a lost machine.
void flushFolderOf(const std::string& path) {
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: some file systems refuse to flush a folder
    ::close(fd);
}

}  // namespace

std::string temporaryPathBeside(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const fs::path path(target);
    fs::path temporary = path.parent_path();
    temporary /= "." + path.filename().string() + ".part-" + std::to_string(::getpid()) + "-" +
                 std::to_string(counter.fetch_add(1)) + path.extension().string();
    return temporary.string();
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty()) std::remove(path_.c_str());
}

std::string writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    TemporaryFile temporary(temporaryPathBeside(path));
    const int fd = ::open(temporary.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        temporary.keep();  // not created: nothing of ours to remove
        return systemReason();
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const std::string reason = written < 0 ? systemReason() : "the disk took no more bytes";
            ::close(fd);
            return reason;
        }
        done += static_cast<std::size_t>(written);
    }
    // Space a file system only promised shows as missing at the flush.
    if (::fsync(fd) != 0) {
        const std::string reason = systemReason();
        ::close(fd);
        return reason;
    }
    if (::close(fd) != 0) return systemReason();
    if (std::rename(temporary.path().c_str(), path.c_str()) != 0) return systemReason();
    temporary.keep();
    flushFolderOf(path);
    return "";
}

std::string flushAndRename(const std::string& temporary, const std::string& path) {
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return systemReason();
    const bool flushed = ::fsync(fd) == 0;
    const std::string reason = flushed ? "" : systemReason();
    ::close(fd);
    if (!flushed) return reason;
    if (std::rename(temporary.c_str(), path.c_str()) != 0) return systemReason();
    flushFolderOf(path);
    return "";
}

}  // namespace lumeq::render
