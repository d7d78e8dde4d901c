// "flow" alone on the CPU device, in the engine's bands for the device, at three frame
// sizes: the kernel text compiled as C++ (form:0) beside the form by tables,
// scalar (form:1) and at the processor's widest vector width, as the device
// runs it (form:2), in the same run. One core: run under taskset -c N (the
// device's workers follow the process's CPUs; the CPU column is then the
// one worker's time).
#include "gpu/cpu/cpu_api.hpp"
#include "gpu/make_kernel.hpp"
#include "scribble/engine/band_plan.hpp"
#include "scribble/kernels/cpu_flow_seams.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/scribble_kernels_cpu.hpp"
#include "scribble/kernels/scribble_settings.hpp"
#include "simd/simd_seams.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace gpu = lumeq::gpu;
namespace scribble = lumeq::scribble;

// Turns a failed device call into an exception naming the step, so the benchmark stops there
// instead of timing a half-made setup.
void check(gpu::GpuResult result, const char* step) {
    if (!gpu::gpuSucceeded(result)) throw std::runtime_error(step + gpu::cpu::cpuApi().resultText(result));
}

// One buffer with both views over it, so the same helper serves what flow reads and what it
// writes.
struct View {
    gpu::GpuRef<gpu::DeviceBuffer> buffer;
    gpu::GpuRef<gpu::ShaderResourceView> srv;
    gpu::GpuRef<gpu::UnorderedAccessView> uav;
};

View structured(gpu::GpuDevice& device, gpu::GpuContext& context, uint32_t elements, uint32_t stride,
                const void* data) {
    View made;
    gpu::BufferDesc desc;
    // The product is 32-bit: the largest here, 3840 x 2160 elements of 16 bytes, is 132,710,400
    // and fits.
    desc.byteWidth = elements * stride;
    desc.bindFlags = gpu::kBindShaderResource | gpu::kBindUnorderedAccess;
    desc.miscFlags = gpu::kMiscBufferStructured;
    desc.structureByteStride = stride;
    check(device.createBuffer(desc, made.buffer), "CreateBuffer");
    check(device.createShaderResourceView(*made.buffer, elements, made.srv), "CreateSRV");
    check(device.createUnorderedAccessView(*made.buffer, elements, made.uav), "CreateUAV");
    // Null data means no upload, as for the two buffers that flow writes.
    if (data) context.updateSubresource(*made.buffer, data);
    return made;
}

// A picture with edges in every direction and tones from dark to light.
std::vector<float> picture(uint32_t w, uint32_t h) {
    std::vector<float> pixels(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Both coordinates are divided by the height, so the rings stay round and the pattern
            // scales with the frame: at 1280x720, u reaches about 1.78 while v stays below 1.
            const float u = float(x) / float(h), v = float(y) / float(h);
            const float rings = 0.5f + 0.5f * std::sin(40.0f * std::hypot(u - 0.6f, v - 0.45f));
            const float waves = 0.5f + 0.5f * std::sin(13.0f * u + 7.0f * std::sin(5.0f * v));
            float* p = &pixels[(size_t{y} * w + x) * 4];
            // The weights in each mix add up to 1, so the channels stay within 0 to 1 as rings and
            // waves do.
            p[0] = 0.6f * rings + 0.4f * waves;
            p[1] = 0.3f * rings + 0.7f * waves;
            p[2] = waves;
            p[3] = 1.0f;
        }
    return pixels;
}

void cpuFlow(benchmark::State& state) {
    const auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
    const int64_t form = state.range(2);
    gpu::GpuApi& api = gpu::cpu::cpuApi();
    scribble::registerCpuKernels();
    gpu::GpuRef<gpu::GpuDevice> device;
    gpu::GpuRef<gpu::GpuContext> context;
    check(api.createDevice(device, context), "CreateDevice");
    const gpu::GpuRef<gpu::ComputeShader> flow =
        gpu::makeKernel(api, *device, scribble::kScribbleKernelSource, scribble::kFlowEntryPoint);

    // Zeroed first: only the size and what setRenderScale writes can differ from zero.
    scribble::Settings s{};
    s.w = w;
    s.h = h;
    scribble::setRenderScale(s, {});
    const std::vector<float> pixels = picture(w, h);
    // 16 bytes an element are the four floats that picture writes for a pixel.
    View input = structured(*device, *context, w * h, 16, pixels.data());
    View field = structured(*device, *context, w * h, 16, nullptr);
    View ink = structured(*device, *context, w * h, 4, nullptr);
    // A single element whose stride is the whole struct.
    View settings = structured(*device, *context, 1, sizeof s, &s);
    gpu::GpuRef<gpu::DeviceBuffer> region;
    gpu::BufferDesc desc;
    desc.byteWidth = sizeof(scribble::DispatchRegion);
    desc.bindFlags = gpu::kBindConstantBuffer;
    check(device->createBuffer(desc, region), "Dispatch region");

    // Bound once for all bands: only the contents of region change between dispatches.
    context->csSetConstantBuffer(region.get());
    context->csSetShader(flow.get());
    context->csSetShaderResources({input.srv.get(), settings.srv.get(), nullptr, nullptr});
    context->csSetUnorderedAccessViews({field.uav.get(), ink.uav.get()});
    const lumeq::scribble::engine::KernelBands bands =
        lumeq::scribble::engine::planKernelBands(lumeq::scribble::engine::Kernel::flow, s, device->limits().watchdog);
    // Forms 1 and 2 both run by tables; they differ only in the width forced below, which form 2
    // leaves alone.
    scribble::detail::useCpuFlowForm(form == 0 ? scribble::detail::CpuFlowForm::kernelText
                                               : scribble::detail::CpuFlowForm::byTables);
    if (form == 1) lumeq::simd::detail::forceSimdWidth(lumeq::simd::SimdWidth::scalar);
    for (auto _ : state) {
        // The CPU device's dispatch returns once its workers are done.
        for (uint32_t base = 0; base < bands.workCount; base += bands.bandSize) {
            // Must be written before the dispatch, since it carries the band's base.
            const scribble::DispatchRegion r{base, 1, 0, 0};
            context->updateSubresource(*region, &r);
            const lumeq::scribble::engine::DispatchGroups groups = bands.groupsAt(base);
            context->dispatch(groups.x, groups.y, groups.z);
        }
    }
    // The form and the forced width outlive this function, so both are put back before the next
    // row runs.
    scribble::detail::useCpuFlowForm(scribble::detail::CpuFlowForm::byTables);
    lumeq::simd::detail::stopForcingSimdWidth();
    // Pixels over all iterations, in millions, which kIsRate divides by the elapsed time: 100
    // frames of 1280x720 in 2 s give 46.08.
    state.counters["Mpixel_per_s"] =
        benchmark::Counter(double(w) * h * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Nine rows, the three forms side by side at each size. Real time is used because the device's
// workers do the work, which the calling thread's CPU time would miss.
BENCHMARK(cpuFlow)
    ->ArgNames({"w", "h", "form"})
    ->ArgsProduct({{1280}, {720}, {0, 1, 2}})
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2}})
    ->ArgsProduct({{3840}, {2160}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
