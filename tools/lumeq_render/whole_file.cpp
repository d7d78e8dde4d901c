#include "tools/lumeq_render/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace lumeq::render {
namespace {

namespace fs = std::filesystem;

std::string systemReason() { return std::strerror(errno); }

fs::path folderOf(const std::string& target) {
    fs::path folder = fs::path(target).parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Flushes the folder too, so the rename itself survives a lost machine.
void flushFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: some file systems refuse to flush a folder
    ::close(fd);
}

// Random letters: tasks on several machines may share a folder (and a
// process number), so the name is tried until one is free.
std::string randomLetters() {
    thread_local std::mt19937_64 generator{std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32)};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string letters(8, 'a');
    for (char& c : letters) c = kLetters[generator() % (sizeof(kLetters) - 1)];
    return letters;
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& target) {
    const fs::path folder = folderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = (folder / (".lumeq-" + randomLetters() + ".part")).string();
        // Read and write: some writers read back what they wrote (TIFF's directories).
        fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            path_ = candidate;
            return;
        }
        if (errno != EEXIST) break;
    }
    failure_ = systemReason();
}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) std::remove(path_.c_str());
}

void TemporaryFile::keepFailure(const std::string& reason) {
    if (failure_.empty()) failure_ = reason;
}

void TemporaryFile::write(const void* bytes, std::size_t size, std::int64_t offset) {
    if (!ok()) return;
    const auto* from = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::pwrite(fd_, from + done, size - done, static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            keepFailure(written < 0 ? systemReason() : "the disk took no more bytes");
            return;
        }
        done += static_cast<std::size_t>(written);
    }
    size_ = std::max(size_, offset + static_cast<std::int64_t>(size));
}

std::size_t TemporaryFile::read(void* bytes, std::size_t size, std::int64_t offset) const {
    auto* to = static_cast<unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd_, to + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::string TemporaryFile::commit(const std::string& target) {
    if (!ok()) return failure_;
    // Space a file system only promised shows as missing at the flush.
    if (::fsync(fd_) != 0) return systemReason();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return systemReason();
    if (std::rename(path_.c_str(), target.c_str()) != 0) return systemReason();
    path_.clear();
    flushFolder(folderOf(target));
    return "";
}

}  // namespace lumeq::render
