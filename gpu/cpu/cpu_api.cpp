#include "gpu/cpu/cpu_api.hpp"

#include "gpu/cpu/buffer_bytes.hpp"
#include "gpu/cpu/native_kernels.hpp"
#include "gpu/cpu/physical_memory.hpp"
#include "gpu/cpu/worker_pool.hpp"
#include "machine/usable_cpus.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace lumeq::gpu::cpu {

namespace {

// A buffer's bytes, shared by the buffer, its views and the bindings that
// name them, so that releasing any of them while bound is safe.
struct Storage {
    uint32_t size = 0;
    BufferDesc desc;
    // The host's memory where it is read in place, else the buffer's own.
    const std::byte* hostBytes = nullptr;

    // Null only when the own bytes, given up while the host's were read,
    // cannot be made again.
    std::byte* data() {
        if (hostBytes) return const_cast<std::byte*>(hostBytes);  // only read: writes go through writable()
        if (!own_) own_ = allocateBufferBytes(size);
        return own_.get();
    }
    // Writing ends the reading in place: the host's memory is never written.
    std::byte* writable() {
        hostBytes = nullptr;
        return data();
    }
    bool allocate() { return data() != nullptr; }
    void readInPlace(const std::byte* host) {
        hostBytes = host;
        if (host) own_.reset();
    }

private:
    // Left uninitialised: the engine clears or writes every byte it reads.
    BufferBytes own_;
};
using StorageRef = std::shared_ptr<Storage>;

struct CpuBuffer final : DeviceBuffer {
    StorageRef storage;
};
struct CpuView {
    StorageRef storage;
    uint32_t elementCount = 0;
    uint32_t stride = 0;
};
struct CpuReadView final : ShaderResourceView {
    CpuView view;
};
struct CpuWriteView final : UnorderedAccessView {
    CpuView view;
};
struct CpuShader final : ComputeShader {
    const NativeKernel* kernel = nullptr;
};
struct CpuQuery final : CompletionQuery {};

// What compileKernel gives: a tag, the set's index among the registered
// ones and the kernel's index in the set.
constexpr uint32_t kBytecodeTag = 0x4B555043;  // "CPUK"

// The registered sets, in registration order; never shrinks, so an index
// handed out stays valid.
struct KernelRegistry {
    std::mutex lock;
    std::vector<const NativeKernelSet*> sets;
};
KernelRegistry& kernelRegistry() {
    static KernelRegistry registry;
    return registry;
}

GpuResult makeView(DeviceBuffer& buffer, uint32_t elementCount, CpuView& out) {
    const StorageRef& storage = static_cast<CpuBuffer&>(buffer).storage;
    const uint32_t stride = storage->desc.structureByteStride;
    if (stride == 0 || elementCount == 0 || uint64_t{elementCount} * stride > storage->size) return kCpuInvalidCall;
    out = CpuView{storage, elementCount, stride};
    return kGpuOk;
}

template <class View, class Base>
GpuResult makeViewObject(DeviceBuffer& buffer, uint32_t elementCount, GpuRef<Base>& out) {
    auto made = std::make_unique<View>();
    if (const GpuResult r = makeView(buffer, elementCount, made->view); r != kGpuOk) return r;
    out = std::move(made);
    return kGpuOk;
}

class CpuDevice final : public GpuDevice {
public:
    std::string description() const override { return "the CPU device"; }

    DeviceLimits limits() const override {
        const uint64_t budget = cpuMemoryBudget();
        return {std::min<uint64_t>(budget, UINT32_MAX), budget, false};
    }

    GpuResult createBuffer(const BufferDesc& desc, GpuRef<DeviceBuffer>& out) override {
        if (desc.byteWidth == 0) return kCpuInvalidCall;
        auto storage = std::make_shared<Storage>();
        storage->size = desc.byteWidth;
        storage->desc = desc;
        if (!storage->allocate()) return kCpuOutOfMemory;
        auto made = std::make_unique<CpuBuffer>();
        made->storage = std::move(storage);
        out = std::move(made);
        return kGpuOk;
    }

    GpuResult createShaderResourceView(DeviceBuffer& buffer, uint32_t elementCount,
                                       GpuRef<ShaderResourceView>& out) override {
        return makeViewObject<CpuReadView>(buffer, elementCount, out);
    }

