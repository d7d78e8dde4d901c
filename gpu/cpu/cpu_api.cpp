#include "gpu/cpu/cpu_api.hpp"

#include "gpu/cpu/native_kernels.hpp"
#include "gpu/cpu/physical_memory.hpp"
#include "gpu/cpu/worker_pool.hpp"
#include "machine/usable_cpus.hpp"

#include <algorithm>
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
    std::unique_ptr<std::byte[]> bytes;
    uint32_t size = 0;
    BufferDesc desc;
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
        return {std::min<uint64_t>(budget, UINT32_MAX), budget};
    }

    GpuResult createBuffer(const BufferDesc& desc, GpuRef<DeviceBuffer>& out) override {
        if (desc.byteWidth == 0) return kCpuInvalidCall;
        auto storage = std::make_shared<Storage>();
        // Left uninitialised: the engine clears or writes every byte it reads.
        storage->bytes.reset(new (std::nothrow) std::byte[desc.byteWidth]);
        if (!storage->bytes) return kCpuOutOfMemory;
        storage->size = desc.byteWidth;
        storage->desc = desc;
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
};

class CpuContext final : public GpuContext {
public:
    CpuContext() : pool_(WorkerPool::create(defaultHelperCount(machine::usableCpuCount()))) {}

    void updateSubresource(DeviceBuffer& buffer, const void* data) override {
        Storage& s = *static_cast<CpuBuffer&>(buffer).storage;
        if (!data) return fail();
        std::memcpy(s.bytes.get(), data, s.size);
    }

    void clearUnorderedAccessViewUint(UnorderedAccessView& view, const std::array<uint32_t, 4>& values) override {
        const CpuView& v = static_cast<CpuWriteView&>(view).view;
        const size_t words = size_t{v.elementCount} * v.stride / 4;
        auto* first = reinterpret_cast<uint32_t*>(v.storage->bytes.get());
        std::fill(first, first + words, values[0]);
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
        for (size_t i = 0; i < readViews_.size(); ++i)
            job.bindings.shaderResources[i] = {readViews_[i].storage ? readViews_[i].storage->bytes.get() : nullptr,
                                               readViews_[i].elementCount};
        for (size_t i = 0; i < writeViews_.size(); ++i)
            job.bindings.unorderedAccess[i] = {writeViews_[i].storage ? writeViews_[i].storage->bytes.get() : nullptr,
                                               writeViews_[i].elementCount};
        if (constants_)
            std::memcpy(job.bindings.constants.data(), constants_->bytes.get(),
                        std::min<size_t>(constants_->size, job.bindings.constants.size()));
        pool_->runEverywhere(
            [](void* context) {
                auto* j = static_cast<DispatchJob*>(context);
                j->kernel->run(j->bindings, j->groups);
            },
            &job);
    }

    void copyResource(DeviceBuffer& destination, DeviceBuffer& source) override {
        Storage& d = *static_cast<CpuBuffer&>(destination).storage;
        const Storage& s = *static_cast<CpuBuffer&>(source).storage;
        if (d.size != s.size) return fail();
        if (&d != &s) std::memcpy(d.bytes.get(), s.bytes.get(), d.size);
    }

    void end(CompletionQuery&) override {}
    void flush() override {}

    GpuResult getData(CompletionQuery&) override {
        const GpuResult r = failure_;
        failure_ = kGpuOk;
        return r;
    }

    GpuResult map(DeviceBuffer& buffer, const void** data) override {
        const Storage& s = *static_cast<CpuBuffer&>(buffer).storage;
        if (!data || s.desc.usage != BufferUsage::staging) return kCpuInvalidCall;
        *data = s.bytes.get();
        return kGpuOk;
    }
    void unmap(DeviceBuffer&) override {}

private:
    // Calls without a result remember their failure for the next getData.
    void fail() { failure_ = kCpuInvalidCall; }

    std::unique_ptr<WorkerPool> pool_;
    const NativeKernel* kernel_ = nullptr;
    StorageRef constants_;
    std::array<CpuView, 4> readViews_;
    std::array<CpuView, 2> writeViews_;
    GpuResult failure_ = kGpuOk;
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
