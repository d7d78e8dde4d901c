// The CPU device's kernels: C++ functions compiled from the same kernel text
// the GPU backends compile as HLSL, handed to the device by the code that owns
// them. compileKernel finds a set by its text and an entry point in it by
// name; a dispatch calls its run on every worker, and each worker claims
// thread groups from the shared counter until none is left. A kernel may add
// a second phase to its dispatches (DispatchState).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

namespace lumeq::gpu::cpu {

// One bound view: its first byte and its element count (0 when unbound).
struct BoundView {
    std::byte* data = nullptr;
    uint32_t elementCount = 0;
};

struct KernelBindings {
    std::array<BoundView, 4> shaderResources;  // t0..t3
    std::array<BoundView, 2> unorderedAccess;  // u0, u1
    std::array<std::byte, 16> constants{};  // b0, zeros when unbound
};

// Work of a dispatch, handed out one piece at a time in x-major order of the
// groups: each group in `slices` pieces of its threads (the kernels share
// nothing within a group, so its threads may run apart), small enough that
// strokes of very different cost still spread evenly over the workers.
class GroupCounter {
public:
    GroupCounter(uint32_t x, uint32_t y, uint32_t z, uint32_t slicesPerGroup = 1)
        : groupsX_(x), groupsY_(y), slices_(slicesPerGroup), total_(uint64_t{x} * y * z * slicesPerGroup) {}
    // The next unclaimed piece; false when all are taken.
    bool claim(uint32_t& gx, uint32_t& gy, uint32_t& gz, uint32_t& slice) {
        const uint64_t piece = next_.fetch_add(1, std::memory_order_relaxed);
        if (piece >= total_) return false;
        slice = static_cast<uint32_t>(piece % slices_);
        const uint64_t g = piece / slices_;
        gx = static_cast<uint32_t>(g % groupsX_);
        gy = static_cast<uint32_t>(g / groupsX_ % groupsY_);
        gz = static_cast<uint32_t>(g / groupsX_ / groupsY_);
        return true;
    }

    uint32_t groupCountX() const { return groupsX_; }
    uint32_t groupCountY() const { return groupsY_; }
    // Pieces of the whole dispatch.
    uint64_t pieceCount() const { return total_; }

    // Scratch that the dispatch's workers share: made by make() in the first
    // worker that asks, while any others that ask wait, and freed with the
    // counter at the dispatch's end. make returns a std::unique_ptr<T>, null
    // when it cannot make one (and then every worker gets null). One T for
    // all the dispatch's calls.
    template <class T, class Make>
    T* shared(Make make) {
        std::call_once(sharedMade_, [&] {
            std::unique_ptr<T> made = make();
            sharedScratch_ = std::shared_ptr<void>(std::move(made));
        });
        return static_cast<T*>(sharedScratch_.get());
    }

private:
    const uint32_t groupsX_, groupsY_, slices_;
    const uint64_t total_;
    std::atomic<uint64_t> next_{0};
    std::once_flag sharedMade_;
    std::shared_ptr<void> sharedScratch_;
};

// What a kernel with a second phase keeps on a context from one dispatch to
// the next. A dispatch calls begin on the dispatching thread; if it says
// yes, every worker's run gets the state, and once every run has returned,
// secondPhase runs on every worker: what the first phase gathered on each
// worker is shared out in the second, and scratch outlives a dispatch. None
// of the three may throw.
class DispatchState {
public:
    virtual ~DispatchState() = default;
    // workers: how many runs (and second phases) follow. False: this dispatch
    // runs in one phase, with a null state.
    virtual bool begin(const KernelBindings& bindings, unsigned workers) = 0;
    virtual void secondPhase(const KernelBindings& bindings) = 0;
};

struct NativeKernel {
    const char* entryName;
    uint32_t slicesPerGroup;  // pieces each group is claimed in
    // state: null unless makeState is set and its begin said yes.
    void (*run)(const KernelBindings& bindings, GroupCounter& groups, DispatchState* state);
    // Null for a kernel of one phase; else makes its state, once per context
    // (null when out of memory: the kernel then runs in one phase).
    std::unique_ptr<DispatchState> (*makeState)() = nullptr;
};

struct NativeKernelSet {
    std::string_view source;  // the text the kernels were compiled from
    std::span<const NativeKernel> kernels;
};

// Makes a set known to the CPU device; the set must live as long as the
// device may run it. Handing over the same text again changes nothing.
// Thread-safe.
void registerNativeKernels(const NativeKernelSet& set);

}  // namespace lumeq::gpu::cpu