    GpuResult createUnorderedAccessView(DeviceBuffer& buffer, uint32_t elementCount,
                                        GpuRef<UnorderedAccessView>& out) override {
        return makeViewObject<CpuWriteView>(buffer, elementCount, out);
    }

    GpuResult createComputeShader(const std::vector<std::byte>& bytecode, const char* entryName,
                                  GpuRef<ComputeShader>& out) override {
        uint32_t words[3] = {};
        if (bytecode.size() != sizeof words) return kCpuInvalidCall;
        std::memcpy(words, bytecode.data(), sizeof words);
        KernelRegistry& registry = kernelRegistry();
        std::unique_lock hold(registry.lock);
        if (words[0] != kBytecodeTag || words[1] >= registry.sets.size()) return kCpuInvalidCall;
        const auto kernels = registry.sets[words[1]]->kernels;
        hold.unlock();
        if (words[2] >= kernels.size()) return kCpuInvalidCall;
        const NativeKernel& kernel = kernels[words[2]];
        if (!entryName || std::strcmp(entryName, kernel.entryName) != 0) return kCpuUnknownKernel;
        auto made = std::make_unique<CpuShader>();
        made->kernel = &kernel;
        out = std::move(made);
        return kGpuOk;
    }

    GpuResult createQuery(GpuRef<CompletionQuery>& out) override {
        out = std::make_unique<CpuQuery>();
        return kGpuOk;
    }
};

struct DispatchJob {
    const NativeKernel* kernel;
    KernelBindings bindings;
    GroupCounter groups;
    DispatchState* state = nullptr;
    // Set by a worker whose part threw (out of memory for its scratch): the
    // groups it had claimed are not done, so the dispatch fails.
    std::atomic<bool> failed{false};

    // A throw must not leave a worker (it would end the host's process) nor
    // the caller's thread (the others would go on using this job).
    template <class Part>
    void guarded(Part part) noexcept {
        try {
            part();
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);
        }
    }
};

// Parts of a forEachPart, claimed by the workers in turn.
struct PartsJob {
    HostMemoryAccess::PartJob job;
    void* context;
    uint64_t count;
    uint64_t partSize;
    std::atomic<uint64_t> next{0};
};

// The buffers are host memory: the engine reads and writes them in place, and
// its copies run on the same workers as the kernels.
class CpuContext final : public GpuContext, private HostMemoryAccess {
public:
    CpuContext() : pool_(WorkerPool::create(defaultHelperCount(machine::usableCpuCount()))) {}

    HostMemoryAccess* hostMemoryAccess() override { return this; }

    void updateSubresource(DeviceBuffer& buffer, const void* data) override {
        Storage& s = *static_cast<CpuBuffer&>(buffer).storage;
        if (!data) return fail();
        std::byte* to = s.writable();
        if (!to) return fail(kCpuOutOfMemory);
        std::memcpy(to, data, s.size);
    }

    void clearUnorderedAccessViewUint(UnorderedAccessView& view, const std::array<uint32_t, 4>& values) override {
        const CpuView& v = static_cast<CpuWriteView&>(view).view;
        std::byte* const first = v.storage->writable();
        if (!first) return fail(kCpuOutOfMemory);
        struct Clear {
            uint32_t* first;
            uint64_t words;
            uint32_t value;
        } clear{reinterpret_cast<uint32_t*>(first), uint64_t{v.elementCount} * v.stride / 4, values[0]};
        forEachPart((clear.words + kClearWords - 1) / kClearWords,
                    [](void* context, uint64_t begin, uint64_t end) {
                        const auto& c = *static_cast<const Clear*>(context);
                        std::fill(c.first + begin * kClearWords, c.first + std::min(end * kClearWords, c.words),
                                  c.value);
                    },
                    &clear);
    }

    void csSetConstantBuffer(DeviceBuffer* buffer) override {
        constants_ = buffer ? static_cast<CpuBuffer*>(buffer)->storage : nullptr;
    }
    void csSetShader(ComputeShader* shader) override {
        kernel_ = shader ? static_cast<CpuShader*>(shader)->kernel : nullptr;
    }
    void csSetShaderResources(const std::array<ShaderResourceView*, 4>& views) override {
        for (size_t i = 0; i < views.size(); ++i)
            readViews_[i] = views[i] ? static_cast<CpuReadView*>(views[i])->view : CpuView{};
    }
    void csSetUnorderedAccessViews(const std::array<UnorderedAccessView*, 2>& views) override {
        for (size_t i = 0; i < views.size(); ++i)
            writeViews_[i] = views[i] ? static_cast<CpuWriteView*>(views[i])->view : CpuView{};
    }

