// Files that appear whole or not at all: written beside their final name under
// a hidden temporary name, flushed to the disk, then renamed into place. An
// older file of the final name stays as it was until the rename.
#pragma once

#include <string>
#include <vector>

namespace lumeq::render {

// ".NAME.part-PID-N.EXT" beside `target`: hidden, never taken for a frame,
// and with the target's extension so image libraries pick the same format.
std::string temporaryPathBeside(const std::string& target);

// Removes the file on every way out but keep().
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    std::string path_;
};

// Writes `bytes` to a temporary beside `path`, flushes it and renames it over
// `path`. Returns "" on success, else the reason (the system's, such as "No
// space left on device"); on failure nothing is left behind.
std::string writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes);

// Flushes a finished temporary to the disk and renames it over `path`.
// Returns "" on success, else the reason.
std::string flushAndRename(const std::string& temporary, const std::string& path);

}  // namespace lumeq::render
