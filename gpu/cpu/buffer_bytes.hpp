// A CPU-device buffer's own bytes. The kernels read the large buffers at
// scattered places (the field a stroke walks through, the ink it stamps), so
// where the system offers them those are asked for in large pages, which
// cost far fewer misses of the address translation than 4 KiB ones.
#pragma once

#include <cstddef>
#include <memory>

namespace lumeq::gpu::cpu {

struct BufferBytesFree {
    void operator()(std::byte* bytes) const noexcept;
};
using BufferBytes = std::unique_ptr<std::byte[], BufferBytesFree>;

// Null when the memory cannot be had. The bytes are left uninitialised.
BufferBytes allocateBufferBytes(size_t size) noexcept;

}  // namespace lumeq::gpu::cpu
