#include "pixelsort/core/key_batches.hpp"

#include "pixelsort/core/float_bounds.hpp"
#include "pixelsort/core/pixel_colour.hpp"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LUMEQ_KEYS_SSE2 1
#endif

namespace lumeq::pixelsort {

namespace {

uint8_t scalarStep(const Pixel& c) {
    const int step = hueStep({c.r, c.g, c.b});
    return step < 0 ? kNoHueStep : static_cast<uint8_t>(step);
}

#if LUMEQ_KEYS_SSE2

__m128 select(__m128 mask, __m128 whenSet, __m128 otherwise) {
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}

// std::floor, exactly: below 2^23 in magnitude truncate and step down where
// truncation rounded up; larger values (and infinities, NaN) stay as they are.
__m128 floorOf(__m128 t) {
    const __m128 magnitude = _mm_and_ps(t, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    const __m128 fractional = _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f));
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(t));
    const __m128 down = _mm_and_ps(_mm_cmpgt_ps(truncated, t), _mm_set1_ps(1.0f));
    return select(fractional, _mm_sub_ps(truncated, down), t);
}

// floor(double(v) + 0.5) for v in [0, 24], as int32, two lanes at a time.
__m128i roundedSteps(__m128 scaled) {
    const __m128d half = _mm_set1_pd(0.5);
    const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(scaled), half));
    const __m128i high = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(scaled, scaled)), half));
    return _mm_unpacklo_epi64(low, high);
}

struct FourColours {
    __m128 r, g, b, mx, mn, d;
};

// Channels of four colours side by side, with std::max(r, std::max(g, b)) and
// std::min likewise (NaN handling included) and their difference.
FourColours loadFour(const Pixel* c) {
    FourColours f;
    f.r = _mm_loadu_ps(&c[0].r);
    f.g = _mm_loadu_ps(&c[1].r);
    f.b = _mm_loadu_ps(&c[2].r);
    __m128 a = _mm_loadu_ps(&c[3].r);
    _MM_TRANSPOSE4_PS(f.r, f.g, f.b, a);
    f.mx = _mm_max_ps(_mm_max_ps(f.b, f.g), f.r);
    f.mn = _mm_min_ps(_mm_min_ps(f.b, f.g), f.r);
    f.d = _mm_sub_ps(f.mx, f.mn);
    return f;
}

void fourSaturations(const Pixel* c, float* keys) {
    static const float tinyAtMost = floatAtMost(kTinyValue);
    const FourColours f = loadFour(c);
    const __m128 coloured = _mm_cmpgt_ps(f.mx, _mm_set1_ps(tinyAtMost));
    _mm_storeu_ps(keys, _mm_and_ps(coloured, _mm_div_ps(f.d, f.mx)));
}

// The steps of hueStep on four colours. Comparisons against double constants
// use their exact float stand-ins; every arithmetic step is the scalar one.
void fourSteps(const Pixel* c, uint8_t* steps) {
    const FourColours four = loadFour(c);
    const __m128 r = four.r;
    const __m128 g = four.g;
    const __m128 b = four.b;
    const __m128 mx = four.mx;
    const __m128 d = four.d;

    static const float tinyAtLeast = floatAtLeast(kTinyValue);
    static const float tinyAtMost = floatAtMost(kTinyValue);
    static const float saturationAtLeast = floatAtLeast(kHueMinimumSaturation);
    const __m128 grey = _mm_or_ps(_mm_cmplt_ps(d, _mm_set1_ps(tinyAtLeast)),
                                  _mm_and_ps(_mm_cmpgt_ps(mx, _mm_set1_ps(tinyAtMost)),
                                             _mm_cmplt_ps(_mm_div_ps(d, mx), _mm_set1_ps(saturationAtLeast))));

    const __m128 redMax = _mm_cmpeq_ps(r, mx);
    const __m128 greenMax = _mm_andnot_ps(redMax, _mm_cmpeq_ps(g, mx));
    const __m128 numerator = select(redMax, _mm_sub_ps(g, b), select(greenMax, _mm_sub_ps(b, r), _mm_sub_ps(r, g)));
    // Adding 0 for the red branch can only turn -0 into +0, which gives the same t.
    const __m128 offset = select(redMax, _mm_setzero_ps(), select(greenMax, _mm_set1_ps(2.0f), _mm_set1_ps(4.0f)));
    const __m128 u = _mm_add_ps(_mm_div_ps(numerator, d), offset);
    const __m128 t = _mm_add_ps(_mm_div_ps(u, _mm_set1_ps(6.0f)), _mm_set1_ps(1.0f));
    const __m128 f = _mm_sub_ps(t, floorOf(t));
    // f - f is 0 exactly when f is finite.
    const __m128 finite = _mm_cmpeq_ps(_mm_sub_ps(f, f), _mm_setzero_ps());
    const __m128 scaled = _mm_mul_ps(select(finite, f, _mm_setzero_ps()), _mm_set1_ps(float{kHueSteps}));
    __m128i k = roundedSteps(scaled);
    k = _mm_andnot_si128(_mm_cmpeq_epi32(k, _mm_set1_epi32(kHueSteps)), k);  // 24 wraps to 0
    k = _mm_or_si128(_mm_andnot_si128(_mm_castps_si128(finite), _mm_set1_epi32(kNoHueStep)),
                     _mm_and_si128(_mm_castps_si128(finite), k));
    k = _mm_andnot_si128(_mm_castps_si128(grey), k);

    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), k);
    for (int i = 0; i < 4; ++i) steps[i] = static_cast<uint8_t>(lanes[i]);
}

#endif

}  // namespace

void saturationKeysOf(const Pixel* colours, int32_t n, float* keys) {
    int32_t i = 0;
#if LUMEQ_KEYS_SSE2
    for (; i + 4 <= n; i += 4) fourSaturations(colours + i, keys + i);
#endif
    for (; i < n; ++i) keys[i] = saturationKey({colours[i].r, colours[i].g, colours[i].b});
}

void hueStepsOf(const Pixel* colours, int32_t n, uint8_t* steps) {
    int32_t i = 0;
#if LUMEQ_KEYS_SSE2
    for (; i + 4 <= n; i += 4) fourSteps(colours + i, steps + i);
#endif
    for (; i < n; ++i) steps[i] = scalarStep(colours[i]);
}

}  // namespace lumeq::pixelsort
