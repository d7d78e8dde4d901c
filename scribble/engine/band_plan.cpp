#include "scribble/engine/band_plan.hpp"

#include "scribble/kernels/stroke_candidates.hpp"

#include <algorithm>

namespace lumeq::scribble::engine {

uint32_t KernelBands::bandCount() const {
    return static_cast<uint32_t>((uint64_t{workCount} + bandSize - 1) / bandSize);
}

namespace {

uint32_t groupsFor(uint32_t items, uint32_t groupSide) { return (items + groupSide - 1) / groupSide; }

// The row kernels' groups are square, and a band of rows is a whole number of them tall.
static_assert(scribble::kFlowGroupWidth == scribble::kFinishGroupWidth);
constexpr uint32_t kRowGroupSide = scribble::kFlowGroupWidth;

}  // namespace

DispatchGroups KernelBands::groupsAt(uint32_t dispatchBase) const {
    const uint32_t items = std::min(workCount - dispatchBase, bandSize);
    if (kernel == Kernel::trace) return {groupsFor(items, scribble::kTraceGroupSize), 1, 1};
    return {groupsFor(width, kRowGroupSide), groupsFor(items, kRowGroupSide), 1};
}

namespace {

// A thin frame's rows are short and its strokes small, so bands of 256 rows
// or 2048 candidates would each wait on the device for little work: its row
// bands hold the pixels of 256 rows of a frame 256 wide, and its candidate
// bands as many more candidates as its strokes are smaller in area than at
// 1080 across, up to 16 times as many.
uint32_t watchdogRowsPerBand(const scribble::Settings& settings) {
    if (!scribble::isThinFrame(settings.frameW, settings.frameH) || settings.w == 0 || settings.w >= kRowsPerBand)
        return kRowsPerBand;
    const uint32_t rows = (kRowsPerBand * kRowsPerBand + settings.w - 1) / settings.w;
    return groupsFor(rows, kRowGroupSide) * kRowGroupSide;
}

// Without a watchdog a row band is bounded by its pixels: every band starts
// the workers and ends with a full wait, and "flow" makes its tables and the
// luminance of the rows its taps reach above and below once a band. So the
// bands of a frame up to kPixelsPerRowBand (a 3840 x 2160 frame) are the whole
// frame, and an abort waits for at most that many pixels, about as long as
// one band of "trace" on the same device.
uint32_t rowsPerBand(const scribble::Settings& settings, bool watchdog) {
    const uint32_t perBand = watchdogRowsPerBand(settings);
    if (watchdog || settings.w == 0) return perBand;
    const uint64_t rows = kPixelsPerRowBand / settings.w / kRowGroupSide * kRowGroupSide;
    return static_cast<uint32_t>(std::max<uint64_t>(perBand, rows));
}

uint32_t watchdogCandidatesPerBand(const scribble::Settings& settings) {
    if (!scribble::isThinFrame(settings.frameW, settings.frameH)) return kCandidatesPerBand;
    const float across = scribble::kSeedShortSide / std::min(settings.frameW, settings.frameH);
    return kCandidatesPerBand * std::clamp(static_cast<uint32_t>(std::min(across * across, 16.0f)), 1u, 16u);
}

// Without a watchdog a band is bounded by what it costs beside its strokes.
// On the CPU device each band of "trace" ends with a pass over every tile of
// the frame that adds the band's ink once, and every worker's last strokes
// leave the others waiting: measured at 720p, 1080p and 4K, bands of up to
// 2048 candidates took 15-25 % longer than joined ones, while bands from
// 8192 candidates up to the whole frame took the same within noise. So every
// frame joins four bands: an abort waits for at most 8192 candidates (four
// times that for the thinnest frames, whose strokes are tiny), and a band's
// bins hold the segments of at most four times a band.
uint32_t candidatesPerBand(const scribble::Settings& settings, bool watchdog) {
    const uint32_t perBand = watchdogCandidatesPerBand(settings);
    return watchdog ? perBand : perBand * kBandsJoined;
}

}  // namespace

KernelBands planKernelBands(Kernel kernel, const scribble::Settings& settings, bool watchdog) {
    if (kernel == Kernel::trace)
        return {kernel, settings.w, scribble::strokeCandidateCount(settings), candidatesPerBand(settings, watchdog)};
    return {kernel, settings.w, settings.h, rowsPerBand(settings, watchdog)};
}

KernelBands planKernelBands(Kernel kernel, uint32_t width, uint32_t height, float density, bool watchdog) {
    scribble::Settings settings{};
    settings.w = width;
    settings.h = height;
    settings.density = density;
    scribble::setRenderScale(settings, {});
    return planKernelBands(kernel, settings, watchdog);
}

}  // namespace lumeq::scribble::engine
