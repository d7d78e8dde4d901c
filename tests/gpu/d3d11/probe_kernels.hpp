// Stand-ins for "flow", "trace" and "finish", assembled by the test itself
// (dxbc_program.hpp), with the real kernels' groups, bindings and bands, so a
// whole frame runs through the Direct3D 11 backend where the platform cannot
// compile the real ones. What each computes is trivial and easy to predict:
//
//   StructuredBuffer<float4> t0;     // "flow", "finish": input; "trace": flow field
//   StructuredBuffer<Settings> t1;   // w, h, density, ...
//   RWStructuredBuffer<float4> u0;   // "flow": flow field; "finish": result
//   RWStructuredBuffer<uint> u1;     // ink
//   cbuffer b0 { uint dispatchBase; ... };
//
//   [numthreads(16, 16, 1)] void flow(uint3 id : SV_DispatchThreadID) {
//       uint y = id.y + dispatchBase;
//       if (id.x < w && y < h) { uint i = y * w + id.x; u0[i] = t0[i]; u1[i] += 1; }
//   }
//   [numthreads(64, 1, 1)] void trace(uint3 id : SV_DispatchThreadID) {
//       uint c = id.x + dispatchBase;
//       if (c < w * h) u1[c] += 2 + uint(t0[c].z);
//   }
//   [numthreads(16, 16, 1)] void finish(uint3 id : SV_DispatchThreadID) {
//       uint y = id.y + dispatchBase;
//       if (id.x < w && y < h) { uint i = y * w + id.x; u0[i] = float4(t0[i].xy, float(u1[i]), density); }
//   }
//
// So with an input whose blue is a small whole number, result pixel i is
// (input red, input green, 1 + (i < launched ? 2 + input blue : 0), density):
// every row seen once by "flow" and "finish", every launched candidate once
// by "trace", each kernel reading what the one before it wrote.
#pragma once

#include <cstddef>
#include <vector>

namespace lumeq::gpu::d3d11::test {

std::vector<std::byte> probeFlowKernel();
std::vector<std::byte> probeTraceKernel();
std::vector<std::byte> probeFinishKernel();

}  // namespace lumeq::gpu::d3d11::test
