// Windows: what the Scribble bundle asks of Direct3D 11 and of the HLSL
// compiler, watched through its import table (and the device's
// CreateComputeShader, through the device's method table) while our host
// renders with it. The device is made at the first render with usable images,
// as the hardware device at feature level 11.0 only; each kernel is made from
// the DXBC built with the project, and only where the device refuses that is
// the text compiled, with its entry name as source name, for "cs_5_0", strict
// and optimised. A set-up that fails gives back the device it made, and the
// next render tries again from the start; a system without a usable device
// fails every render before any kernel is made. With the device left to the
// plug-in ("auto"), the CPU device draws instead, and the user is told why once.
#include "tests/render/import_redirect_windows.hpp"
#include "tests/render/render_fixture.hpp"
#include "gpu/built_kernels.hpp"
#include "scribble/kernels/scribble_built_kernels.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"

#include <d3d11.h>
#include <d3dcompiler.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lumeq::test {
namespace {

struct DeviceRequest {
    bool defaultAdapter = false;
    D3D_DRIVER_TYPE type = D3D_DRIVER_TYPE_UNKNOWN;
    bool noSoftwareModule = false;
    UINT flags = ~0u;
    std::vector<D3D_FEATURE_LEVEL> levels;
    UINT sdkVersion = 0;
    HRESULT result = E_FAIL;
    ID3D11Device* device = nullptr;  // one reference of the watcher's own
};

struct CompileRequest {
    std::string sourceName, entryPoint, target;
    bool wholeSource = false;
    bool noDefines = false, noIncludes = false;
    UINT flags = 0, effectFlags = ~0u;
    HRESULT result = E_FAIL;
};

struct ShaderRequest {
    bool builtDxbc = false;  // exactly the DXBC of one entry built with the project
    bool refused = false;
    HRESULT result = E_FAIL;
};

std::mutex watched;
std::vector<DeviceRequest> deviceRequests;
std::vector<CompileRequest> compileRequests;
std::vector<ShaderRequest> shaderRequests;
// 'D' for each device request, 'S' for each kernel made from bytecode, 'C'
// for each compile, in the order they were made: set-ups that overlapped
// would interleave.
std::string calls;
PFN_D3D11_CREATE_DEVICE realCreateDevice = nullptr;
pD3DCompile realCompile = nullptr;
// What Direct3D says where there is no usable device (a session without a
// graphics driver, or Wine without a display).
std::atomic<bool> noDevice{false};
// The device refuses the DXBC built with the project, as a driver might.
std::atomic<bool> refuseBuiltDxbc{false};

// This program's copy of the DXBC the bundle embeds.
bool isBuiltDxbc(const void* code, SIZE_T size) {
    scribble::registerBuiltKernels();
    const gpu::BuiltKernelText* built = gpu::findBuiltKernelText(scribble::kScribbleKernelSource);
    if (!built || !code) return false;
    for (const gpu::BuiltKernelEntry& e : built->entries)
        if (e.bytes == size && std::memcmp(e.bytecode, code, size) == 0) return true;
    return false;
}

// ID3D11Device's methods after IUnknown's three: CreateBuffer, CreateTexture1D,
// 2D, 3D, CreateShaderResourceView, CreateUnorderedAccessView,
// CreateRenderTargetView, CreateDepthStencilView, CreateInputLayout,
// CreateVertexShader, CreateGeometryShader, ...WithStreamOutput,
// CreatePixelShader, CreateHullShader, CreateDomainShader, CreateComputeShader.
constexpr size_t kCreateComputeShaderSlot = 18;
using CreateComputeShaderCall = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, const void*, SIZE_T, ID3D11ClassLinkage*,
                                                            ID3D11ComputeShader**);
std::atomic<CreateComputeShaderCall> realCreateComputeShader{nullptr};

