// The compute API under the engine: the few operations it needs, shaped after
// Direct3D 11 so that a D3D11 backend is a thin pass-through and the Vulkan
// backend (gpu/vulkan/) plays the same part on Linux. The engine logic
// (scribble/engine/) uses nothing else.
//
// Writing a backend
// -----------------
// Implement GpuApi (device creation, kernel compilation, result texts),
// GpuDevice (object creation) and GpuContext (commands). D3D11 equivalents:
//
//   GpuApi::createDevice              D3D11CreateDevice (device + immediate context)
//   GpuApi::compileKernel             D3DCompile, target "cs_5_0", strictness, O3
//   GpuApi::builtKernel               the DXBC compiled with the project (tried first)
//   GpuApi::resultText                " HRESULT=" + unsigned decimal (formatHResult)
//   GpuDevice::createBuffer           ID3D11Device::CreateBuffer, never initial data
//   GpuDevice::createShaderResourceView / createUnorderedAccessView
//                                     buffer views, DXGI_FORMAT_UNKNOWN, whole range
//   GpuDevice::createComputeShader    CreateComputeShader, no class linkage (the
//                                     entry name is for APIs whose bytecode holds several)
//   GpuDevice::createQuery            CreateQuery(D3D11_QUERY_EVENT)
//   GpuContext::...                   the ID3D11DeviceContext call of the same name
//
// Results: every call that can fail returns a GpuResult, the API's own code
// (HRESULT, VkResult) as a signed 32-bit number. Negative is failure, zero and
// positive are success; kGpuPending (1: S_FALSE, VK_NOT_READY) is the one
// success code the engine looks at, from getData. The engine turns failures
// into std::runtime_error(context + api.resultText(code)).
//
// Calls without a result (updates, clears, bindings, dispatches, copies) must
// not fail loudly: a backend that cannot carry one out remembers the failure
// and reports it from the next getData, so the frame fails instead of
// returning wrong pixels.
//
// Objects are owned through GpuRef (one owner each; a backend keeps its own
// reference counts inside, e.g. a ComPtr or a shared device core). A creating
// call writes its out-holder only on success. Releasing an object while the
// context still has it bound or queued must be safe: the backend keeps what
// it needs alive until the work that uses it has finished.
//
// Threads: the engine calls a device and its context from one thread at a
// time (under its frame lock), so backends need no locks of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/host_memory_access.hpp"

