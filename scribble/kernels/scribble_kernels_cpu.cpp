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
#include "scribble/kernels/cpu_finish_seams.hpp"
#include "scribble/kernels/cpu_flow_seams.hpp"
#include "scribble/kernels/finish_pixels.hpp"
#include "scribble/kernels/flow_by_tables.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/scribble_settings.hpp"
#include "scribble/kernels/stamp_seams.hpp"
#include "scribble/kernels/tiled_stamps.hpp"
#include "scribble/kernels/trace_lanes.hpp"
#include "scribble/kernels/trace_seams.hpp"
#include "scribble/kernels/walk_order.hpp"
#include "simd/simd_width.hpp"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace lumeq::scribble::detail {

namespace {
std::atomic<bool> textStamps{false};
std::atomic<bool> startOrder{true};
}  // namespace

void stampWithTheKernelText(bool yes) { textStamps.store(yes, std::memory_order_relaxed); }
void walkInStartOrder(bool yes) { startOrder.store(yes, std::memory_order_relaxed); }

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

    // What trace computes before its loop over steps, line for line in its
    // words, for the walk in lanes (trace_lanes.hpp): false where trace
    // returns early.
    float stepLengthOf(float scale) {
        float k = 1.0f;
        if (qualityDivisor >= 4u)
            k = 2.0f;
        else if (qualityDivisor == 2u)
            k = 1.4f;
        return max(0.75f, 2.5f * scale) * k;
    }

    float2 sigmaOf(uint id, Settings s) { return float2((float)id, s.seed * 173.0f + 19.0f); }
    float2 startOf(float2 sigma, Settings s) {
        float fw = (float)s.w;
        float fh = (float)s.h;
        return float2(hash(sigma) * fw, hash(sigma + 53.1f) * fh);
    }

    bool seedStroke(uint id, Settings s, scribble::LaneStroke& stroke) {
        if (id >= strokeCandidateCount(s)) return false;
        float scale = min(s.frameW, s.frameH) / 1080.0f;
        float2 sigma = sigmaOf(id, s);
        float2 start = startOf(sigma, s);
        float4 f = sampleField(start, s);
        float tone = s.style > 0.5f ? f.w : 1.0f - f.w;
        if (hash(sigma + 17.0f) > clamp(0.1f + 1.5f * tone + 0.25f * f.z, 0.0f, 1.0f)) return false;
        float alpha = hash(sigma + 35.7f) * kTwoPi;
        float theta0 = halfAngle(float2(f.x, f.y));
        float2 initial = normalize(lerp(float2(cos(alpha), sin(alpha)), float2(cos(theta0), sin(theta0)), 0.85f * f.z) +
                                   float2(0.00001f, 0.0f));
        float total = (80.0f + 720.0f * s.length) * scale * (0.55f + 0.9f * hash(sigma + 68.0f));
        float stepLength = stepLengthOf(scale);
        int steps = (int)clamp(total / (2.0f * stepLength), 8.0f, 210.0f);
        float phase = hash(sigma + 97.0f) * kTwoPi + s.motion;
        float inkWeight = 0.08f + 0.18f * hash(sigma + 13.0f);
        stroke = {id, start.x, start.y, initial.x, initial.y, phase, inkWeight, steps};
        return true;
    }

    // The walk's view of the frame; drawWidth is the width of every segment.
    scribble::LaneWalkFrame laneFrame(Settings s, float& drawWidth) {
        float scale = min(s.frameW, s.frameH) / 1080.0f;
        float stepLength = stepLengthOf(scale);
        float width = max(0.22f, (0.2f + 1.6f * s.thickness) * scale);
        float2 stepXY = stepLength * float2(s.scaleX, s.scaleY);
        drawWidth = width * min(s.scaleX, s.scaleY);
        float fullFrameInk = stampInk(stepLength, width) * (s.scaleX * s.scaleY);
        // stampInk(len, drawWidth) = len * across + disc.
        float inner = max(0.0f, 0.5f * drawWidth - 0.4f);
        float band = 0.5f * drawWidth + 0.7f - inner;
        float across = 2.0f * inner + band;
        float disc = kTwoPi * (0.5f * inner * inner + band * (0.5f * inner + 0.15f * band));
        return {reinterpret_cast<const std::byte*>(inputImage.data),
                inputImage.count,
                s.w,
                s.h,
                (float)s.w,
                (float)s.h,
                qualityDivisor > 1u,
                s.style > 0.5f,
                atRenderScale(s),
                stepXY.x,
                stepXY.y,
                0.003f + 0.018f * s.curve,
                0.20f - 0.10f * s.curve,
                fullFrameInk,
                across,
                disc};
    }

    // This worker's bins in a tiled "trace"; null: the text's segment().
    scribble::stamps::SegmentBins* bins = nullptr;

    void segment(float2 a, float2 b, float strength, float width, Settings s, TileRoute) {
        if (!bins) return segment(a, b, strength, width, s, nullptr);
        // Out of memory for the bins: the text's own adds, which sum with the tiles'.
        if (!bins->addSegment(a.x, a.y, b.x, b.y, strength, width, s.w, s.h, atRenderScale(s) ? 0.5f : 0.0f, kInkUnit))
            segment(a, b, strength, width, s, nullptr);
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
        order_.reset();
        // Once a dispatch, so that its workers all walk alike.
        inStartOrder_ = scribble::detail::startOrder.load(std::memory_order_relaxed);
        return tiles_.begin(s.w, s.h, workers, simd::activeSimdWidth());
    }
    void secondPhase(const KernelBindings& bindings) override {
        const ScribbleKernels k = bind(bindings);
        tiles_.stampTiles(k.inkBuffer.data, k.inkBuffer.count, ScribbleKernels::kInkUnit);
    }
    scribble::stamps::SegmentBins* claimBins() { return tiles_.claimBins(); }
    // Null: this dispatch walks its candidates in the groups' order.
    scribble::WalkOrder* walkOrder() { return inStartOrder_ ? &order_ : nullptr; }

