// "trace"'s walk on the CPU device with one stroke in each SIMD lane: the
// kernel text's loop over steps, lane by lane the same float operations
// (sampleField, fieldTangent or halfAngle with cos and sin, the bend, the
// taper, pow), so that every segment comes out with the arguments the kernel
// text's trace gives its segment() call, bit for bit. A lane whose stroke has
// walked both sides takes the next stroke at once.
//
// Plain records and a function table: the walk itself is compiled once per
// vector width (trace_lanes_simd.cpp); seeding and stamping stay with the
// kernel text compiled as C++ (scribble_kernels_cpu.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/simd_width.hpp"

namespace lumeq::scribble {

// A stroke its seed has kept: where and which way it starts, as the kernel
// text's trace computes them before its loop.
struct LaneStroke {
    uint32_t id;  // the stroke candidate's number
    float startX, startY;
    float directionX, directionY;  // "initial"
    float phase;
    float inkWeight;
    int32_t steps;  // of each side
};

// One segment() call: from a to b with this strength; the width is the
// frame's drawWidth.
struct LaneSegment {
    uint32_t stroke;  // LaneStroke::id
    float ax, ay, bx, by;
    float strength;
};

// What every stroke of a dispatch shares, from the settings and the quality
// divisor.
struct LaneWalkFrame {
    const std::byte* field;  // float4 pixels (the field at t0)
    uint32_t fieldCount;  // elements of the view, at most 2^29; reads past it give zeros
    uint32_t w, h;  // below 2^24 each
    float fw, fh;  // (float)w, (float)h
    bool fieldTangent;  // quality divisor above 1: fieldTangent, else halfAngle with cos and sin
    bool lightStyle;  // style > 0.5
    bool scaled;  // at a render scale other than 1
    float stepX, stepY;  // stepXY
    float bendAmplitude;  // 0.003 + 0.018 curve
    float fieldPull;  // 0.20 - 0.10 curve
    float fullFrameInk;
    // stampInk(len, drawWidth) is len * stampAcross + stampDisc.
    float stampAcross, stampDisc;
};

// Lanes of the widest vector, and the segments a stroke makes at most:
// trace walks at most 210 steps a side.
inline constexpr int kMostLanes = 16;
inline constexpr int kMostStrokeSegments = 2 * 210;

// The walk's two ends. nextStroke gives the next kept stroke, false when
// none is left. segments takes a stroke's segments in its order (side 0,
// then side 1, step by step), all of them when it ends: a stroke's stamps
// then follow one another on the same pixels, as the kernel text's do,
// rather than mingle with the other lanes' all over the frame. scratch holds
// kMostLanes * kMostStrokeSegments segments for that.
struct LaneWalkCalls {
    void* context;
    bool (*nextStroke)(void* context, LaneStroke& stroke);
    void (*segments)(void* context, const LaneSegment* segments, int count);
    LaneSegment* scratch;
};

// Walks every stroke nextStroke gives.
using LaneWalk = void (*)(const LaneWalkFrame& frame, const LaneWalkCalls& calls);

// The walk at a width; null for the scalar width (and builds without vector
// code), where the kernel text's trace runs as it is.
LaneWalk laneWalkFor(simd::SimdWidth width);

}  // namespace lumeq::scribble