namespace lumeq::gpu {

using GpuResult = int32_t;
inline constexpr GpuResult kGpuOk = 0;
inline constexpr GpuResult kGpuPending = 1;  // S_FALSE / VK_NOT_READY
inline constexpr bool gpuSucceeded(GpuResult r) { return r >= 0; }

template <class T>
using GpuRef = std::unique_ptr<T>;

// Opaque API objects; each backend derives its own.
class DeviceBuffer {  // ID3D11Buffer
public:
    virtual ~DeviceBuffer() = default;
};
class ShaderResourceView {  // ID3D11ShaderResourceView over a structured buffer
public:
    virtual ~ShaderResourceView() = default;
};
class UnorderedAccessView {  // ID3D11UnorderedAccessView over a structured buffer
public:
    virtual ~UnorderedAccessView() = default;
};
class ComputeShader {  // ID3D11ComputeShader
public:
    virtual ~ComputeShader() = default;
};
class CompletionQuery {  // ID3D11Query of type D3D11_QUERY_EVENT
public:
    virtual ~CompletionQuery() = default;
};

// D3D11_BUFFER_DESC with the D3D11 values, so a D3D11 backend copies it over.
enum class BufferUsage : uint32_t { gpuOnly = 0 /* D3D11_USAGE_DEFAULT */, staging = 3 /* D3D11_USAGE_STAGING */ };
inline constexpr uint32_t kBindConstantBuffer = 0x4;
inline constexpr uint32_t kBindShaderResource = 0x8;
inline constexpr uint32_t kBindUnorderedAccess = 0x80;
inline constexpr uint32_t kCpuAccessRead = 0x20000;
inline constexpr uint32_t kMiscBufferStructured = 0x40;

struct BufferDesc {
    uint32_t byteWidth = 0;
    BufferUsage usage = BufferUsage::gpuOnly;
    uint32_t bindFlags = 0;
    uint32_t cpuAccessFlags = 0;
    uint32_t miscFlags = 0;
    uint32_t structureByteStride = 0;
};

// What the device can hold, so that a frame too big for it is refused with a
// clear message before anything is made.
struct DeviceLimits {
    uint64_t maxBufferBytes = 0;  // largest structured buffer (and view range)
    uint64_t deviceMemoryBytes = 0;  // memory for the per-pixel buffers together
    // The system ends a batch that runs too long (a GPU's timeout), so work
    // is issued in short batches; false for a device that has no such limit.
    bool watchdog = true;
};

class GpuDevice {
public:
    virtual ~GpuDevice() = default;
    virtual DeviceLimits limits() const = 0;
    // Which device this is, for people ("the Vulkan GPU \"...\" (discrete)");
    // empty when the backend does not say.
    virtual std::string description() const { return {}; }
    virtual GpuResult createBuffer(const BufferDesc& desc, GpuRef<DeviceBuffer>& out) = 0;
    // Views over elements [0, elementCount) of a structured buffer.
    virtual GpuResult createShaderResourceView(DeviceBuffer& buffer, uint32_t elementCount,
                                               GpuRef<ShaderResourceView>& out) = 0;
    virtual GpuResult createUnorderedAccessView(DeviceBuffer& buffer, uint32_t elementCount,
                                                GpuRef<UnorderedAccessView>& out) = 0;
    // bytecode: what compileKernel produced for entryName.
    virtual GpuResult createComputeShader(const std::vector<std::byte>& bytecode, const char* entryName,
                                          GpuRef<ComputeShader>& out) = 0;
    virtual GpuResult createQuery(GpuRef<CompletionQuery>& out) = 0;
};

class GpuContext {
public:
    virtual ~GpuContext() = default;
    // Copies the whole buffer (its byteWidth) from data, at the time of the call.
    virtual void updateSubresource(DeviceBuffer& buffer, const void* data) = 0;
    // Every 32-bit element of the view's range becomes values[0].
    virtual void clearUnorderedAccessViewUint(UnorderedAccessView& view, const std::array<uint32_t, 4>& values) = 0;
    virtual void csSetConstantBuffer(DeviceBuffer* buffer) = 0;  // slot b0
    virtual void csSetShader(ComputeShader* shader) = 0;
    virtual void csSetShaderResources(const std::array<ShaderResourceView*, 4>& views) = 0;  // t0..t3
    virtual void csSetUnorderedAccessViews(const std::array<UnorderedAccessView*, 2>& views) = 0;  // u0, u1
    virtual void dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) = 0;
    virtual void copyResource(DeviceBuffer& destination, DeviceBuffer& source) = 0;
    // The query then stands after every command issued so far.
    virtual void end(CompletionQuery& query) = 0;
    virtual void flush() = 0;
    // Never blocks and never flushes: kGpuOk when the device has passed the
    // query, kGpuPending while it has not, a failure when the device is lost.
    virtual GpuResult getData(CompletionQuery& query) = 0;
    // A staging buffer's bytes for reading, valid until unmap.
    virtual GpuResult map(DeviceBuffer& buffer, const void** data) = 0;
    virtual void unmap(DeviceBuffer& buffer) = 0;
    // Null unless the buffers are host memory (host_memory_access.hpp).
    virtual HostMemoryAccess* hostMemoryAccess() { return nullptr; }
};

class GpuApi {
public:
    virtual ~GpuApi() = default;
    // Context text of a device-creation failure ("Vulkan device").
    virtual const char* deviceStepName() const = 0;
    // Appended to a context text for a failed result, e.g. " VkResult=-4".
    virtual std::string resultText(GpuResult result) const = 0;
    virtual GpuResult createDevice(GpuRef<GpuDevice>& device, GpuRef<GpuContext>& context) = 0;
    // Compiles entryName from the whole source. On failure, diagnostics holds
    // the compiler's text (possibly empty); warnings of a success are dropped.
    virtual GpuResult compileKernel(std::string_view source, const char* entryName, std::vector<std::byte>& bytecode,
                                    std::string& diagnostics) = 0;
    // Bytecode made with the project for entryName of exactly this source
    // (gpu/built_kernels.hpp), which a backend offers before compiling at
    // run time: Direct3D 11's DXBC. False when there is none.
    virtual bool builtKernel(std::string_view /*source*/, const char* /*entryName*/,
                             std::vector<std::byte>& /*bytecode*/) {
        return false;
    }
};

// The API of the device this process renders on (device_request.hpp): a
// hardware GPU where there is one, else the CPU device. Lives for the whole
// process. Throws std::runtime_error when LUMEQ_SCRIBBLE_DEVICE asks for a
// device that is not there or names none.
GpuApi& defaultGpuApi();

}  // namespace lumeq::gpu