private:
    scribble::stamps::TiledStamps tiles_;
    scribble::WalkOrder order_;
    bool inStartOrder_ = false;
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
using scribble::kFlowPiecesPerGroup;
using scribble::kTraceGroupSize;

// Pieces each group of "trace" is claimed in.
constexpr uint kTraceSlices = 16;
constexpr uint kTraceSliceThreads = kTraceGroupSize / kTraceSlices;

// The walk keeps positions in floats and indexes by 32-bit lanes: sides
// below 2^24 convert exactly, and a field of at most 2^29 pixels has its
// channels' indices in 32 bits.
bool lanesCanWalk(const ScribbleKernels::Settings& s, uint fieldCount) {
    constexpr uint kLargestSide = 1u << 24;
    constexpr uint kLargestField = 1u << 29;
    return s.w >= 1u && s.h >= 1u && s.w < kLargestSide && s.h < kLargestSide && fieldCount <= kLargestField;
}

// A worker's part of "trace" with strokes walked side by side: the candidates
// of each claimed piece (a run of the band's order by start, walk_order.hpp,
// or a group's slice) seeded in turn, the kept ones handed to lanes as lanes
// come free, and every stroke's segments stamped by the kernel text's
// segment() (or recorded) as the stroke ends.
struct LaneTrace {
    ScribbleKernels& k;
    ScribbleKernels::Settings s;
    GroupCounter& groups;
    const scribble::detail::SegmentRecorder* recorder;
    scribble::WalkOrder* order;  // null: the candidates in the groups' order
    float drawWidth = 0.0f;
    // The piece being seeded: thread numbers next to end, or with an order
    // positions in its run.
    uint next = 0, end = 0;
    const uint32_t* run = nullptr;

    static bool nextStroke(void* context, scribble::LaneStroke& stroke) {
        LaneTrace& t = *static_cast<LaneTrace*>(context);
        for (;;) {
            if (t.next == t.end) {
                if (t.order) {
                    if (!t.order->claim(t.run, t.end)) return false;
                    t.next = 0;
                } else {
                    uint32_t gx = 0, gy = 0, gz = 0, slice = 0;
                    if (!t.groups.claim(gx, gy, gz, slice)) return false;
                    t.next = gx * kTraceGroupSize + slice * kTraceSliceThreads;
                    t.end = t.next + kTraceSliceThreads;
                }
            }
            const uint thread = t.run ? t.run[t.next++] : t.next++;
            const uint id = thread + t.k.dispatchBase;
            if (t.k.seedStroke(id, t.s, stroke)) return true;
        }
    }
    static void segments(void* context, const scribble::LaneSegment* segments, int count) {
        LaneTrace& t = *static_cast<LaneTrace*>(context);
        for (int i = 0; i < count; ++i) {
            const scribble::LaneSegment& g = segments[i];
            if (t.recorder)
                t.recorder->record(t.recorder->context, g, t.drawWidth);
            else
                t.k.segment(float2(g.ax, g.ay), float2(g.bx, g.by), g.strength, t.drawWidth, t.s, TileRoute());
        }
    }
};

// Where the stroke of each thread of the dispatch starts, for the walk's
// order: threads past the candidates seed nothing.
struct StrokeStarts {
    ScribbleKernels& k;
    ScribbleKernels::Settings s;
    uint candidates;

