// The Scribble kernels compiled as C++ for the CPU device: the kernel text
// inside a struct, so that its globals (buffers, the dispatch region) are
// members that each worker fills from the dispatch's bindings.
//
// "trace" stamps by tiles (scribble/kernels/tiled_stamps.hpp): its calls of
// segment() file each segment in the worker's bins, and a second phase of
// the dispatch rasterises the tiles. The text's own segment() stays compiled
// beside it, for a worker without bins and for the tests' seam
// (stamp_seams.hpp).
#include "scribble/kernels/scribble_kernels_cpu.hpp"

#include "gpu/cpu/hlsl_prelude.hpp"
#include "gpu/cpu/native_kernels.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/scribble_settings.hpp"
#include "scribble/kernels/stamp_seams.hpp"
#include "scribble/kernels/tiled_stamps.hpp"
#include "simd/simd_width.hpp"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace lumeq::scribble::detail {

namespace {
std::atomic<bool> textStamps{false};
}

void stampWithTheKernelText(bool yes) { textStamps.store(yes, std::memory_order_relaxed); }

}  // namespace lumeq::scribble::detail

namespace lumeq::gpu::cpu::hlsl {

namespace {

// The text's segment(...) calls and its definition both gain a last
// argument, `TileRoute()`: in the definition an unnamed parameter of type
// TileRoute(*)() (so the text's segment is called with a null pointer), in a
// call a TileRoute value, which picks the overload below the text.
struct TileRoute {};

struct ScribbleKernels {
#define segment(a, b, strength, width, s) segment(a, b, strength, width, s, TileRoute())
#include "scribble/kernels/scribble_kernels.hlsl"
#undef segment

    // This worker's bins in a tiled "trace"; null: the text's segment().
    scribble::stamps::SegmentBins* bins = nullptr;

    void segment(float2 a, float2 b, float strength, float width, Settings s, TileRoute) {
        if (!bins) return segment(a, b, strength, width, s, nullptr);
        scribble::stamps::StampRecord r;
        if (!scribble::stamps::makeStampRecord(a.x, a.y, b.x, b.y, strength, width, s.w, s.h,
                                               atRenderScale(s) ? 0.5f : 0.0f, kInkUnit, r))
            return;
        // Out of memory for the bins: the text's own adds, which sum with the tiles'.
        if (!bins->add(r)) segment(a, b, strength, width, s, nullptr);
    }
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

// "trace"'s tiles on one context.
class TraceTiles final : public DispatchState {
public:
    bool begin(const KernelBindings& bindings, unsigned workers) override {
        if (scribble::detail::textStamps.load(std::memory_order_relaxed)) return false;
        const ScribbleKernels k = bind(bindings);
        const ScribbleKernels::Settings s = k.settingsBuffer[0];
        if (!k.inkBuffer.data || uint64_t{s.w} * s.h > k.inkBuffer.count) return false;
        return tiles.begin(s.w, s.h, workers, simd::activeSimdWidth());
    }
    void secondPhase(const KernelBindings& bindings) override {
        const ScribbleKernels k = bind(bindings);
        tiles.stampTiles(k.inkBuffer.data, k.inkBuffer.count, ScribbleKernels::kInkUnit);
    }
    scribble::stamps::SegmentBins* claimBins() { return tiles.claimBins(); }

private:
    scribble::stamps::TiledStamps tiles;
};

std::unique_ptr<DispatchState> makeTraceTiles() {
    return std::unique_ptr<DispatchState>(new (std::nothrow) TraceTiles);
}

// Runs the threads of each claimed piece of a group of sizeX x sizeY x 1
// threads: rows of the group, or for one-row groups runs of threads.
template <void (ScribbleKernels::*entry)(uint3), uint sizeX, uint sizeY, uint slices>
void runGroups(const KernelBindings& bindings, GroupCounter& groups, DispatchState* state) {
    static_assert(sizeY % slices == 0 || (sizeY == 1 && sizeX % slices == 0));
    constexpr uint rows = sizeY > 1 ? sizeY / slices : 1;
    constexpr uint columns = sizeY > 1 ? sizeX : sizeX / slices;
    ScribbleKernels k = bind(bindings);
    if (state) k.bins = static_cast<TraceTiles*>(state)->claimBins();
    // Binning workers add no ink here (but for a segment their bins had no
    // memory for, atomically).
    std::unique_ptr<AddCombiner> combiner;
    if (!k.bins) combiner = std::make_unique<AddCombiner>();
    k.inkBuffer.combiner = combiner.get();
    uint32_t gx = 0, gy = 0, gz = 0, slice = 0;
    while (groups.claim(gx, gy, gz, slice)) {
        const uint x0 = gx * sizeX + (sizeY > 1 ? 0 : slice * columns);
        const uint y0 = gy * sizeY + (sizeY > 1 ? slice * rows : 0);
        for (uint ty = 0; ty < rows; ++ty)
            for (uint tx = 0; tx < columns; ++tx) (k.*entry)(uint3(x0 + tx, y0 + ty, gz));
    }
    if (combiner) combiner->flush();
}

using scribble::kFinishGroupWidth;
using scribble::kFlowGroupWidth;
using scribble::kTraceGroupSize;

constexpr NativeKernel kKernels[] = {
    {scribble::kFlowEntryPoint, 4, &runGroups<&ScribbleKernels::flow, kFlowGroupWidth, kFlowGroupWidth, 4>},
    {scribble::kTraceEntryPoint, 16, &runGroups<&ScribbleKernels::trace, kTraceGroupSize, 1, 16>, &makeTraceTiles},
    {scribble::kFinishEntryPoint, 1, &runGroups<&ScribbleKernels::finish, kFinishGroupWidth, kFinishGroupWidth, 1>},
};

}  // namespace

}  // namespace lumeq::gpu::cpu::hlsl

namespace lumeq::scribble {

void registerCpuKernels() {
    static const gpu::cpu::NativeKernelSet set{kScribbleKernelSource, gpu::cpu::hlsl::kKernels};
    gpu::cpu::registerNativeKernels(set);
}

}  // namespace lumeq::scribble