HRESULT STDMETHODCALLTYPE watchCreateComputeShader(ID3D11Device* self, const void* code, SIZE_T size,
                                                   ID3D11ClassLinkage* linkage, ID3D11ComputeShader** shader) {
    ShaderRequest r;
    r.builtDxbc = isBuiltDxbc(code, size);
    r.refused = r.builtDxbc && refuseBuiltDxbc;
    if (r.refused) {
        if (shader) *shader = nullptr;
        r.result = E_INVALIDARG;
    } else {
        r.result = realCreateComputeShader.load()(self, code, size, linkage, shader);
    }
    std::lock_guard lock(watched);
    shaderRequests.push_back(r);
    calls += 'S';
    return r.result;
}

// Every device of the process shares its class's method table: the entry is
// swapped once, for good.
void watchShadersOf(ID3D11Device* device) {
    void** table = *reinterpret_cast<void***>(device);
    void*& slot = table[kCreateComputeShaderSlot];
    if (slot == reinterpret_cast<void*>(&watchCreateComputeShader)) return;
    DWORD before = 0;
    if (!VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &before)) return;
    realCreateComputeShader = reinterpret_cast<CreateComputeShaderCall>(slot);
    slot = reinterpret_cast<void*>(&watchCreateComputeShader);
    VirtualProtect(&slot, sizeof slot, before, &before);
}

HRESULT WINAPI watchCreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, HMODULE software, UINT flags,
                                 const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion,
                                 ID3D11Device** device, D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
    HRESULT hr = DXGI_ERROR_UNSUPPORTED;
    if (noDevice) {
        if (device) *device = nullptr;
        if (context) *context = nullptr;
    } else {
        hr = realCreateDevice(adapter, type, software, flags, levels, levelCount, sdkVersion, device, level, context);
    }
    DeviceRequest r;
    r.defaultAdapter = adapter == nullptr;
    r.type = type;
    r.noSoftwareModule = software == nullptr;
    r.flags = flags;
    if (levels) r.levels.assign(levels, levels + levelCount);
    r.sdkVersion = sdkVersion;
    r.result = hr;
    if (SUCCEEDED(hr) && device && *device) {
        r.device = *device;
        r.device->AddRef();
        watchShadersOf(*device);
    }
    std::lock_guard lock(watched);
    deviceRequests.push_back(r);
    calls += 'D';
    return hr;
}

HRESULT WINAPI watchCompile(LPCVOID source, SIZE_T size, LPCSTR sourceName, const D3D_SHADER_MACRO* defines,
                            ID3DInclude* include, LPCSTR entryPoint, LPCSTR target, UINT flags, UINT effectFlags,
                            ID3DBlob** code, ID3DBlob** errors) {
    const HRESULT hr =
        realCompile(source, size, sourceName, defines, include, entryPoint, target, flags, effectFlags, code, errors);
    CompileRequest r;
    r.sourceName = sourceName ? sourceName : "(null)";
    r.entryPoint = entryPoint ? entryPoint : "(null)";
    r.target = target ? target : "(null)";
    // The bundle's copy of the text, compared with this program's.
    const size_t length = std::strlen(scribble::kScribbleKernelSource);
    r.wholeSource = source && size == length && std::memcmp(source, scribble::kScribbleKernelSource, length) == 0;
    r.noDefines = defines == nullptr;
    r.noIncludes = include == nullptr;
    r.flags = flags;
    r.effectFlags = effectFlags;
    r.result = hr;
    std::lock_guard lock(watched);
    compileRequests.push_back(r);
    calls += 'C';
    return hr;
}

class ScribbleOnD3D11 : public RenderFixture {
protected:
    ScribbleOnD3D11() : RenderFixture("QYXScribble") {}

