// Small stand-ins for the Scribble kernels, with the same entry points and
// bindings, so the engine's mechanics can be checked exactly and apart from
// the drawing: "flow" copies the source into the field, "trace" adds the
// quality divisor to ink[k mod pixels] for every candidate k below the
// kernel's own count, "finish" writes source + amount * (ink, 0, 0, 0).
#pragma once

namespace lumeq::gpu::test {

inline constexpr char kTestKernels[] = R"hlsl(
struct Settings {
    uint w; uint h;
    float density; float length; float thickness; float curve; float amount; float style;
    float motion; float seed; float premult; float lr; float lg; float lb; float br; float bg; float bb;
};
StructuredBuffer<float4> inputImage : register(t0);
StructuredBuffer<Settings> settingsBuffer : register(t1);
StructuredBuffer<float4> extraImage : register(t2);
StructuredBuffer<float4> blurImage : register(t3);
RWStructuredBuffer<float4> outputImage : register(u0);
RWStructuredBuffer<uint> inkBuffer : register(u1);
cbuffer DispatchRegion : register(b0) {
    uint dispatchBase; uint qualityDivisor; uint inputBGRA; uint dispatchPadding;
};

[numthreads(16, 16, 1)]
void flow(uint3 id : SV_DispatchThreadID) {
    Settings s = settingsBuffer[0];
    uint x = id.x;
    uint y = id.y + dispatchBase;
    if (x >= s.w || y >= s.h) return;
    outputImage[y * s.w + x] = inputImage[y * s.w + x];
}

[numthreads(64, 1, 1)]
void trace(uint3 id : SV_DispatchThreadID) {
    Settings s = settingsBuffer[0];
    uint k = id.x + dispatchBase;
    float m = (float)min(s.w, s.h);
    uint count = (uint)(((s.density * 30000.0f + 1400.0f) * (float)s.w) * (float)s.h / (m * m));
    if (k >= count) return;
    InterlockedAdd(inkBuffer[k % (s.w * s.h)], qualityDivisor);
}

[numthreads(16, 16, 1)]
void finish(uint3 id : SV_DispatchThreadID) {
    Settings s = settingsBuffer[0];
    uint x = id.x;
    uint y = id.y + dispatchBase;
    if (x >= s.w || y >= s.h) return;
    uint i = y * s.w + x;
    outputImage[i] = inputImage[i] + s.amount * float4((float)inkBuffer[i], 0.0f, 0.0f, 0.0f);
}
)hlsl";

// The same with an undeclared name inside "trace".
inline constexpr char kBrokenTestKernels[] = R"hlsl(
StructuredBuffer<float4> inputImage : register(t0);
RWStructuredBuffer<float4> outputImage : register(u0);
[numthreads(16, 16, 1)] void flow(uint3 id : SV_DispatchThreadID) { outputImage[id.x] = inputImage[id.x]; }
[numthreads(64, 1, 1)] void trace(uint3 id : SV_DispatchThreadID) { outputImage[id.x] = undeclaredThing; }
[numthreads(16, 16, 1)] void finish(uint3 id : SV_DispatchThreadID) { outputImage[id.x] = inputImage[id.x]; }
)hlsl";

}  // namespace lumeq::gpu::test
