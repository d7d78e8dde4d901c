// What the common subset of HLSL and C++ needs under C++: the vector types,
// the intrinsics the kernels call, structured buffers and the macros that
// stand for HLSL-only syntax. Included before a kernel text that is then
// compiled inside a struct (its globals become the struct's members).
//
// Behaviour follows a GPU where C++ would otherwise differ or be undefined:
// float to integer conversions of vectors saturate and take NaN to 0, min and
// max return the operand that is a number, a structured buffer read outside
// its view gives zeros and a write outside it is dropped.
#pragma once

#include "gpu/cpu/float_math.hpp"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#define REGISTER(slot)
#define SEMANTIC(name)
#define CBUFFER(name, slot) struct
#define NUMTHREADS(x, y, z)
#define LOOP
#define UNROLL _Pragma("GCC unroll 16")
#define PRECISE
#define STATIC_CONST static constexpr
#define PREFETCH(buffer, index) (buffer).prefetch(index)

namespace lumeq::gpu::cpu::hlsl {

using uint = uint32_t;

// Scalar conversions with a GPU's answers where C++'s are undefined.
template <class To>
inline To convert(float v) {
    if constexpr (std::is_same_v<To, float>) {
        return v;
    } else {
        constexpr float kLow = std::is_same_v<To, int> ? -2147483648.0f : 0.0f;
        constexpr float kHighExclusive = std::is_same_v<To, int> ? 2147483648.0f : 4294967296.0f;
        if (!(v >= kLow)) return v != v ? To(0) : static_cast<To>(kLow);
        if (v >= kHighExclusive) return std::is_same_v<To, int> ? To(2147483647) : To(4294967295u);
        return static_cast<To>(v);
    }
}
template <class To, class From>
inline To convert(From v) requires std::is_integral_v<From> {
    return static_cast<To>(v);
}

template <class T>
struct vec2 {
    T x{}, y{};
    constexpr vec2() = default;
    constexpr vec2(T x_, T y_) : x(x_), y(y_) {}
    template <class U>
    explicit vec2(const vec2<U>& o) : x(convert<T>(o.x)), y(convert<T>(o.y)) {}
};
template <class T>
struct vec3 {
    T x{}, y{}, z{};
    constexpr vec3() = default;
    constexpr vec3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
};
template <class T>
struct vec4 {
    T x{}, y{}, z{}, w{};
    constexpr vec4() = default;
    constexpr vec4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr vec4(const vec3<T>& v, T w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
};

using float2 = vec2<float>;
using float3 = vec3<float>;
using float4 = vec4<float>;
using int2 = vec2<int>;
using uint2 = vec2<uint>;
using uint3 = vec3<uint>;
static_assert(sizeof(float4) == 16 && sizeof(float2) == 8);

// Component-wise application of f to one, two or three vectors of one shape.
template <class F, class T>
constexpr auto each(F f, const vec2<T>& a) {
    return vec2<decltype(f(a.x))>(f(a.x), f(a.y));
}
template <class F, class T>
constexpr auto each(F f, const vec3<T>& a) {
    return vec3<decltype(f(a.x))>(f(a.x), f(a.y), f(a.z));
}
template <class F, class T>
constexpr auto each(F f, const vec4<T>& a) {
    return vec4<decltype(f(a.x))>(f(a.x), f(a.y), f(a.z), f(a.w));
}
template <class F, class T>
constexpr vec2<T> each(F f, const vec2<T>& a, const vec2<T>& b) {
    return {f(a.x, b.x), f(a.y, b.y)};
}
template <class F, class T>
constexpr vec3<T> each(F f, const vec3<T>& a, const vec3<T>& b) {
    return {f(a.x, b.x), f(a.y, b.y), f(a.z, b.z)};
}
template <class F, class T>
constexpr vec4<T> each(F f, const vec4<T>& a, const vec4<T>& b) {
    return {f(a.x, b.x), f(a.y, b.y), f(a.z, b.z), f(a.w, b.w)};
}
template <class F, class T>
constexpr vec2<T> each(F f, const vec2<T>& a, const vec2<T>& b, const vec2<T>& c) {
    return {f(a.x, b.x, c.x), f(a.y, b.y, c.y)};
}

// (clang-format 14 takes a concept's requires expression apart.)
// clang-format off
template <class V>
concept Vector = requires(V v) { v.x; v.y; } && !std::is_arithmetic_v<V>;
// clang-format on

#define LUMEQ_HLSL_BINARY(op)                                                   \
    template <Vector V>                                                         \
    constexpr V operator op(const V& a, const V& b) {                           \
        return each([](auto p, auto q) { return decltype(p)(p op q); }, a, b);  \
    }                                                                           \
    template <Vector V, class S>                                                \
    constexpr V operator op(const V& a, S s) requires std::is_arithmetic_v<S> { \
        return each([s](auto p) { return decltype(p)(p op s); }, a);            \
    }                                                                           \
    template <Vector V, class S>                                                \
    constexpr V operator op(S s, const V& a) requires std::is_arithmetic_v<S> { \
        return each([s](auto p) { return decltype(p)(s op p); }, a);            \
    }                                                                           \
    template <Vector V, class T>                                                \
    constexpr V& operator op##=(V& a, const T& b) {                             \
        return a = a op b;                                                      \
    }
LUMEQ_HLSL_BINARY(+)
LUMEQ_HLSL_BINARY(-)
LUMEQ_HLSL_BINARY(*)
LUMEQ_HLSL_BINARY(/)
#undef LUMEQ_HLSL_BINARY

template <Vector V>
constexpr V operator-(const V& a) {
    return each([](auto p) { return decltype(p)(-p); }, a);
}

// min and max: the number where one operand is NaN, as GPUs do.
inline float min(float a, float b) { return (a < b || b != b) ? a : b; }
inline float max(float a, float b) { return (a > b || b != b) ? a : b; }
inline int min(int a, int b) { return b < a ? b : a; }
inline int max(int a, int b) { return b > a ? b : a; }
inline uint min(uint a, uint b) { return b < a ? b : a; }
inline uint max(uint a, uint b) { return b > a ? b : a; }
template <class T>
inline T clamp(T v, T lo, T hi) requires std::is_arithmetic_v<T> {
    // The bounds are numbers in every use: a NaN v gives lo, as min(max(v, lo), hi) does.
    const T low = v > lo ? v : lo;
    return low < hi ? low : hi;
}

template <Vector V>
V min(const V& a, const V& b) {
    return each([](auto p, auto q) { return min(p, q); }, a, b);
}
template <Vector V>
V max(const V& a, const V& b) {
    return each([](auto p, auto q) { return max(p, q); }, a, b);
}
template <Vector V>
V clamp(const V& v, const V& lo, const V& hi) {
    return min(max(v, lo), hi);
}

// Exact, without a call into the C library where the processor has no
// rounding instruction: a float of magnitude 2^23 or more (or not a number)
// is its own floor. Signed zeros as IEEE: floor(-0) = -0, ceil(-0.5) = -0.
inline float floor(float v) {
    if (!(v > -8388608.0f && v < 8388608.0f)) return v;
    const float t = static_cast<float>(static_cast<int>(v));
    return t > v ? t - 1.0f : t == v ? v : t;
}
inline float ceil(float v) {
    if (!(v > -8388608.0f && v < 8388608.0f)) return v;
    const float t = static_cast<float>(static_cast<int>(v));
    if (t < v) return t + 1.0f;
    if (t == v) return v;
    return t == 0.0f ? -0.0f : t;
}
inline float frac(float v) { return v - floor(v); }
inline float sqrt(float v) { return std::sqrt(v); }
inline float abs(float v) { return std::fabs(v); }
template <Vector V>
V floor(const V& v) {
    return each([](float p) { return floor(p); }, v);
}
template <Vector V>
V ceil(const V& v) {
    return each([](float p) { return ceil(p); }, v);
}
template <Vector V>
V frac(const V& v) {
    return each([](float p) { return frac(p); }, v);
}

inline float sin(float v) { return math::sin(v); }
inline float cos(float v) { return math::cos(v); }
inline float atan2(float y, float x) { return math::atan2(y, x); }
inline float exp(float v) { return math::exp(v); }
inline float pow(float x, float y) { return math::pow(x, y); }

inline float dot(const float2& a, const float2& b) { return a.x * b.x + a.y * b.y; }
inline float length(const float2& v) { return std::sqrt(dot(v, v)); }
inline float2 normalize(const float2& v) { return v * (1.0f / length(v)); }

// x + t (y - x), HLSL's definition.
inline float lerp(float a, float b, float t) { return a + t * (b - a); }
template <Vector V>
V lerp(const V& a, const V& b, float t) {
    return a + t * (b - a);
}

inline float smoothstep(float lo, float hi, float v) {
    const float t = clamp((v - lo) / (hi - lo), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

inline uint asuint(float v) { return std::bit_cast<uint>(v); }

// Relaxed, as a GPU's atomics: only the sum is guaranteed, not an order.
inline void atomicAdd(uint& destination, uint value) {
    std::atomic_ref<uint>(destination).fetch_add(value, std::memory_order_relaxed);
}
inline void InterlockedAdd(uint& destination, uint value) { atomicAdd(destination, value); }

// One worker's pending atomic adds, so that the many adds of a stroke to
// the same pixels become one each: a small direct-mapped table, a slot
// handed on to memory when another address needs it and all of them by
// flush. A slot handed on waits in a short queue while its cache line is
// fetched, since an atomic add on a line not in the cache stalls the worker
// for the whole miss. The sums in memory are those of the adds one by one
// (integer addition does not care about order or grouping), and flush runs
// before the worker's part of a dispatch returns. About 64 KiB a worker.
class AddCombiner {
public:
    void add(uint* address, uint value) {
        Slot& slot = slots_[(reinterpret_cast<uintptr_t>(address) >> 2) & (kSlots - 1)];
        if (slot.address == address) {
            slot.value += value;
            return;
        }
        if (slot.address) handOn(slot);
        slot.address = address;
        slot.value = value;
    }
    void flush() {
        for (Slot& slot : slots_) {
            if (slot.address) atomicAdd(*slot.address, slot.value);
            slot = Slot{};
        }
        for (Slot& slot : queue_) {
            if (slot.address) atomicAdd(*slot.address, slot.value);
            slot = Slot{};
        }
    }

private:
    static constexpr uint kSlots = 4096;
    static constexpr uint kQueue = 16;
    struct Slot {
        uint* address = nullptr;
        uint value = 0;
    };
    void handOn(const Slot& slot) {
        Slot& waiting = queue_[queueNext_];
        queueNext_ = (queueNext_ + 1) & (kQueue - 1);
        if (waiting.address) atomicAdd(*waiting.address, waiting.value);
        waiting = slot;
#if defined(__GNUC__)
        __builtin_prefetch(slot.address, 1);
#endif
    }
    Slot slots_[kSlots];
    Slot queue_[kQueue];
    uint queueNext_ = 0;
};

// An element of a uint buffer whose atomic adds go through a combiner.
struct CombinedElement {
    uint* address;
    AddCombiner* combiner;
    operator uint() const { return *address; }
};
inline void InterlockedAdd(CombinedElement element, uint value) {
    if (element.combiner)
        element.combiner->add(element.address, value);
    else
        atomicAdd(*element.address, value);
}

// A view of elementCount elements of T.
template <class T>
struct StructuredBuffer {
    const T* data = nullptr;
    uint count = 0;
    const T& operator[](uint i) const {
        static const T zero{};
        return i < count ? data[i] : zero;
    }
    // A prefetch never faults; the address stays in the view all the same.
    // As an asm statement on x86, since GCC drops __builtin_prefetch in the
    // inlined kernel code.
    void prefetch(uint i) const {
        if (!data) return;
        const T* at = data + (i < count ? i : 0u);
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
        asm volatile("prefetcht0 %0" : : "m"(*reinterpret_cast<const char*>(at)));
#elif defined(__GNUC__)
        __builtin_prefetch(at);
#else
        (void)at;
#endif
    }
};
template <class T>
struct RWStructuredBuffer {
    T* data = nullptr;
    uint count = 0;
    T& operator[](uint i) const {
        if (i < count) return data[i];
        thread_local T discarded;  // each thread its own, so dropped writes race with nothing
        discarded = T{};
        return discarded;
    }
};
// uint elements are read and added to atomically (through combiner when set).
template <>
struct RWStructuredBuffer<uint> {
    uint* data = nullptr;
    uint count = 0;
    AddCombiner* combiner = nullptr;
    CombinedElement operator[](uint i) const {
        if (i < count) return {data + i, combiner};
        thread_local uint discarded;
        return {&discarded, nullptr};
    }
};

}  // namespace lumeq::gpu::cpu::hlsl