    void SetUp() override {
        deviceRequests.clear();
        compileRequests.clear();
        shaderRequests.clear();
        calls.clear();
        noDevice = false;
        refuseBuiltDxbc = false;
        RenderFixture::SetUp();
        HMODULE module = GetModuleHandleW(plugin->library()->binaryPath().c_str());
        ASSERT_NE(module, nullptr);
        realCreateDevice = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
            redirectImport(module, "d3d11.dll", "D3D11CreateDevice", reinterpret_cast<void*>(&watchCreateDevice)));
        realCompile = reinterpret_cast<pD3DCompile>(
            redirectImport(module, "d3dcompiler_47.dll", "D3DCompile", reinterpret_cast<void*>(&watchCompile)));
        ASSERT_NE(realCreateDevice, nullptr) << "the bundle does not import D3D11CreateDevice";
        ASSERT_NE(realCompile, nullptr) << "the bundle does not import D3DCompile";
    }

    // Renders a picture into an output of kUntouched pixels; true when the
    // output was left as it was.
    OfxStatus renderPicture(bool& untouched) {
        const OfxRectI bounds{10, -4, 74, 44};
        auto source = floatImage(bounds);
        fillNoise(*source, 3);
        auto output = floatImage(bounds);
        output->fill(kUntouchedPixel);
        const auto before = pixelBytes(*output);
        const OfxStatus status = render(source, output, bounds);
        untouched = pixelBytes(*output) == before;
        return status;
    }

    void TearDown() override {
        RenderFixture::TearDown();
        // The watcher's references to the devices that are still held (a
        // test that stopped early, or the one device a working set-up kept).
        for (auto& r : deviceRequests)
            if (r.device) std::exchange(r.device, nullptr)->Release();
    }

    static constexpr Rgba kUntouchedPixel{-7.0f, -7.0f, -7.0f, -7.0f};
};

void expectDeviceAsSpecified(const DeviceRequest& r) {
    EXPECT_TRUE(r.defaultAdapter);
    EXPECT_EQ(r.type, D3D_DRIVER_TYPE_HARDWARE);
    EXPECT_TRUE(r.noSoftwareModule);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.levels, std::vector<D3D_FEATURE_LEVEL>{D3D_FEATURE_LEVEL_11_0});
    EXPECT_EQ(r.sdkVersion, UINT{D3D11_SDK_VERSION});
}

void expectCompileAsSpecified(const CompileRequest& r) {
    EXPECT_EQ(r.sourceName, r.entryPoint);
    EXPECT_TRUE(r.wholeSource) << "not the whole kernel source, up to its terminator";
    EXPECT_TRUE(r.noDefines);
    EXPECT_TRUE(r.noIncludes);
    EXPECT_EQ(r.target, "cs_5_0");
    EXPECT_EQ(r.flags, UINT{D3DCOMPILE_ENABLE_STRICTNESS | D3DCOMPILE_OPTIMIZATION_LEVEL3});
    EXPECT_EQ(r.effectFlags, 0u);
}

std::vector<std::string> entryPoints(const std::vector<CompileRequest>& requests) {
    std::vector<std::string> names;
    for (const auto& r : requests) names.push_back(r.entryPoint);
    return names;
}

// Set by the test's registration: these run with the device forced ("gpu"),
// or left to the plug-in ("auto").
bool deviceIsForced() {
    const char* v = std::getenv("LUMEQ_SCRIBBLE_DEVICE");
    return v && std::strcmp(v, "gpu") == 0;
}

#define REQUIRE_DEVICE(forced) \
    if (deviceIsForced() != (forced)) GTEST_SKIP() << "runs with LUMEQ_SCRIBBLE_DEVICE=" << ((forced) ? "gpu" : "auto")

TEST_F(ScribbleOnD3D11, DeviceAndKernelsAreMadeAsSpecifiedFromTheBuiltDxbc) {
    REQUIRE_DEVICE(true);
    // A render the plug-in refuses needs no device.
    auto bytes =
        std::make_shared<ImageBuffer>(OfxRectI{0, 0, 8, 8}, ImageFormat{kOfxBitDepthByte, kOfxImageComponentRGBA});
    auto output = floatImage({0, 0, 8, 8});
    EXPECT_EQ(render(bytes, output, {0, 0, 8, 8}), kOfxStatFailed);
    EXPECT_TRUE(deviceRequests.empty());

    bool untouched = false;
    ASSERT_EQ(renderPicture(untouched), kOfxStatOK) << instance->lastErrorOnThisThread();
    EXPECT_FALSE(untouched);
    ASSERT_EQ(deviceRequests.size(), 1u);
    expectDeviceAsSpecified(deviceRequests[0]);
    // Each kernel from its DXBC, taken as it is: nothing compiled.
    EXPECT_EQ(calls, "DSSS");
    for (const auto& r : shaderRequests) {
        EXPECT_TRUE(r.builtDxbc) << "a kernel made from bytecode other than the built DXBC";
        EXPECT_TRUE(SUCCEEDED(r.result));
    }
    EXPECT_TRUE(compileRequests.empty());

    // The engine is kept: the next render makes nothing.
    EXPECT_EQ(renderPicture(untouched), kOfxStatOK);
    EXPECT_EQ(calls, "DSSS");
}

