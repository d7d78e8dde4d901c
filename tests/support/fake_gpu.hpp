// An in-memory GPU API for testing and fuzzing the engine logic without a
// device: it records every call, completes batches after a chosen number of
// polls, and can be told to fail one step. Buffers hold real bytes up to a
// size limit (large ones hold none, so size checks can be tested on huge
// frames); new buffers are filled with a pattern, so a frame that reads bytes
// no command wrote shows it. The "finish" kernel copies its input image into
// its result image, so a frame that goes all the way through comes back as
// the source itself and a caller can check every byte written.
#pragma once

#include "gpu/gpu_api.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace lumeq::gpu::test {

struct FakeLog {
    std::vector<std::string> calls;  // "dispatch 120x16x1", "end", "getData", ...
    int count(const std::string& prefix) const;
};

// What a new buffer holds before any command writes it.
inline constexpr std::byte kFakeUnwrittenByte{0x5A};

struct FakeGpuSettings {
    int pollsUntilDone = 0;  // getData calls answered "pending" for each batch
    DeviceLimits limits{uint64_t{1} << 40, uint64_t{1} << 42};
    uint64_t storedBytesLimit = uint64_t{1} << 20;
    // createBuffer fails with E_OUTOFMEMORY above this, as a device refuses
    // what it cannot hold.
    uint64_t createdBytesLimit = std::numeric_limits<uint64_t>::max();
    // "createBuffer", "createUAV", "createQuery", "getData", "map", "compile",
    // "compile silently" (no diagnostics), "device"
    std::string failStep;
    // builtKernel offers bytecode for every entry point ("built " + its name),
    // which the device refuses (failCode) when told to; what the compiler
    // made it still takes.
    bool builtKernels = false;
    // The context offers its buffers' bytes in place, as a device whose
    // buffers are host memory does (small buffers only: a large one has no
    // bytes) and reads the host's bytes in place where asked; its parts run
    // on the caller, last part first, in pieces of 3.
    bool hostMemory = false;
    bool refuseBuiltKernels = false;
    GpuResult failCode = -2147024809;  // E_INVALIDARG
};

class FakeGpuApi final : public GpuApi {
public:
    FakeGpuSettings settings;
    FakeLog log;

    const char* deviceStepName() const override { return "Fake device"; }
    std::string resultText(GpuResult result) const override;
    GpuResult createDevice(GpuRef<GpuDevice>& device, GpuRef<GpuContext>& context) override;
    GpuResult compileKernel(std::string_view source, const char* entryName, std::vector<std::byte>& bytecode,
                            std::string& diagnostics) override;
    bool builtKernel(std::string_view source, const char* entryName, std::vector<std::byte>& bytecode) override;
};

// Bytes of a fake buffer, for inspection.
const std::vector<std::byte>& fakeBufferBytes(const DeviceBuffer& buffer);
const BufferDesc& fakeBufferDesc(const DeviceBuffer& buffer);

}  // namespace lumeq::gpu::test
