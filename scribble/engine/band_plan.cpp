#include "scribble/engine/band_plan.hpp"

#include "scribble/kernels/stroke_candidates.hpp"

#include <algorithm>

namespace lumeq::gpu {

uint32_t KernelBands::bandCount() const {
    return static_cast<uint32_t>((uint64_t{workCount} + bandSize - 1) / bandSize);
}

DispatchGroups KernelBands::groupsAt(uint32_t dispatchBase) const {
    const uint32_t items = std::min(workCount - dispatchBase, bandSize);
    if (kernel == Kernel::trace) return {(items + 63) / 64, 1, 1};
    return {(width + 15) / 16, (items + 15) / 16, 1};
}

KernelBands planKernelBands(Kernel kernel, const scribble::Settings& settings) {
    if (kernel == Kernel::trace)
        return {kernel, settings.w, scribble::strokeCandidateCount(settings), kCandidatesPerBand};
    return {kernel, settings.w, settings.h, kRowsPerBand};
}

KernelBands planKernelBands(Kernel kernel, uint32_t width, uint32_t height, float density) {
    scribble::Settings settings{};
    settings.w = width;
    settings.h = height;
    settings.density = density;
    scribble::setRenderScale(settings, {});
    return planKernelBands(kernel, settings);
}

}  // namespace lumeq::gpu
