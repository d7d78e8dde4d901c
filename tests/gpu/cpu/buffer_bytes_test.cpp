// The CPU device's buffer memory: every size it is asked for comes back
// whole and writable, and large buffers start on a large page where the
// system has them, so that the advice to use them covers the whole buffer.
#include "gpu/cpu/buffer_bytes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace lumeq::gpu::cpu {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

TEST(BufferBytes, EverySizeComesBackWholeAndWritable) {
    for (const size_t size :
         {size_t{0}, size_t{1}, size_t{4096}, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, 33 * kMiB + 7}) {
        const BufferBytes bytes = allocateBufferBytes(size);
        ASSERT_NE(bytes.get(), nullptr) << size << " bytes";
        if (size == 0) continue;
        std::memset(bytes.get(), 0xA5, size);
        EXPECT_EQ(bytes[0], std::byte{0xA5}) << size << " bytes";
        EXPECT_EQ(bytes[size - 1], std::byte{0xA5}) << size << " bytes";
#ifdef __linux__
        if (size >= 2 * kMiB) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes.get()) % (2 * kMiB), 0u) << size << " bytes";
        }
#endif
    }
}

}  // namespace
}  // namespace lumeq::gpu::cpu
