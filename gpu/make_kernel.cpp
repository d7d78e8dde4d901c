#include "gpu/make_kernel.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace lumeq::gpu {

GpuRef<ComputeShader> makeKernel(GpuApi& api, GpuDevice& device, std::string_view source, const char* entryName) {
    GpuRef<ComputeShader> kernel;
    std::vector<std::byte> bytecode;
    // Why the built bytecode was not taken, to go before a later failure.
    std::string refused;
    if (api.builtKernel(source, entryName, bytecode)) {
        const GpuResult r = device.createComputeShader(bytecode, entryName, kernel);
        if (gpuSucceeded(r)) return kernel;
        refused = std::string("CreateComputeShader") + api.resultText(r) + " refused the built \"" + entryName +
                  "\" kernel; compiling its text instead failed: ";
        kernel.reset();
        bytecode.clear();
    }
    std::string diagnostics;
    if (!gpuSucceeded(api.compileKernel(source, entryName, bytecode, diagnostics)))
        throw std::runtime_error(refused +
                                 (diagnostics.empty() ? std::string("Shader compilation failed") : diagnostics));
    const GpuResult r = device.createComputeShader(bytecode, entryName, kernel);
    if (!gpuSucceeded(r)) throw std::runtime_error(refused + "CreateComputeShader" + api.resultText(r));
    return kernel;
}

}  // namespace lumeq::gpu
