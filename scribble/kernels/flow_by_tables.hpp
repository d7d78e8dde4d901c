// "flow" on the CPU device, shaped for a processor: the kernel text's field,
// bit for bit, with each source pixel's luminance computed once instead of
// 37 times.
//
// The kernel text reads lum() at 36 taps around each pixel and at the pixel
// itself. A tap's column depends only on the pixel's x and the tap's dx, its
// row only on y and dy (the positions are float sums per axis, truncated and
// clamped), so one dispatch (a band of rows) makes, with the kernel text's
// own float operations, a table of the taps' columns for every x and of
// their rows for every row of the band. The luminance of each source row the
// band's taps reach is computed once, by whichever worker first needs it,
// into the band's scratch; the tensor sums and the output then follow the
// kernel text operation by operation, in vector lanes along a row where the
// processor has them (flow_pixels.hpp), each lane with the scalar bits.
//
// Scratch, one a dispatch, shared by its workers and freed at its end: the
// luminance of the rows the taps reach (the band's rows plus up to
// 3 * reach + 1 rows above and below, reach = 3 * max(0.3, min(frameW,
// frameH) / 1080) * render scale, never more than the image's rows) times
// the image's width, 4 bytes each; tables of 10 columns and a count a pixel
// column, and 10 rows (twice: offsets in the scratch and in the source) a
// band row.
#pragma once

#include "gpu/cpu/native_kernels.hpp"

namespace lumeq::scribble {

// The pieces the device claims each 16 x 16 group of "flow" in: rows of 4.
inline constexpr uint32_t kFlowPiecesPerGroup = 4;

// Where the taps' luminance comes from: the band's rows, each made once (a
// piece whose rows another worker is still making after a short wait reads
// the source instead), or, for tests of that path, always the source.
enum class FlowLuminance { rowsOnce, sourceAtEveryTap };

// Runs the dispatch's part of this worker, as the kernel text's "flow" would,
// and returns true. Returns false, having claimed nothing, where it cannot
// (no memory for the scratch, a band whose rows wrap the 32-bit thread
// index): the caller then runs the kernel text.
bool runFlowByTables(const gpu::cpu::KernelBindings& bindings, gpu::cpu::GroupCounter& groups,
                     FlowLuminance luminance = FlowLuminance::rowsOnce);

}  // namespace lumeq::scribble
