// A digest of pictures read back from a device, to compare with one recorded
// before: FNV-1a over the bytes of each array in turn.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumeq::scribble::test {

template <class... Arrays>
uint64_t byteDigest(const Arrays&... arrays) {
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](const auto& array) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(array.data());
        const size_t size = array.size() * sizeof(array[0]);
        for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    };
    (add(arrays), ...);
    return h;
}

}  // namespace lumeq::scribble::test