TEST_F(ScribbleOnD3D11, WhereTheDeviceRefusesTheDxbcTheTextIsCompiledAndAFailedSetUpKeepsNothing) {
    REQUIRE_DEVICE(true);
    refuseBuiltDxbc = true;
    bool untouched = false;
    const OfxStatus first = renderPicture(untouched);
    ASSERT_EQ(deviceRequests.size(), 1u);
    ASSERT_TRUE(SUCCEEDED(deviceRequests[0].result));
    ASSERT_FALSE(compileRequests.empty());
    EXPECT_EQ(calls.substr(0, 3), "DSC") << "the DXBC first, then the text";

    if (first == kOfxStatOK) {
        // The platform compiles the kernels (Windows): each once, and the engine is kept.
        EXPECT_EQ(calls, "DSCSSCSSCS");
        EXPECT_EQ(entryPoints(compileRequests), (std::vector<std::string>{"flow", "trace", "finish"}));
        EXPECT_FALSE(untouched);
        EXPECT_EQ(renderPicture(untouched), kOfxStatOK);
        EXPECT_EQ(deviceRequests.size(), 1u);
    } else {
        // It cannot (Wine): "flow" fails, nothing is made after it, the
        // output is untouched, the error names both refusals, the device
        // made is released, and each next render tries again from the device on.
        EXPECT_EQ(first, kOfxStatFailed);
        EXPECT_TRUE(untouched);
        const std::string error = instance->lastErrorOnThisThread();
        EXPECT_EQ(error.rfind("CreateComputeShader HRESULT=2147942487 refused the built \"flow\" kernel", 0), 0u)
            << error;
        for (size_t attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            ASSERT_EQ(deviceRequests.size(), attempt);
            ASSERT_EQ(compileRequests.size(), attempt);
            EXPECT_EQ(compileRequests.back().entryPoint, "flow");
            EXPECT_TRUE(FAILED(compileRequests.back().result));
            EXPECT_EQ(deviceRequests.back().device->Release(), 0u) << "the failed set-up kept its device";
            deviceRequests.back().device = nullptr;
            if (attempt < 2) {
                EXPECT_EQ(renderPicture(untouched), kOfxStatFailed);
                EXPECT_TRUE(untouched);
            }
        }
        EXPECT_EQ(calls, "DSCDSC");
    }
    for (const auto& r : deviceRequests) expectDeviceAsSpecified(r);
    for (const auto& r : compileRequests) expectCompileAsSpecified(r);
}

TEST_F(ScribbleOnD3D11, WithoutADeviceAutoDrawsOnTheCpuDeviceAndSaysWhyOnce) {
    REQUIRE_DEVICE(false);
    noDevice = true;
    bool untouched = true;
    ASSERT_EQ(renderPicture(untouched), kOfxStatOK) << instance->lastErrorOnThisThread();
    EXPECT_FALSE(untouched);
    EXPECT_EQ(calls, "D") << "no kernel made for Direct3D 11";
    EXPECT_EQ(renderPicture(untouched), kOfxStatOK);
    EXPECT_EQ(calls, "D") << "the CPU device is kept";

    std::vector<host::PostedMessage> warnings;
    for (const auto& m : instance->messages())
        if (m.type == kOfxMessageWarning) warnings.push_back(m);
    ASSERT_EQ(warnings.size(), 1u) << "the reason, once";
    EXPECT_EQ(warnings[0].id, "com.qyx.lumeq.scribble");
    EXPECT_EQ(warnings[0].text.rfind("Scribble draws on the CPU device instead of the D3D11 hardware device: "
                                     "D3D11 hardware device HRESULT=",
                                     0),
              0u)
        << warnings[0].text;
}

