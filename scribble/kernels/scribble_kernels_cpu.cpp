// The Scribble kernels compiled as C++ for the CPU device: the kernel text
// inside a struct, so that its globals (buffers, the dispatch region) are
// members that each worker fills from the dispatch's bindings.
#include "scribble/kernels/scribble_kernels_cpu.hpp"

#include "gpu/cpu/hlsl_prelude.hpp"
#include "gpu/cpu/native_kernels.hpp"
#include "scribble/kernels/cpu_flow_seams.hpp"
#include "scribble/kernels/flow_by_tables.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/scribble_settings.hpp"

#include <atomic>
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

// Runs the threads of each claimed piece of a group of sizeX x sizeY x 1
// threads: rows of the group, or for one-row groups runs of threads.
template <void (ScribbleKernels::*entry)(uint3), uint sizeX, uint sizeY, uint slices>
void runGroups(const KernelBindings& bindings, GroupCounter& groups) {
    static_assert(sizeY % slices == 0 || (sizeY == 1 && sizeX % slices == 0));
    constexpr uint rows = sizeY > 1 ? sizeY / slices : 1;
    constexpr uint columns = sizeY > 1 ? sizeX : sizeX / slices;
    ScribbleKernels k = bind(bindings);
    auto combiner = std::make_unique<AddCombiner>();
    k.inkBuffer.combiner = combiner.get();
    uint32_t gx = 0, gy = 0, gz = 0, slice = 0;
    while (groups.claim(gx, gy, gz, slice)) {
        const uint x0 = gx * sizeX + (sizeY > 1 ? 0 : slice * columns);
        const uint y0 = gy * sizeY + (sizeY > 1 ? slice * rows : 0);
        for (uint ty = 0; ty < rows; ++ty)
            for (uint tx = 0; tx < columns; ++tx) (k.*entry)(uint3(x0 + tx, y0 + ty, gz));
    }
    combiner->flush();
}

using scribble::kFinishGroupWidth;
using scribble::kFlowGroupWidth;
using scribble::kFlowPiecesPerGroup;
using scribble::kTraceGroupSize;

std::atomic<scribble::detail::CpuFlowForm> cpuFlowForm{scribble::detail::CpuFlowForm::byTables};

// "flow" by tables, the same field as the kernel text's; the kernel text
// where the tables cannot be made.
void runFlow(const KernelBindings& bindings, GroupCounter& groups) {
    using scribble::detail::CpuFlowForm;
    const CpuFlowForm form = cpuFlowForm.load(std::memory_order_relaxed);
    if (form != CpuFlowForm::kernelText &&
        scribble::runFlowByTables(bindings, groups,
                                  form == CpuFlowForm::byTables ? scribble::FlowLuminance::rowsOnce
                                                                : scribble::FlowLuminance::sourceAtEveryTap))
        return;
    runGroups<&ScribbleKernels::flow, kFlowGroupWidth, kFlowGroupWidth, kFlowPiecesPerGroup>(bindings, groups);
}

constexpr NativeKernel kKernels[] = {
    {scribble::kFlowEntryPoint, kFlowPiecesPerGroup, &runFlow},
    {scribble::kTraceEntryPoint, 16, &runGroups<&ScribbleKernels::trace, kTraceGroupSize, 1, 16>},
    {scribble::kFinishEntryPoint, 1, &runGroups<&ScribbleKernels::finish, kFinishGroupWidth, kFinishGroupWidth, 1>},
};

}  // namespace

}  // namespace lumeq::gpu::cpu::hlsl

namespace lumeq::scribble {

void detail::useCpuFlowForm(CpuFlowForm form) { gpu::cpu::hlsl::cpuFlowForm.store(form, std::memory_order_relaxed); }

void registerCpuKernels() {
    static const gpu::cpu::NativeKernelSet set{kScribbleKernelSource, gpu::cpu::hlsl::kKernels};
    gpu::cpu::registerNativeKernels(set);
}

}  // namespace lumeq::scribble