    void dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override {
        if (!kernel_) return fail();
        if (groupsX == 0 || groupsY == 0 || groupsZ == 0) return;
        DispatchJob job{kernel_, {}, GroupCounter(groupsX, groupsY, groupsZ, kernel_->slicesPerGroup)};
        // A bound view whose memory cannot be had fails the dispatch before it runs.
        bool bound = true;
        auto bind = [&bound](const CpuView& v, bool written) {
            std::byte* data = !v.storage ? nullptr : written ? v.storage->writable() : v.storage->data();
            if (v.storage && !data) bound = false;
            return BoundView{data, v.elementCount};
        };
        for (size_t i = 0; i < readViews_.size(); ++i) job.bindings.shaderResources[i] = bind(readViews_[i], false);
        for (size_t i = 0; i < writeViews_.size(); ++i) job.bindings.unorderedAccess[i] = bind(writeViews_[i], true);
        const std::byte* constantBytes = constants_ ? constants_->data() : nullptr;
        if (!bound || (constants_ && !constantBytes)) return fail(kCpuOutOfMemory);
        if (constantBytes)
            std::memcpy(job.bindings.constants.data(), constantBytes,
                        std::min<size_t>(constants_->size, job.bindings.constants.size()));
        if (DispatchState* state = stateOf(*kernel_); state && state->begin(job.bindings, pool_->helperCount() + 1))
            job.state = state;
        pool_->runEverywhere(
            [](void* context) {
                auto* j = static_cast<DispatchJob*>(context);
                j->guarded([j] { j->kernel->run(j->bindings, j->groups, j->state); });
            },
            &job);
        // The second phase runs even after a failed first one: it also empties
        // what the first gathered, which must not reach a later dispatch.
        if (job.state)
            pool_->runEverywhere(
                [](void* context) {
                    auto* j = static_cast<DispatchJob*>(context);
                    j->guarded([j] { j->state->secondPhase(j->bindings); });
                },
                &job);
        if (job.failed.load(std::memory_order_relaxed)) fail(kCpuOutOfMemory);
    }

    void copyResource(DeviceBuffer& destination, DeviceBuffer& source) override {
        Storage& d = *static_cast<CpuBuffer&>(destination).storage;
        Storage& s = *static_cast<CpuBuffer&>(source).storage;
        if (d.size != s.size) return fail();
        if (&d == &s) return;
        std::byte* to = d.writable();
        const std::byte* from = s.data();
        if (!to || !from) return fail(kCpuOutOfMemory);
        std::memcpy(to, from, d.size);
    }

    void end(CompletionQuery&) override {}
    void flush() override {}

    GpuResult getData(CompletionQuery&) override {
        const GpuResult r = failure_;
        failure_ = kGpuOk;
        return r;
    }

    GpuResult map(DeviceBuffer& buffer, const void** data) override {
        Storage& s = *static_cast<CpuBuffer&>(buffer).storage;
        if (!data || s.desc.usage != BufferUsage::staging) return kCpuInvalidCall;
        *data = s.data();
        return *data ? kGpuOk : kCpuOutOfMemory;
    }
    void unmap(DeviceBuffer&) override {}

private:
    // A cleared part's words: 64 KiB.
    static constexpr uint64_t kClearWords = 16384;

    std::byte* bytes(DeviceBuffer& buffer) override { return static_cast<CpuBuffer&>(buffer).storage->writable(); }
    void readInPlace(DeviceBuffer& buffer, const std::byte* hostBytes) override {
        static_cast<CpuBuffer&>(buffer).storage->readInPlace(hostBytes);
    }

    void forEachPart(uint64_t count, PartJob job, void* context) override {
        if (count == 0) return;
        const uint64_t workers = uint64_t{pool_->helperCount()} + 1;
        if (workers == 1 || count == 1) return job(context, 0, count);
        // A few parts a worker, so that one held up by the machine is made up for.
        PartsJob parts{job, context, count, std::max<uint64_t>(1, (count + 4 * workers - 1) / (4 * workers))};
        pool_->runEverywhere(
            [](void* p) {
                auto& j = *static_cast<PartsJob*>(p);
                for (;;) {
                    const uint64_t begin = j.next.fetch_add(j.partSize, std::memory_order_relaxed);
                    if (begin >= j.count) return;
                    j.job(j.context, begin, std::min(begin + j.partSize, j.count));
                }
            },
            &parts);
    }