TEST_F(ScribbleOnD3D11, WhereTheDxbcIsRefusedAndTheTextCannotCompileAutoDrawsOnTheCpuDevice) {
    REQUIRE_DEVICE(false);
    refuseBuiltDxbc = true;
    bool untouched = true;
    ASSERT_EQ(renderPicture(untouched), kOfxStatOK) << instance->lastErrorOnThisThread();
    EXPECT_FALSE(untouched);
    ASSERT_FALSE(compileRequests.empty());
    std::vector<host::PostedMessage> warnings;
    for (const auto& m : instance->messages())
        if (m.type == kOfxMessageWarning) warnings.push_back(m);
    if (SUCCEEDED(compileRequests.front().result)) {
        // Windows: the compiled kernels draw, and there is nothing to say.
        EXPECT_TRUE(warnings.empty());
    } else {
        // Wine: the CPU device draws; the reason names both refusals.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].text.find("instead of the D3D11 hardware device: CreateComputeShader HRESULT="
                                        "2147942487 refused the built \"flow\" kernel; compiling its text instead "
                                        "failed: "),
                  std::string::npos)
            << warnings[0].text;
        EXPECT_EQ(deviceRequests.at(0).device->Release(), 0u) << "the failed set-up kept its device";
        deviceRequests[0].device = nullptr;
    }
}

TEST_F(ScribbleOnD3D11, WithoutADeviceEveryRenderFailsBeforeMakingKernelsAndTriesAgain) {
    REQUIRE_DEVICE(true);
    noDevice = true;
    for (size_t attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        bool untouched = false;
        EXPECT_EQ(renderPicture(untouched), kOfxStatFailed);
        EXPECT_TRUE(untouched);
        EXPECT_EQ(deviceRequests.size(), attempt) << "each render asks for the device anew";
        EXPECT_TRUE(shaderRequests.empty() && compileRequests.empty()) << "kernels made without a device";
    }

    // With the device back, the next render goes on to the kernels and draws.
    noDevice = false;
    bool untouched = false;
    EXPECT_EQ(renderPicture(untouched), kOfxStatOK) << instance->lastErrorOnThisThread();
    EXPECT_FALSE(untouched);
    ASSERT_EQ(deviceRequests.size(), 3u);
    ASSERT_TRUE(SUCCEEDED(deviceRequests.back().result));
    EXPECT_EQ(calls, "DDDSSS");
    for (const auto& r : deviceRequests) expectDeviceAsSpecified(r);
}

TEST_F(ScribbleOnD3D11, FirstRendersOnSeveralThreadsSetUpOneAtATime) {
    REQUIRE_DEVICE(true);
    // Several instances, each rendering its first frame on a thread of its own.
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<host::Instance>> instances;
    for (int i = 0; i < kThreads; ++i) {
        instances.push_back(plugin->createInstance());
        ASSERT_EQ(instances.back()->creationStatus(), kOfxStatOK);
    }
    const OfxRectI bounds{10, -4, 74, 44};
    auto source = floatImage(bounds);
    fillNoise(*source, 3);
    std::vector<std::shared_ptr<ImageBuffer>> outputs;
    for (int i = 0; i < kThreads; ++i) {
        outputs.push_back(floatImage(bounds));
        outputs.back()->fill(kUntouchedPixel);
    }
    const auto untouched = pixelBytes(*outputs[0]);
    std::vector<OfxStatus> statuses(kThreads, kOfxStatErrUnknown);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                statuses[i] =
                    instances[i]->render({.window = bounds, .images = {{"Source", source}, {"Output", outputs[i]}}});
            });
        }
    }
    for (const auto& i : instances) EXPECT_EQ(i->outstandingImages(), 0);

    // One device and one kernel of each for all of them.
    EXPECT_EQ(calls, "DSSS");
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(statuses[i], kOfxStatOK) << "thread " << i;
        EXPECT_EQ(firstDifference(*outputs[i], *outputs[0], bounds), "") << "thread " << i;
    }
    EXPECT_NE(pixelBytes(*outputs[0]), untouched);
    instances.clear();
}

}  // namespace
}  // namespace lumeq::test
