// The Scribble kernel source text (HLSL, made from scribble_kernels.hlsl at
// build time), compiled by the GPU engine at run time.
// The same text must stay valid for D3DCompile ("cs_5_0", strict mode) and
// for glslang's HLSL front end (Vulkan 1.1, HLSL register mapping).
#pragma once

namespace lumeq::scribble {

// Zero-terminated HLSL with the entry points below.
extern const char kScribbleKernelSource[];

// Entry points, in the order frame execution runs them.
inline constexpr const char kFlowEntryPoint[] = "flow";
inline constexpr const char kTraceEntryPoint[] = "trace";
inline constexpr const char kFinishEntryPoint[] = "finish";
inline constexpr const char* kEntryPoints[] = {kFlowEntryPoint, kTraceEntryPoint, kFinishEntryPoint};

// Threads per group of each entry point, as declared by its [numthreads].
inline constexpr unsigned kFlowGroupWidth = 16;  // 16 x 16 pixels
inline constexpr unsigned kTraceGroupSize = 64;  // 64 strokes
inline constexpr unsigned kFinishGroupWidth = 16;  // 16 x 16 pixels

}  // namespace lumeq::scribble
