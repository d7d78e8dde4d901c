// How one kernel's work is cut into bands: dispatches of at most 256 full
// rows ("flow", "finish") or 2048 stroke candidates ("trace"), each followed
// by a full wait, so no single batch runs long enough to trip a GPU watchdog
// and an abort takes effect within one band. A thin frame's bands hold about
// as much work, in more rows or candidates. On a device without a watchdog
// "trace"'s bands hold more candidates (see candidatesPerBand) and the row
// kernels' bands more rows (see rowsPerBand).
#pragma once

#include "scribble/kernels/scribble_kernel_source.hpp"

#include <cstdint>
#include <iterator>

#include "scribble/kernels/scribble_settings.hpp"

namespace lumeq::scribble::engine {

enum class Kernel : int { flow = 0, trace = 1, finish = 2 };
inline constexpr int kKernelCount = 3;
static_assert(std::size(scribble::kEntryPoints) == kKernelCount, "one entry point a kernel, in Kernel's order");

inline constexpr uint32_t kRowsPerBand = 256;
inline constexpr uint32_t kCandidatesPerBand = 2048;
// Without a watchdog a band of "trace" joins this many bands, and a band of
// "flow" or "finish" holds whole rows of up to this many pixels (at least
// the rows of a band with a watchdog).
inline constexpr uint32_t kBandsJoined = 4;
inline constexpr uint64_t kPixelsPerRowBand = uint64_t{1} << 23;

struct DispatchGroups {
    uint32_t x = 0, y = 0, z = 1;
};

struct KernelBands {
    Kernel kernel = Kernel::flow;
    uint32_t width = 0;
    uint32_t workCount = 0;  // rows, or stroke candidates
    uint32_t bandSize = 0;  // rows or candidates per band

    uint32_t bandCount() const;
    // The band starting at dispatchBase (0, bandSize, 2 * bandSize, ...).
    DispatchGroups groupsAt(uint32_t dispatchBase) const;
};

// For a full frame of width x height pixels.
KernelBands planKernelBands(Kernel kernel, uint32_t width, uint32_t height, float density, bool watchdog = true);
// For the frame the record describes, at its render scale, on a device with
// or without a watchdog (gpu::DeviceLimits::watchdog).
KernelBands planKernelBands(Kernel kernel, const scribble::Settings& settings, bool watchdog = true);

}  // namespace lumeq::scribble::engine
