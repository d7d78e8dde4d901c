// The Scribble kernels compiled as C++ for the CPU device: the kernel text
// inside a struct, so that its globals (buffers, the dispatch region) are
// members that each worker fills from the dispatch's bindings.
#include "gpu/cpu/hlsl_prelude.hpp"
#include "gpu/cpu/native_kernels.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/scribble_settings.hpp"

#include <cstring>
#include <memory>

namespace lumeq::gpu::cpu::hlsl {

namespace {

struct ScribbleKernels {
#include "scribble/kernels/scribble_kernels.hlsl"
};

static_assert(sizeof(ScribbleKernels::Settings) == sizeof(scribble::Settings));

template <class T>
StructuredBuffer<T> readView(const BoundView& v) {
    return {reinterpret_cast<const T*>(v.data), v.elementCount};
}
template <class T>
RWStructuredBuffer<T> writeView(const BoundView& v) {
    return {reinterpret_cast<T*>(v.data), v.elementCount};
}

ScribbleKernels bind(const KernelBindings& b) {
    ScribbleKernels k;
    k.inputImage = readView<float4>(b.shaderResources[0]);
    k.settingsBuffer = readView<ScribbleKernels::Settings>(b.shaderResources[1]);
    k.extraImage = readView<float4>(b.shaderResources[2]);
    k.blurImage = readView<float4>(b.shaderResources[3]);
    k.outputImage = writeView<float4>(b.unorderedAccess[0]);
    k.inkBuffer = writeView<uint>(b.unorderedAccess[1]);
    scribble::DispatchRegion region;
    std::memcpy(&region, b.constants.data(), sizeof region);
    k.dispatchBase = region.dispatchBase;
    k.qualityDivisor = region.qualityDivisor;
    k.inputBGRA = region.inputBGRA;
    k.dispatchPadding = region.dispatchPadding;
    return k;
}

// Runs every thread of each claimed group of sizeX x sizeY x 1 threads.
template <void (ScribbleKernels::*entry)(uint3), uint sizeX, uint sizeY>
void runGroups(const KernelBindings& bindings, GroupCounter& groups) {
    ScribbleKernels k = bind(bindings);
    auto combiner = std::make_unique<AddCombiner>();
    k.inkBuffer.combiner = combiner.get();
    uint32_t gx = 0, gy = 0, gz = 0;
    while (groups.claim(gx, gy, gz))
        for (uint ty = 0; ty < sizeY; ++ty)
            for (uint tx = 0; tx < sizeX; ++tx) (k.*entry)(uint3(gx * sizeX + tx, gy * sizeY + ty, gz));
    combiner->flush();
}

constexpr NativeKernel kKernels[] = {
    {scribble::kFlowEntryPoint, &runGroups<&ScribbleKernels::flow, scribble::kFlowGroupWidth, scribble::kFlowGroupWidth>},
    {scribble::kTraceEntryPoint, &runGroups<&ScribbleKernels::trace, scribble::kTraceGroupSize, 1>},
    {scribble::kFinishEntryPoint,
     &runGroups<&ScribbleKernels::finish, scribble::kFinishGroupWidth, scribble::kFinishGroupWidth>},
};

}  // namespace

}  // namespace lumeq::gpu::cpu::hlsl

namespace lumeq::gpu::cpu {

const NativeKernelSet& builtInKernels() {
    static const NativeKernelSet set{scribble::kScribbleKernelSource, hlsl::kKernels};
    return set;
}

}  // namespace lumeq::gpu::cpu
