// For tests and benchmarks only: the CPU device's two forms of "trace", so
// that the strokes walked in lanes can be checked against the kernel text's
// trace compiled as C++, segment by segment and ink for ink. The device runs
// runTrace (the lanes at the active SIMD width, the plain form where the
// width is scalar or a frame is out of the lanes' reach).
#pragma once

#include "gpu/cpu/native_kernels.hpp"
#include "scribble/kernels/trace_lanes.hpp"
#include "scribble/kernels/walk_order.hpp"

namespace lumeq::scribble::detail {

// The kernel text's trace, thread by thread, as the other kernels run.
void runTracePlain(const gpu::cpu::KernelBindings& bindings, gpu::cpu::GroupCounter& groups);

// What the CPU device runs for "trace". With a recorder, each segment goes to
// it with its width (in the order the walk makes them) instead of being
// stamped.
struct SegmentRecorder {
    void* context;
    void (*record)(void* context, const LaneSegment& segment, float width);
};
// With an order (fresh or reset, shared by every thread that runs this
// dispatch), the candidates are walked in the order of their starts, as the
// device walks them. True when it walked in lanes; false when it ran the
// plain form, which records nothing.
bool runTrace(const gpu::cpu::KernelBindings& bindings, gpu::cpu::GroupCounter& groups,
              const SegmentRecorder* recorder = nullptr, WalkOrder* order = nullptr);

// True (the default): the device walks each band's candidates in the order
// of their starts; false: in the order of their numbers. Process-wide; meant
// to be set while no kernel runs.
void walkInStartOrder(bool yes);

}  // namespace lumeq::scribble::detail
