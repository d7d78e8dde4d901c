#include "gpu/cpu/buffer_bytes.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace lumeq::gpu::cpu {

namespace {
// The size of the transparent huge pages of x86-64 and AArch64 with 4 KiB
// base pages; a buffer of at least one of them starts on one and is advised
// to use them. Smaller ones come from malloc as before.
constexpr size_t kLargePage = size_t{2} << 20;
}  // namespace

void BufferBytesFree::operator()(std::byte* bytes) const noexcept { std::free(bytes); }

BufferBytes allocateBufferBytes(size_t size) noexcept {
    if (size < kLargePage) return BufferBytes(static_cast<std::byte*>(std::malloc(size > 0 ? size : 1)));
    if (size > SIZE_MAX - (kLargePage - 1)) return nullptr;
    const size_t rounded = (size + kLargePage - 1) & ~(kLargePage - 1);
    void* bytes = nullptr;
    if (posix_memalign(&bytes, kLargePage, rounded) != 0) return nullptr;
    // Only advice: without large pages the buffer works as it is.
    (void)madvise(bytes, rounded, MADV_HUGEPAGE);
    return BufferBytes(static_cast<std::byte*>(bytes));
}

}  // namespace lumeq::gpu::cpu
