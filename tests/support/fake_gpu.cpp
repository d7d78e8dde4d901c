/*
 * Answers GPU device calls from ordinary memory, so tests can check call order, failures and pixel
 * flow without a GPU. The device and context share one FakeGpuApi: its settings choose limits and
 * failures, and its log takes calls as text in the order they arrive. Pixels enter a buffer by
 * update or through host memory, a dispatch of the "finish" shader copies the bound input to the
 * bound result, and copyResource and map bring them back. Work is done at once; only the query
 * pretends to take time.
 */
#include "tests/support/fake_gpu.hpp"

#include "gpu/result_text.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

namespace lumeq::gpu::test {

// Matches the start of an entry, so "createBuffer" counts buffers of any size while "createBuffer
// 64" also counts one of 640.
int FakeLog::count(const std::string& prefix) const {
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

namespace {

// The descriptor is kept even when the bytes are not, so very large buffers can be created and
// inspected without using that memory. Code that touches bytes must allow for an empty vector.
class FakeBuffer final : public DeviceBuffer {
public:
    FakeBuffer(const BufferDesc& d, bool store) : desc(d) {
        if (store) bytes.assign(d.byteWidth, kFakeUnwrittenByte);
    }
    BufferDesc desc;
    std::vector<std::byte> bytes;  // empty when too large to keep
    const std::byte* hostBytes = nullptr;  // read in place of bytes (hostMemory)
};

// Views refer to their buffer without owning it, so the buffer must outlive them.
class FakeSrv final : public ShaderResourceView {
public:
    explicit FakeSrv(FakeBuffer& b) : buffer(b) {}
    FakeBuffer& buffer;
};
class FakeUav final : public UnorderedAccessView {
public:
    explicit FakeUav(FakeBuffer& b) : buffer(b) {}
    FakeBuffer& buffer;
};
class FakeShader final : public ComputeShader {
public:
    explicit FakeShader(std::string n) : name(std::move(n)) {}
    std::string name;
};
class FakeQuery final : public CompletionQuery {};

class FakeDevice final : public GpuDevice {
public:
    explicit FakeDevice(FakeGpuApi& a) : api_(a) {}

    DeviceLimits limits() const override { return api_.settings.limits; }

    GpuResult createBuffer(const BufferDesc& desc, GpuRef<DeviceBuffer>& out) override {
        // Logged before any failure is chosen, so a refused call still shows in the log.
        api_.log.calls.push_back("createBuffer " + std::to_string(desc.byteWidth));
        if (api_.settings.failStep == "createBuffer") return api_.settings.failCode;
        if (desc.byteWidth > api_.settings.createdBytesLimit) return -2147024882;  // E_OUTOFMEMORY
        // Between the two limits, creation succeeds but nothing is stored. Stored bytes start as
        // kFakeUnwrittenByte, which lets a test tell untouched memory from written.
        out = std::make_unique<FakeBuffer>(desc, desc.byteWidth <= api_.settings.storedBytesLimit);
        return kGpuOk;
    }
    GpuResult createShaderResourceView(DeviceBuffer& buffer, uint32_t, GpuRef<ShaderResourceView>& out) override {
        api_.log.calls.push_back("createSRV");
        out = std::make_unique<FakeSrv>(static_cast<FakeBuffer&>(buffer));
        return kGpuOk;
    }
    GpuResult createUnorderedAccessView(DeviceBuffer& buffer, uint32_t, GpuRef<UnorderedAccessView>& out) override {
        api_.log.calls.push_back("createUAV");
        if (api_.settings.failStep == "createUAV") return api_.settings.failCode;
        out = std::make_unique<FakeUav>(static_cast<FakeBuffer&>(buffer));
        return kGpuOk;
    }
    GpuResult createComputeShader(const std::vector<std::byte>& bytecode, const char* entryName,
                                  GpuRef<ComputeShader>& out) override {
        api_.log.calls.push_back(std::string("createComputeShader ") + entryName);
        if (bytecode.empty()) return -2147024809;  // E_INVALIDARG, as a device answers no bytecode
        const std::string_view code(reinterpret_cast<const char*>(bytecode.data()), bytecode.size());
        // The "built " prefix is what builtKernel writes, so this refuses those kernels while ones
        // from compileKernel are still accepted.
        if (api_.settings.refuseBuiltKernels && code.rfind("built ", 0) == 0) return api_.settings.failCode;
        out = std::make_unique<FakeShader>(entryName);
        return kGpuOk;
    }
    GpuResult createQuery(GpuRef<CompletionQuery>& out) override {
        api_.log.calls.push_back("createQuery");
        if (api_.settings.failStep == "createQuery") return api_.settings.failCode;
        out = std::make_unique<FakeQuery>();
        return kGpuOk;
    }

private:
    FakeGpuApi& api_;
};

class FakeContext final : public GpuContext, private HostMemoryAccess {
public:
    explicit FakeContext(FakeGpuApi& a) : api_(a) {}

    // The interface is inherited privately, so callers get at it only through this pointer, and
    // get null when the setting is off.
    HostMemoryAccess* hostMemoryAccess() override { return api_.settings.hostMemory ? this : nullptr; }

    void updateSubresource(DeviceBuffer& buffer, const void* data) override {
        auto& b = static_cast<FakeBuffer&>(buffer);
        api_.log.calls.push_back("update " + std::to_string(b.desc.byteWidth));
        // Copies the full stored size, so data must hold at least byteWidth bytes.
        if (!b.bytes.empty()) std::memcpy(b.bytes.data(), data, b.bytes.size());
    }
    void clearUnorderedAccessViewUint(UnorderedAccessView& view, const std::array<uint32_t, 4>& values) override {
        api_.log.calls.push_back("clear");
        auto& b = static_cast<FakeUav&>(view).buffer;
        // Only the first of the four values is used, repeated over whole 4-byte words; a shorter
        // tail keeps its bytes.
        for (size_t i = 0; i + 4 <= b.bytes.size(); i += 4) std::memcpy(&b.bytes[i], &values[0], 4);
    }
    void csSetConstantBuffer(DeviceBuffer* buffer) override {
        api_.log.calls.push_back(buffer ? "setConstantBuffer" : "setConstantBuffer none");
    }
    void csSetShader(ComputeShader* shader) override {
        api_.log.calls.push_back("setShader");
        shader_ = static_cast<FakeShader*>(shader);
    }
    void csSetShaderResources(const std::array<ShaderResourceView*, 4>& views) override {
        std::string s = "srv ";
        // One digit per slot: a view in the first slot alone logs "srv 1000".
        for (auto* v : views) s += v ? '1' : '0';
        api_.log.calls.push_back(s);
        // Only slot 0 takes part in dispatch. The pointer stays until the next call here, so the
        // buffer must live as long as dispatches may use it.
        input_ = views[0] ? &static_cast<FakeSrv*>(views[0])->buffer : nullptr;
    }
    void csSetUnorderedAccessViews(const std::array<UnorderedAccessView*, 2>& views) override {
        std::string s = "uav ";
        for (auto* v : views) s += v ? '1' : '0';
        api_.log.calls.push_back(s);
        result_ = views[0] ? &static_cast<FakeUav*>(views[0])->buffer : nullptr;
    }
    void dispatch(uint32_t x, uint32_t y, uint32_t z) override {
        api_.log.calls.push_back("dispatch " + std::to_string(x) + "x" + std::to_string(y) + "x" + std::to_string(z));
        // Every band copies the whole image: the same bytes however the frame is cut.
        if (shader_ && shader_->name == "finish" && input_ && result_ &&
            input_->bytes.size() == result_->bytes.size()) {
            // Host memory set by readInPlace takes the place of the stored bytes and must hold as
            // many bytes as the result.
            if (input_->hostBytes)
                std::memcpy(result_->bytes.data(), input_->hostBytes, result_->bytes.size());
            else
                result_->bytes = input_->bytes;
        }
    }
    void copyResource(DeviceBuffer& destination, DeviceBuffer& source) override {
        api_.log.calls.push_back("copy");
        auto& d = static_cast<FakeBuffer&>(destination);
        auto& s = static_cast<FakeBuffer&>(source);
        // Buffers without stored bytes are skipped, and unequal sizes copy only the shorter
        // length.
        if (!d.bytes.empty() && !s.bytes.empty())
            std::memcpy(d.bytes.data(), s.bytes.data(), std::min(d.bytes.size(), s.bytes.size()));
    }
    void end(CompletionQuery&) override {
        api_.log.calls.push_back("end");
        // Restarts the countdown: with pollsUntilDone at 2, getData answers pending twice and then
        // kGpuOk.
        pendingPolls_ = api_.settings.pollsUntilDone;
    }
    void flush() override { api_.log.calls.push_back("flush"); }
    GpuResult getData(CompletionQuery&) override {
        api_.log.calls.push_back("getData");
        // Tested before the countdown, so a chosen failure shows on the first poll.
        if (api_.settings.failStep == "getData") return api_.settings.failCode;
        if (pendingPolls_ > 0) {
            --pendingPolls_;
            return kGpuPending;
        }
        return kGpuOk;
    }
    GpuResult map(DeviceBuffer& buffer, const void** data) override {
        api_.log.calls.push_back("map");
        if (api_.settings.failStep == "map") return api_.settings.failCode;
        auto& b = static_cast<FakeBuffer&>(buffer);
        // An unstored buffer maps to these 16 zero bytes, so no more than that may be read from
        // it. They are static so the pointer stays valid after the call.
        static const std::byte nothing[16]{};
        *data = b.bytes.empty() ? nothing : b.bytes.data();
        return kGpuOk;
    }
    void unmap(DeviceBuffer&) override { api_.log.calls.push_back("unmap"); }

private:
    std::byte* bytes(DeviceBuffer& buffer) override {
        api_.log.calls.push_back("bytes");
        auto& b = static_cast<FakeBuffer&>(buffer);
        // Asking for the buffer's own bytes ends any in-place reading, so the next dispatch uses
        // what is written here.
        b.hostBytes = nullptr;
        return b.bytes.data();
    }
    void readInPlace(DeviceBuffer& buffer, const std::byte* hostBytes) override {
        api_.log.calls.push_back(hostBytes ? "readInPlace on" : "readInPlace off");
        // Keeps the pointer without copying, so the host memory must stay valid until the
        // dispatches that read it are done. Null goes back to the stored bytes.
        static_cast<FakeBuffer&>(buffer).hostBytes = hostBytes;
    }
    void forEachPart(uint64_t count, PartJob job, void* context) override {
        api_.log.calls.push_back("parts " + std::to_string(count));
        constexpr uint64_t kPiece = 3;
        // Runs the pieces one after another on the calling thread, from the back: a count of 7
        // gives [4, 7), [1, 4) and [0, 1). A job that relies on rising order or on one single
        // range shows up here. A count of 0 calls nothing.
        for (uint64_t end = count; end > 0;) {
            const uint64_t begin = end > kPiece ? end - kPiece : 0;
            job(context, begin, end);
            end = begin;
        }
    }

    FakeGpuApi& api_;
    int pendingPolls_ = 0;
    FakeShader* shader_ = nullptr;
    FakeBuffer* input_ = nullptr;
    FakeBuffer* result_ = nullptr;
};

}  // namespace

std::string FakeGpuApi::resultText(GpuResult result) const { return formatHResult(result); }

GpuResult FakeGpuApi::createDevice(GpuRef<GpuDevice>& device, GpuRef<GpuContext>& context) {
    log.calls.push_back("createDevice");
    if (settings.failStep == "device") return settings.failCode;
    // Both objects keep a reference to this FakeGpuApi, which must outlive them.
    device = std::make_unique<FakeDevice>(*this);
    context = std::make_unique<FakeContext>(*this);
    return kGpuOk;
}

GpuResult FakeGpuApi::compileKernel(std::string_view, const char* entryName, std::vector<std::byte>& bytecode,
                                    std::string& diagnostics) {
    log.calls.push_back(std::string("compile ") + entryName);
    if (settings.failStep == "compile") {
        diagnostics = std::string(entryName) + "(1): error: fake";
        return settings.failCode;
    }
    // Fails like "compile" but leaves diagnostics untouched, for callers that must cope with an
    // error without text.
    if (settings.failStep == "compile silently") return settings.failCode;
    // The entry's name, so that each kernel's bytecode is its own.
    const std::string_view name(entryName);
    bytecode.resize(name.size());
    std::memcpy(bytecode.data(), name.data(), name.size());
    return kGpuOk;
}

// The kernel "finish" becomes the bytes "built finish", which createComputeShader can tell from
// compiled ones. The request is logged even when the answer is false.
bool FakeGpuApi::builtKernel(std::string_view, const char* entryName, std::vector<std::byte>& bytecode) {
    log.calls.push_back(std::string("builtKernel ") + entryName);
    if (!settings.builtKernels) return false;
    const std::string code = std::string("built ") + entryName;
    bytecode.resize(code.size());
    std::memcpy(bytecode.data(), code.data(), code.size());
    return true;
}

// The cast is unchecked, so the buffer must come from this file's device. The reference lasts as
// long as the buffer, and the vector is empty if its size was above storedBytesLimit.
const std::vector<std::byte>& fakeBufferBytes(const DeviceBuffer& buffer) {
    return static_cast<const FakeBuffer&>(buffer).bytes;
}

const BufferDesc& fakeBufferDesc(const DeviceBuffer& buffer) { return static_cast<const FakeBuffer&>(buffer).desc; }

}  // namespace lumeq::gpu::test