    static bool of(const void* context, uint32_t thread, float& x, float& y) {
        const StrokeStarts& t = *static_cast<const StrokeStarts*>(context);
        const uint id = thread + t.k.dispatchBase;
        if (id >= t.candidates) return false;
        const float2 start = t.k.startOf(t.k.sigmaOf(id, t.s), t.s);
        x = start.x, y = start.y;
        return true;
    }
};

// The dispatch's candidates in the order of their starts, arranged by all
// its workers together; null where they are walked in the groups' order
// (no order, no memory for it, or groups in more than one row, which the
// walk would claim row by row).
scribble::WalkOrder* arrangedOrder(scribble::WalkOrder* order, ScribbleKernels& k, const ScribbleKernels::Settings& s,
                                   const GroupCounter& groups) {
    if (!order) return nullptr;
    const uint64_t threads = uint64_t{groups.groupCountX()} * kTraceGroupSize;
    if (groups.pieceCount() != uint64_t{groups.groupCountX()} * kTraceSlices || threads > UINT32_MAX) return nullptr;
    const StrokeStarts starts{k, s, k.strokeCandidateCount(s)};
    return order->arrange(static_cast<uint32_t>(threads), s.w, s.h, &StrokeStarts::of, &starts) ? order : nullptr;
}

bool runTraceInLanes(const KernelBindings& bindings, GroupCounter& groups, DispatchState* state,
                     const scribble::detail::SegmentRecorder* recorder, scribble::WalkOrder* order) {
    const scribble::LaneWalk walk = scribble::laneWalkFor(simd::activeSimdWidth());
    ScribbleKernels k = bind(bindings);
    const ScribbleKernels::Settings s = k.settingsBuffer[0];
    if (!walk || !lanesCanWalk(s, k.inputImage.count)) {
        runGroups<&ScribbleKernels::trace, kTraceGroupSize, 1, kTraceSlices>(bindings, groups, state);
        return false;
    }
    if (state) {
        k.bins = static_cast<TraceTiles*>(state)->claimBins();
        order = static_cast<TraceTiles*>(state)->walkOrder();
    }
    // As in runGroups: binning workers add ink only for what their bins had
    // no memory for.
    std::unique_ptr<AddCombiner> combiner;
    if (!k.bins) combiner = std::make_unique<AddCombiner>();
    k.inkBuffer.combiner = combiner.get();
    LaneTrace trace{k, s, groups, recorder, arrangedOrder(order, k, s, groups)};
    const scribble::LaneWalkFrame frame = k.laneFrame(s, trace.drawWidth);
    const auto scratch =
        std::make_unique<scribble::LaneSegment[]>(scribble::kMostLanes * scribble::kMostStrokeSegments);
    walk(frame, {&trace, &LaneTrace::nextStroke, &LaneTrace::segments, scratch.get()});
    if (combiner) combiner->flush();
    return true;
}

void runTrace(const KernelBindings& bindings, GroupCounter& groups, DispatchState* state) {
    runTraceInLanes(bindings, groups, state, nullptr, nullptr);
}

std::atomic<scribble::detail::CpuFlowForm> cpuFlowForm{scribble::detail::CpuFlowForm::byTables};

// "flow" by tables, the same field as the kernel text's; the kernel text
// where the tables cannot be made.
void runFlow(const KernelBindings& bindings, GroupCounter& groups, DispatchState* state) {
    using scribble::detail::CpuFlowForm;
    const CpuFlowForm form = cpuFlowForm.load(std::memory_order_relaxed);
    if (form != CpuFlowForm::kernelText &&
        scribble::runFlowByTables(bindings, groups,
                                  form == CpuFlowForm::byTables ? scribble::FlowLuminance::rowsOnce
                                                                : scribble::FlowLuminance::sourceAtEveryTap))
        return;
    runGroups<&ScribbleKernels::flow, kFlowGroupWidth, kFlowGroupWidth, kFlowPiecesPerGroup>(bindings, groups, state);
}

std::atomic<scribble::detail::CpuFinishForm> cpuFinishForm{scribble::detail::CpuFinishForm::inLanes};

// The thread rows of a dispatch of "finish" in lanes, claimed a strip at a time.
struct FinishStrips {
    std::atomic<uint> next{0};
};
constexpr uint kFinishRowsPerStrip = 4;

