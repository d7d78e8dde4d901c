// The number of stroke candidates that "trace" seeds for a frame. The kernel
// computes the same formula on the device; the engine uses this one to size
// the "trace" launch, so both must round alike.
#pragma once

#include <algorithm>
#include <cstdint>

#include "scribble/kernels/scribble_settings.hpp"

namespace lumeq::scribble {

// A thin frame, one longer than this many times its shorter side while that
// side is below kSeedShortSide, seeds no more than such a frame would or than
// its area at that shorter side would: past it the strokes sit at their
// floors, and candidates following the aspect ratio alone would not follow
// the pixels (16384 x 1 would seed 342 million for 16384 pixels).
inline constexpr float kMostSeededAspect = 8.0f;
inline constexpr float kSeedShortSide = 1080.0f;

inline bool isThinFrame(float fw, float fh) {
    const float fm = std::min(fw, fh);
    return std::max(fw, fh) > kMostSeededAspect * fm && fm < kSeedShortSide;
}

// trunc(((density * 30000 + 1400) * w) * h / (m * m)) with m = min(w, h),
// every operand a 32-bit float and every operation rounded on its own, in
// exactly this order: multiply, add, multiply, multiply, multiply, divide.
// Depends only on the aspect ratio and the density. For a thin frame, the
// larger of (density * 30000 + 1400) * 8 and the same area over 1080 * 1080.
// w and h are the full frame's (Settings' frameW and frameH), so a proxy seeds
// the full frame's strokes. An empty frame or a result that is not a positive
// number gives 0; one beyond 32 bits saturates.
inline uint32_t frameStrokeCandidateCount(float fw, float fh, float density) {
    if (!(fw > 0.0f && fh > 0.0f)) {
        return 0;
    }
    const float fm = std::min(fw, fh);
    const float scaled = density * 30000.0f;
    const float perSquare = scaled + 1400.0f;
    const float alongW = perSquare * fw;
    const float area = alongW * fh;
    const float square = fm * fm;
    float n = area / square;
    if (isThinFrame(fw, fh)) {
        n = std::max(kMostSeededAspect * perSquare, area / (kSeedShortSide * kSeedShortSide));
    }
    if (!(n > 0.0f)) {
        return 0;
    }
    if (n >= 4294967296.0f) {
        return UINT32_MAX;
    }
    return static_cast<uint32_t>(n);
}

// The same for a full frame of w x h pixels (render scale 1).
inline uint32_t strokeCandidateCount(uint32_t w, uint32_t h, float density) {
    return frameStrokeCandidateCount(static_cast<float>(w), static_cast<float>(h), density);
}

inline uint32_t strokeCandidateCount(const Settings& s) {
    return frameStrokeCandidateCount(s.frameW, s.frameH, s.density);
}

}  // namespace lumeq::scribble
