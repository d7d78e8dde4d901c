#include "gpu/cpu/buffer_bytes.hpp"

#include <cstdlib>

namespace lumeq::gpu::cpu {

// Large pages need a privilege a plug-in's host seldom holds: ordinary ones.
void BufferBytesFree::operator()(std::byte* bytes) const noexcept { std::free(bytes); }

BufferBytes allocateBufferBytes(size_t size) noexcept {
    return BufferBytes(static_cast<std::byte*>(std::malloc(size > 0 ? size : 1)));
}

}  // namespace lumeq::gpu::cpu