// "finish" with a vector's lanes of pixels at a time along each row, the
// kernel text for the pixels the lanes leave (a row's last ones) and for
// rows whose pixels are not all in the buffers (where the text reads zeros
// and drops writes). The workers claim strips of whole rows rather than the
// device's 16 x 16 groups: each row is then one long run through the
// source, the ink and the output, which the processor fetches ahead, where
// a group's rows are 16 short runs on 16 pages.
void runFinish(const KernelBindings& bindings, GroupCounter& groups, DispatchState* state) {
    constexpr uint kGroup = kFinishGroupWidth;
    const scribble::FinishPixelsAtWidth lanes =
        cpuFinishForm.load(std::memory_order_relaxed) == scribble::detail::CpuFinishForm::inLanes
            ? scribble::finishPixelsFor(simd::activeSimdWidth())
            : nullptr;
    FinishStrips* const strips =
        lanes
            ? groups.shared<FinishStrips>([] { return std::unique_ptr<FinishStrips>(new (std::nothrow) FinishStrips); })
            : nullptr;
    if (!strips) return runGroups<&ScribbleKernels::finish, kGroup, kGroup, 1>(bindings, groups, state);
    ScribbleKernels k = bind(bindings);
    const ScribbleKernels::Settings s = k.settingsBuffer[0];
    scribble::FinishPixelRun run{};
    run.amount = s.amount;
    run.overFrame = !(s.style < 1.5f);
    run.premultiplied = s.premult > 0.5f;
    run.inkUnit = ScribbleKernels::kInkUnit;
    run.paper[0] = s.br, run.paper[1] = s.bg, run.paper[2] = s.bb;
    run.line[0] = s.lr, run.line[1] = s.lg, run.line[2] = s.lb;
    // The dispatch's thread rows and the columns its groups reach in the image.
    const uint64_t rows = uint64_t{groups.groupCountY()} * kGroup;
    const uint columns = static_cast<uint>(std::min<uint64_t>(uint64_t{groups.groupCountX()} * kGroup, s.w));
    const uint64_t stripCount = (rows + kFinishRowsPerStrip - 1) / kFinishRowsPerStrip;
    for (uint strip; (strip = strips->next.fetch_add(1, std::memory_order_relaxed)) < stripCount;) {
        const uint64_t firstRow = uint64_t{strip} * kFinishRowsPerStrip;
        const uint64_t endRow = std::min<uint64_t>(firstRow + kFinishRowsPerStrip, rows);
        for (uint64_t row = firstRow; row < endRow; ++row) {
            const uint tidY = static_cast<uint>(row);
            const uint y = tidY + k.dispatchBase;
            if (y >= s.h) continue;
            const uint64_t end = uint64_t{y} * s.w + columns;
            uint x = 0;
            if (end <= k.inputImage.count && end <= k.outputImage.count && end <= k.inkBuffer.count) {
                const uint first = y * s.w;
                run.source = reinterpret_cast<const float*>(k.inputImage.data + first);
                run.ink = k.inkBuffer.data + first;
                run.output = reinterpret_cast<float*>(k.outputImage.data + first);
                run.count = columns;
                x = lanes(run);
            }
            for (; x < columns; ++x) k.finish(uint3(x, tidY, 0));
        }
    }
}

constexpr NativeKernel kKernels[] = {
    {scribble::kFlowEntryPoint, kFlowPiecesPerGroup, &runFlow},
    {scribble::kTraceEntryPoint, kTraceSlices, &runTrace, &makeTraceTiles},
    {scribble::kFinishEntryPoint, 1, &runFinish},
};

}  // namespace

}  // namespace lumeq::gpu::cpu::hlsl

namespace lumeq::scribble {

namespace detail {

void runTracePlain(const gpu::cpu::KernelBindings& bindings, gpu::cpu::GroupCounter& groups) {
    using namespace gpu::cpu::hlsl;
    runGroups<&ScribbleKernels::trace, kTraceGroupSize, 1, kTraceSlices>(bindings, groups, nullptr);
}

bool runTrace(const gpu::cpu::KernelBindings& bindings, gpu::cpu::GroupCounter& groups, const SegmentRecorder* recorder,
              WalkOrder* order) {
    return gpu::cpu::hlsl::runTraceInLanes(bindings, groups, nullptr, recorder, order);
}

}  // namespace detail

void detail::useCpuFinishForm(CpuFinishForm form) {
    gpu::cpu::hlsl::cpuFinishForm.store(form, std::memory_order_relaxed);
}

void detail::useCpuFlowForm(CpuFlowForm form) { gpu::cpu::hlsl::cpuFlowForm.store(form, std::memory_order_relaxed); }

void registerCpuKernels() {
    static const gpu::cpu::NativeKernelSet set{kScribbleKernelSource, gpu::cpu::hlsl::kKernels};
    gpu::cpu::registerNativeKernels(set);
}

}  // namespace lumeq::scribble
