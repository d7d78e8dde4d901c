// Files that appear whole or not at all: written beside their final name under
// a short hidden temporary name through checked writes, flushed to the disk,
// then renamed into place. An older file of the final name stays as it was
// until the rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumeq::render {

// A new file ".lumeq-XXXXXXXX.part" in the folder of `target`: hidden, never
// taken for a frame, and short whatever the target's name, so any name the
// file system takes can be written. Removed on every way out but commit().
// Every write is checked; the first failure is kept and later writes are
// dropped, so a writer that ignores a short write cannot hide it.
class TemporaryFile {
public:
    // Creates the file; on failure ok() is false and failure() says why.
    explicit TemporaryFile(const std::string& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool ok() const { return failure_.empty(); }
    // The system's reason for the first failure ("No space left on device").
    const std::string& failure() const { return failure_; }
    const std::string& path() const { return path_; }

    // All of `bytes` at `offset`, or the failure kept.
    void write(const void* bytes, std::size_t size, std::int64_t offset);
    // Up to `size` bytes at `offset`; the count read.
    std::size_t read(void* bytes, std::size_t size, std::int64_t offset) const;
    // The file's length as written so far.
    std::int64_t size() const { return size_; }

    // Flushes the file to the disk and renames it over `target`. Returns ""
    // on success, else the reason (the first write's failure, if any).
    std::string commit(const std::string& target);

private:
    void keepFailure(const std::string& reason);

    std::string path_;
    int fd_ = -1;
    std::int64_t size_ = 0;
    std::string failure_;
};

}  // namespace lumeq::render
