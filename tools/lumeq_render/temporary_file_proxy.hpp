// OpenImageIO's file interface over a TemporaryFile, so that an image writer's
// bytes reach the disk only through checked writes. A writer is never told of
// a failed write (some lose it, one ends the process on it): the failure is
// kept by the file and found when it is committed.
#pragma once

#include <OpenImageIO/filesystem.h>

#include "tools/lumeq_render/whole_file.hpp"

namespace lumeq::render {

class TemporaryFileProxy : public OIIO::Filesystem::IOProxy {
public:
    // `name` is what the writer is told it writes (some formats store it).
    TemporaryFileProxy(TemporaryFile& file, const std::string& name) : IOProxy(name, IOProxy::Write), file_(file) {}

    const char* proxytype() const override { return "lumeq-temporary"; }
    size_t read(void* buffer, size_t size) override {
        const size_t got = file_.read(buffer, size, m_pos);
        m_pos += static_cast<int64_t>(got);
        return got;
    }
    size_t write(const void* buffer, size_t size) override {
        file_.write(buffer, size, m_pos);
        m_pos += static_cast<int64_t>(size);
        return size;
    }
    size_t pread(void* buffer, size_t size, int64_t offset) override { return file_.read(buffer, size, offset); }
    size_t pwrite(const void* buffer, size_t size, int64_t offset) override {
        file_.write(buffer, size, offset);
        return size;
    }
    size_t size() const override { return static_cast<size_t>(file_.size()); }

private:
    TemporaryFile& file_;
};

}  // namespace lumeq::render
