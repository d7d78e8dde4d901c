// The vector types and lane moves that per-width code is written in: GCC's
// vector extensions (also understood by Clang), compiled once per width by
// lumeq_simd_sources (cmake/SimdSources.cmake), which defines
// LUMEQ_SIMD_TARGET (the width's name) and LUMEQ_SIMD_BYTES (its vector size).
//
// Arithmetic on these vectors is the IEEE operation of each lane, exactly as
// the same expression on scalars (no contraction, no reassociation: the
// project builds with -ffp-contract=off), so per-width code gives the bits of
// its scalar form at every width.
//
// Everything here lives in a namespace named after the width, and so must
// everything a per-width source defines: the three copies of a source are
// built with different instruction sets, and an inline function they shared
// by name could be kept from the widest copy and run on a processor without
// it. For the same reason a per-width source calls no inline function of
// other headers (the standard library's included); builtins and its own
// namespace only.
#pragma once

#if !defined(LUMEQ_SIMD_TARGET) || !defined(LUMEQ_SIMD_BYTES)
#error "simd/vectors.hpp is for sources listed with lumeq_simd_sources"
#endif

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace lumeq::simd::LUMEQ_SIMD_TARGET {

inline constexpr int kVectorBytes = LUMEQ_SIMD_BYTES;
// Floats in one vector, and the RGBA pixels they hold.
inline constexpr int kLanes = kVectorBytes / 4;
inline constexpr int kPixelsPerVector = kLanes / 4;

template <typename T, int N>
struct VectorOf {
    typedef T type __attribute__((vector_size(N * sizeof(T))));
};
// N lanes of T (the vector may span several registers: N doubles do).
template <typename T, int N = kLanes>
using Vector = typename VectorOf<T, N>::type;

using Floats = Vector<float>;
using Ints = Vector<int32_t>;  // also the masks of comparisons of Floats: -1 true, 0 false
using Doubles = Vector<double>;
using Float4 = Vector<float, 4>;  // one pixel

#define LUMEQ_SIMD_INLINE inline __attribute__((always_inline))

template <typename V>
LUMEQ_SIMD_INLINE V load(const void* from) {
    V v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

template <typename V>
LUMEQ_SIMD_INLINE void store(void* to, V v) {
    std::memcpy(to, &v, sizeof v);
}

// Every lane s.
template <typename V, typename S>
LUMEQ_SIMD_INLINE V splat(S s) {
    V v{};
    for (int i = 0; i < static_cast<int>(sizeof(V) / sizeof(S)); ++i) v[i] = s;
    return v;
}

// Lane i of the result is lane Map::at(i) of a (indices below the lane
// count) or of b (the lane count and up); Count lanes.
template <typename Map, int Count, typename V>
LUMEQ_SIMD_INLINE auto shuffle(V a, V b) {
    return [&]<int... I>(std::integer_sequence<int, I...>) { return __builtin_shufflevector(a, b, Map::at(I)...); }
    (std::make_integer_sequence<int, Count>{});
}

template <int Channel>
struct SameChannelOfPixel {
    static constexpr int at(int i) { return (i & ~3) + Channel; }
};

// Every lane of each pixel gets that pixel's channel Channel (0 R ... 3 A).
template <int Channel, typename V>
LUMEQ_SIMD_INLINE V broadcastChannel(V v) {
    return shuffle<SameChannelOfPixel<Channel>, static_cast<int>(sizeof(V) / sizeof(v[0]))>(v, v);
}

template <int Offset, int Count>
struct LaterLane {
    static constexpr int at(int i) { return i + Offset < Count ? i + Offset : i; }
};

// Lane i gets lane i + Offset (lanes near the end keep their own): brings a
// pixel's later channels to its first lane.
template <int Offset>
LUMEQ_SIMD_INLINE Floats laneFromLater(Floats v) {
    return shuffle<LaterLane<Offset, kLanes>, kLanes>(v, v);
}

// A mask of the lanes holding channel Channel of their pixel.
template <int Channel>
LUMEQ_SIMD_INLINE Ints channelLanes() {
    Ints m;
    for (int i = 0; i < kLanes; ++i) m[i] = (i & 3) == Channel ? -1 : 0;
    return m;
}

// Lanes of pixels laid out R, G, B, A, R, G, ... in four vectors (pixel j of
// the group at vector j / kPixelsPerVector), split into one vector a channel,
// pixel j in lane j. Two rounds of two-vector shuffles.
struct FirstRound {
    // Channels {Low, Low + 1} of the pixels of two vectors, channel by channel.
    template <int Low>
    struct Pick {
        static constexpr int at(int k) {
            const int pixels = 2 * kPixelsPerVector;
            const int channel = Low + k / pixels;
            const int j = k % pixels;
            return (j / kPixelsPerVector) * kLanes + (j % kPixelsPerVector) * 4 + channel;
        }
    };
};
template <int Half>
struct SecondRound {
    // From two first-round vectors: lanes of channel Half (0 the lower, 1 the upper).
    static constexpr int at(int k) {
        const int pixels = 2 * kPixelsPerVector;
        return k < pixels ? Half * pixels + k : kLanes + Half * pixels + (k - pixels);
    }
};

struct Channels {
    Floats r, g, b, a;
};

LUMEQ_SIMD_INLINE Channels splitChannels(const Floats (&v)[4]) {
    const Floats rg01 = shuffle<FirstRound::Pick<0>, kLanes>(v[0], v[1]);
    const Floats ba01 = shuffle<FirstRound::Pick<2>, kLanes>(v[0], v[1]);
    const Floats rg23 = shuffle<FirstRound::Pick<0>, kLanes>(v[2], v[3]);
    const Floats ba23 = shuffle<FirstRound::Pick<2>, kLanes>(v[2], v[3]);
    return {shuffle<SecondRound<0>, kLanes>(rg01, rg23), shuffle<SecondRound<1>, kLanes>(rg01, rg23),
            shuffle<SecondRound<0>, kLanes>(ba01, ba23), shuffle<SecondRound<1>, kLanes>(ba01, ba23)};
}

struct Concatenate {
    static constexpr int at(int i) { return i; }
};

// kPixelsPerVector pixels, each from its own address, in one vector.
template <int Pixels = kPixelsPerVector>
LUMEQ_SIMD_INLINE Floats loadPixels(const std::byte* const (&at)[Pixels]) {
    if constexpr (Pixels == 1) {
        return load<Floats>(at[0]);
    } else if constexpr (Pixels == 2) {
        return shuffle<Concatenate, 4 * Pixels>(load<Float4>(at[0]), load<Float4>(at[1]));
    } else {
        static_assert(Pixels == 4);
        const auto low = shuffle<Concatenate, 2 * Pixels>(load<Float4>(at[0]), load<Float4>(at[1]));
        const auto high = shuffle<Concatenate, 2 * Pixels>(load<Float4>(at[2]), load<Float4>(at[3]));
        return shuffle<Concatenate, 4 * Pixels>(low, high);
    }
}

template <int Pixel>
struct PixelOf {
    static constexpr int at(int i) { return Pixel * 4 + i; }
};

// Stores each pixel of v at its own address.
LUMEQ_SIMD_INLINE void storePixels(std::byte* const (&at)[kPixelsPerVector], Floats v) {
    [&]<int... J>(std::integer_sequence<int, J...>) { (store(at[J], shuffle<PixelOf<J>, 4>(v, v)), ...); }
    (std::make_integer_sequence<int, kPixelsPerVector>{});
}

// Lane i: i.
LUMEQ_SIMD_INLINE Ints laneIndices() {
    Ints v;
    for (int i = 0; i < kLanes; ++i) v[i] = i;
    return v;
}

// Lanes whose float is neither infinite nor NaN.
LUMEQ_SIMD_INLINE Ints finiteLanes(Floats v) {
    Ints bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7fffffff) < 0x7f800000;
}

// The low byte of each lane (masks become 0xFF or 0).
LUMEQ_SIMD_INLINE Vector<uint8_t> lowBytes(Ints v) { return __builtin_convertvector(v, Vector<uint8_t>); }

}  // namespace lumeq::simd::LUMEQ_SIMD_TARGET
