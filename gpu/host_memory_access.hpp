// For a backend whose buffers already are host memory (the CPU device): the
// engine reads and writes them in place rather than through updateSubresource
// and a staging copy, and spreads the copies it must still make over the
// device's own workers. GPU backends offer none and keep their staging paths.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumeq::gpu {

class DeviceBuffer;

class HostMemoryAccess {
public:
    // Handles [begin, end) of the units of work; must not throw.
    using PartJob = void (*)(void* context, uint64_t begin, uint64_t end);

    virtual ~HostMemoryAccess() = default;
    // The buffer's own bytes (its byteWidth), to read or write between
    // dispatches; null when they cannot be had (no memory left).
    virtual std::byte* bytes(DeviceBuffer& buffer) = 0;
    // Until the next call for this buffer, its views read hostBytes (its
    // byteWidth, 16-byte aligned) in place of its own memory, which is given
    // up meanwhile and made again, holding nothing, when next needed. Null
    // ends the reading in place. The host's bytes must stay as they are
    // while read, and nothing may write the buffer meanwhile.
    virtual void readInPlace(DeviceBuffer& buffer, const std::byte* hostBytes) = 0;
    // Runs job over [0, count) in disjoint parts, on the device's workers and
    // the caller at once; returns when every part is done.
    virtual void forEachPart(uint64_t count, PartJob job, void* context) = 0;
};

}  // namespace lumeq::gpu