    // Calls without a result remember their failure for the next getData.
    void fail(GpuResult why = kCpuInvalidCall) { failure_ = why; }

    // The kernel's state on this context, made at its first dispatch; null
    // for a kernel of one phase.
    DispatchState* stateOf(const NativeKernel& k) {
        if (!k.makeState) return nullptr;
        for (const auto& [owner, state] : states_)
            if (owner == &k) return state.get();
        try {
            states_.emplace_back(&k, k.makeState());
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return states_.back().second.get();
    }

    std::unique_ptr<WorkerPool> pool_;
    const NativeKernel* kernel_ = nullptr;
    StorageRef constants_;
    std::array<CpuView, 4> readViews_;
    std::array<CpuView, 2> writeViews_;
    GpuResult failure_ = kGpuOk;
    std::vector<std::pair<const NativeKernel*, std::unique_ptr<DispatchState>>> states_;
};

class CpuApi final : public GpuApi {
public:
    const char* deviceStepName() const override { return "CPU device"; }

    std::string resultText(GpuResult result) const override {
        const char* meaning = result == kCpuOutOfMemory     ? " (out of host memory)"
                              : result == kCpuInvalidCall   ? " (invalid call)"
                              : result == kCpuUnknownKernel ? " (no such kernel)"
                                                            : "";
        return " CpuResult=" + std::to_string(result) + meaning;
    }

    GpuResult createDevice(GpuRef<GpuDevice>& device, GpuRef<GpuContext>& context) override {
        try {
            auto madeContext = std::make_unique<CpuContext>();
            device = std::make_unique<CpuDevice>();
            context = std::move(madeContext);
            return kGpuOk;
        } catch (const std::bad_alloc&) {
            return kCpuOutOfMemory;
        } catch (const std::system_error&) {  // a worker thread that could not start
            return kCpuOutOfMemory;
        }
    }

    GpuResult compileKernel(std::string_view source, const char* entryName, std::vector<std::byte>& bytecode,
                            std::string& diagnostics) override {
        KernelRegistry& registry = kernelRegistry();
        std::unique_lock hold(registry.lock);
        const auto found = std::find_if(registry.sets.begin(), registry.sets.end(),
                                        [source](const NativeKernelSet* s) { return s->source == source; });
        if (found == registry.sets.end()) {
            diagnostics = "The CPU device runs only the kernels built into this library, not other source text";
            return kCpuUnknownKernel;
        }
        const NativeKernelSet& set = **found;
        const auto setIndex = static_cast<uint32_t>(found - registry.sets.begin());
        hold.unlock();
        for (size_t i = 0; i < set.kernels.size(); ++i) {
            if (!entryName || std::strcmp(entryName, set.kernels[i].entryName) != 0) continue;
            const uint32_t words[3] = {kBytecodeTag, setIndex, static_cast<uint32_t>(i)};
            bytecode.resize(sizeof words);
            std::memcpy(bytecode.data(), words, sizeof words);
            return kGpuOk;
        }
        diagnostics =
            std::string("No entry point \"") + (entryName ? entryName : "") + "\" among the CPU device's kernels";
        return kCpuUnknownKernel;
    }
};

}  // namespace

void registerNativeKernels(const NativeKernelSet& set) {
    KernelRegistry& registry = kernelRegistry();
    std::lock_guard hold(registry.lock);
    for (const NativeKernelSet* known : registry.sets)
        if (known->source == set.source) return;
    registry.sets.push_back(&set);
}

unsigned defaultHelperCount(unsigned hardwareThreads) {
    // The caller works too; past 32 threads the bands are too short to share.
    return std::clamp(hardwareThreads, 1u, 32u) - 1;
}

uint64_t cpuMemoryBudget() {
    constexpr uint64_t kFloor = uint64_t{1} << 30;
    return std::max(physicalMemoryBytes() / 2, kFloor);
}

GpuApi& cpuApi() {
    static CpuApi api;
    return api;
}

}  // namespace lumeq::gpu::cpu
