// The Direct3D 11 backend under the engine: the device it asks for, the
// buffers and views it makes, its waits, unbinding, and the texts of its
// failures. Runs on the hardware device (under Wine: Wine's device on a
// virtual display), with the probe kernels standing in for the real ones.
#include "scribble/engine/compute_engine.hpp"
#include "scribble/engine/engine_test_access.hpp"
#include "gpu/d3d11/d3d11_api.hpp"
#include "gpu/d3d11/d3d11_objects.hpp"
#include "tests/gpu/d3d11/probe_api.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumeq::gpu::d3d11::test {
namespace {

using namespace scribble::engine;

// Gives each test a fresh engine built on a ProbeApi around the real Direct3D 11 one. Tests issue
// device and context calls through api and reach the engine's inner steps through
// EngineTestAccess.
class D3D11EngineTest : public ::testing::Test {
protected:
    // The kernels are replaced before the engine is constructed from api, so that the engine never
    // meets the real ones.
    void SetUp() override {
        api.replaceWithProbeKernels();
        engine = std::make_unique<ComputeEngine>("", api);
    }
    // The engine has to go first, because the count that comes back should be zero only once its
    // own references are gone. A view or buffer that a test leaks can also keep the device alive
    // and fail here.
    void TearDown() override {
        engine.reset();
        EXPECT_EQ(api.releaseKeptDevice(), 0u) << "the engine kept a reference to its device";
    }

    GpuDevice& device() { return *api.device; }
    GpuContext& context() { return *api.context; }
    ID3D11DeviceContext* nativeContext() { return d3d11::nativeContext(*api.context); }

    // The engine's structured buffers have default usage and no CPU access, so their contents are
    // read by copying them into a staging buffer such as this. The copy needs equal sizes, so
    // bytes must match the source's count times stride.
    GpuRef<DeviceBuffer> makeStaging(uint32_t bytes) {
        BufferDesc desc;
        desc.byteWidth = bytes;
        desc.usage = BufferUsage::staging;
        desc.cpuAccessFlags = kCpuAccessRead;
        GpuRef<DeviceBuffer> staging;
        EngineTestAccess(*engine).checkResult(device().createBuffer(desc, staging), "Create readback");
        return staging;
    }

    // The staging buffer's contents after the work queued so far.
    std::vector<uint32_t> readWords(DeviceBuffer& staging, size_t count) {
        const void* mapped = nullptr;
        EngineTestAccess(*engine).checkResult(context().map(staging, &mapped), "GPU readback");
        std::vector<uint32_t> words(count);
        // The words are copied out before unmap, as the mapped pointer is valid only until then.
        // count * 4 must not exceed the size given to makeStaging.
        std::memcpy(words.data(), mapped, count * 4);
        context().unmap(staging);
        return words;
    }

    ProbeApi api{d3d11Api()};
    // Declared after api, and members are destroyed in reverse order, so the engine goes before
    // the api it was built from.
    std::unique_ptr<ComputeEngine> engine;
};

TEST(D3D11Device, IsTheHardwareDeviceAtFeatureLevel11_0WithoutFlags) {
    GpuRef<GpuDevice> device;
    GpuRef<GpuContext> context;
    ASSERT_EQ(d3d11Api().createDevice(device, context), S_OK);
    ID3D11Device* d = nativeDevice(*device);
    // Asked for 11.0 alone, so a device able to do more still reports 11.0.
    EXPECT_EQ(d->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_0);
    // Zero means that neither the debug layer nor the single-threaded mode was asked for.
    EXPECT_EQ(d->GetCreationFlags(), 0u);
    EXPECT_STREQ(d3d11Api().deviceStepName(), "D3D11 hardware device");
}

// One buffer to make: count elements of stride bytes each, with a view for writing only if withUav
// is set.
struct BufferCase {
    uint32_t count;
    uint32_t stride;
    bool withUav;
};

TEST_F(D3D11EngineTest, StructuredBuffersAndTheirViewsCoverEveryElement) {
    for (const BufferCase c :
         {BufferCase{1, 68, false}, BufferCase{1000, 16, true}, BufferCase{1000, 4, true}, BufferCase{7, 16, false}}) {
        SCOPED_TRACE(::testing::Message() << c.count << " x " << c.stride << (c.withUav ? " with UAV" : ""));
        const GpuBuffer made = EngineTestAccess(*engine).createStructuredBuffer(c.count, c.stride, c.withUav);

        D3D11_BUFFER_DESC b{};
        native(*made.buffer)->GetDesc(&b);
        EXPECT_EQ(b.ByteWidth, c.count * c.stride);
        EXPECT_EQ(b.Usage, D3D11_USAGE_DEFAULT);
        // 0x8 is the shader resource bind flag and 0x80 the unordered access one, so a buffer
        // without a UAV must not carry the second.
        EXPECT_EQ(b.BindFlags, c.withUav ? 0x88u : 0x8u);
        EXPECT_EQ(b.CPUAccessFlags, 0u);
        // 0x40 marks a structured buffer, without which the stride below would have no meaning.
        EXPECT_EQ(b.MiscFlags, 0x40u);
        EXPECT_EQ(b.StructureByteStride, c.stride);

        D3D11_SHADER_RESOURCE_VIEW_DESC s{};
        native(made.srv.get())->GetDesc(&s);
        // Views of structured buffers must have the unknown format, as the element layout comes
        // from the buffer's stride.
        EXPECT_EQ(s.Format, DXGI_FORMAT_UNKNOWN);
        EXPECT_EQ(s.ViewDimension, D3D11_SRV_DIMENSION_BUFFER);
        EXPECT_EQ(s.Buffer.FirstElement, 0u);
        // Views count elements, not bytes: the case of 1000 x 16 has a ByteWidth of 16000 but 1000
        // elements here.
        EXPECT_EQ(s.Buffer.NumElements, c.count);

        // The checks below dereference the UAV, so a case without one has to stop here.
        if (!c.withUav) {
            EXPECT_EQ(made.uav, nullptr);
            continue;
        }
        ASSERT_NE(made.uav, nullptr);
        D3D11_UNORDERED_ACCESS_VIEW_DESC u{};
        native(made.uav.get())->GetDesc(&u);
        EXPECT_EQ(u.Format, DXGI_FORMAT_UNKNOWN);
        EXPECT_EQ(u.ViewDimension, D3D11_UAV_DIMENSION_BUFFER);
        EXPECT_EQ(u.Buffer.FirstElement, 0u);
        EXPECT_EQ(u.Buffer.NumElements, c.count);
        // No flags means a plain view: not raw, not append/consume, and without a hidden counter.
        EXPECT_EQ(u.Buffer.Flags, 0u);
    }
}

TEST_F(D3D11EngineTest, FailuresNameTheStepAndTheCodeInUnsignedDecimal) {
    // Direct3D refuses an empty buffer with E_INVALIDARG (0x80070057).
    try {
        EngineTestAccess(*engine).createStructuredBuffer(0, 16, true);
        FAIL() << "an empty buffer was made";
    } catch (const std::runtime_error& e) {
        // An HRESULT is a signed 32-bit type, so printing it unconverted would give -2147024809
        // for the same bits.
        EXPECT_STREQ(e.what(), "CreateBuffer HRESULT=2147942487");
    }

    struct Case {
        HRESULT hr;
        const char* text;  // null: no exception
    };
    // S_FALSE is 1, a success code, so a check against S_OK alone would wrongly throw on it.
    // Failure codes have the top bit set: DXGI_ERROR_DEVICE_REMOVED is 0x887A0005, which is
    // 2289696773 in unsigned decimal.
    for (const Case c : {Case{S_OK, nullptr}, Case{S_FALSE, nullptr},
                         Case{DXGI_ERROR_DEVICE_REMOVED, "Wait for GPU batch HRESULT=2289696773"},
                         Case{E_OUTOFMEMORY, "Wait for GPU batch HRESULT=2147942414"}}) {
        SCOPED_TRACE(c.hr);
        if (!c.text) {
            EXPECT_NO_THROW(EngineTestAccess(*engine).checkResult(c.hr, "Wait for GPU batch"));
            continue;
        }
        try {
            EngineTestAccess(*engine).checkResult(c.hr, "Wait for GPU batch");
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST_F(D3D11EngineTest, UploadsClearsAndCopiesReachTheCpuInOrder) {
    constexpr uint32_t kCount = 256;
    GpuBuffer ink = EngineTestAccess(*engine).createStructuredBuffer(kCount, 4, true);
    GpuRef<DeviceBuffer> staging = makeStaging(kCount * 4);

    std::vector<uint32_t> pattern(kCount);
    // The words run from 0x1000 to 0x10FF and are all different, so a shifted or partial upload
    // cannot pass.
    std::iota(pattern.begin(), pattern.end(), 0x1000u);
    context().updateSubresource(*ink.buffer, pattern.data());
    context().copyResource(*staging, *ink.buffer);
    ASSERT_TRUE(EngineTestAccess(*engine).waitForGpuBatch());
    EXPECT_EQ(readWords(*staging, kCount), pattern);

    // The upload copies the caller's memory when called: changing it after
    // the call reaches nothing.
    std::vector<uint32_t> second(kCount, 7);
    context().updateSubresource(*ink.buffer, second.data());
    // Assigning the same number of elements keeps the vector's storage, so the address passed to
    // the upload now holds nines. An upload that had kept only the pointer could deliver them.
    second.assign(kCount, 9);
    context().copyResource(*staging, *ink.buffer);
    ASSERT_TRUE(EngineTestAccess(*engine).waitForGpuBatch());
    EXPECT_EQ(readWords(*staging, kCount), std::vector<uint32_t>(kCount, 7));

    // The buffer holds sevens at this point, so zeros in the readback can come only from this
    // clear.
    context().clearUnorderedAccessViewUint(*ink.uav, {0, 0, 0, 0});
    context().copyResource(*staging, *ink.buffer);
    ASSERT_TRUE(EngineTestAccess(*engine).waitForGpuBatch());
    EXPECT_EQ(readWords(*staging, kCount), std::vector<uint32_t>(kCount, 0));
}

// An abort callback that gives a fixed answer and counts how often it was asked. ask is static and
// takes the object as void*, so it fits the pair of function and context pointer that
// waitForGpuBatch takes.
struct AbortCounter {
    bool answer = false;
    int calls = 0;
    static bool ask(void* self) {
        auto* c = static_cast<AbortCounter*>(self);
        ++c->calls;
        return c->answer;
    }
};

// Clears and copies 16 MB and waits, with an abort that never or always asks
// to stop: either way the work has finished when the wait returns. The test's
// own event query, ended after the work and before the wait, tells: queries
// complete in order, so it must have completed once the engine's has.
void checkWaits(ComputeEngine& engine, GpuDevice& device, GpuContext& context) {
    constexpr uint32_t kCount = 1 << 20;
    GpuBuffer source = EngineTestAccess(engine).createStructuredBuffer(kCount, 16, true);
    BufferDesc desc;
    desc.byteWidth = kCount * 16;
    desc.usage = BufferUsage::staging;
    desc.cpuAccessFlags = kCpuAccessRead;
    GpuRef<DeviceBuffer> staging;
    // A failed ASSERT in this helper returns from the helper only; the calling test goes on.
    ASSERT_EQ(device.createBuffer(desc, staging), S_OK);
    GpuRef<CompletionQuery> ours;
    ASSERT_EQ(device.createQuery(ours), S_OK);

    for (const bool answer : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "abort answers " << answer);
        AbortCounter abort{answer};
        // The first value is 0 in the first pass and 1 in the second, so the two clears differ.
        context.clearUnorderedAccessViewUint(*source.uav, {answer, 2, 3, 4});
        context.copyResource(*staging, *source.buffer);
        context.end(*ours);
        // The return value tells whether the caller should go on: with an abort that answers true
        // it is false, even though the work has finished.
        EXPECT_EQ(EngineTestAccess(engine).waitForGpuBatch({&AbortCounter::ask, &abort}), !answer);
        EXPECT_GE(abort.calls, 1) << "the abort is asked at least once, after the batch";
        UINT32 done = 0;
        // With DONOTFLUSH this call only looks at the query and pushes no queued work to the GPU.
        // It gives S_FALSE while the query is pending, so S_OK shows that the wait itself saw the
        // work through.
        EXPECT_EQ(nativeContext(context)->GetData(native(*ours), &done, sizeof done, D3D11_ASYNC_GETDATA_DONOTFLUSH),
                  S_OK)
            << "the wait returned before the work had finished";
    }
}

TEST_F(D3D11EngineTest, WaitsEndOnlyWhenTheBatchHasFinishedWhateverTheAbortSays) {
    {
        // The inner scope ends this trace before the second half, so that a failure there is not
        // reported under both names.
        SCOPED_TRACE("sleeping on the waitable timer");
        checkWaits(*engine, device(), context());
    }
    SCOPED_TRACE("yielding, without a timer");
    // The second engine gets an api of its own, since the fixture's engine is still alive and
    // api.device belongs to that one.
    ProbeApi yieldingApi{d3d11Api()};
    yieldingApi.replaceWithProbeKernels();
    auto yielding = std::make_unique<ComputeEngine>("", yieldingApi, ComputeEngine::Timer::none);
    checkWaits(*yielding, *yieldingApi.device, *yieldingApi.context);
    // As in TearDown, the engine must be gone before the references left on its device are
    // counted.
    yielding.reset();
    EXPECT_EQ(yieldingApi.releaseKeptDevice(), 0u);
}

TEST_F(D3D11EngineTest, ClearBindingsEmptiesEveryComputeSlot) {
    // Separate buffers for reading and writing, so that the runtime's own
    // unbinding of conflicting views cannot hide a missed slot.
    GpuBuffer read1 = EngineTestAccess(*engine).createStructuredBuffer(16, 16, false);
    GpuBuffer read2 = EngineTestAccess(*engine).createStructuredBuffer(1, 68, false);
    GpuBuffer written1 = EngineTestAccess(*engine).createStructuredBuffer(16, 16, true);
    GpuBuffer written2 = EngineTestAccess(*engine).createStructuredBuffer(16, 4, true);
    // Two readable buffers fill all four resource slots by appearing twice each.
    context().csSetShaderResources({read1.srv.get(), read2.srv.get(), read1.srv.get(), read2.srv.get()});
    context().csSetUnorderedAccessViews({written1.uav.get(), written2.uav.get()});
    EngineTestAccess(*engine).clearBindings();

    ID3D11ShaderResourceView* srvs[4] = {};
    nativeContext()->CSGetShaderResources(0, 4, srvs);
    ID3D11UnorderedAccessView* uavs[2] = {};
    nativeContext()->CSGetUnorderedAccessViews(0, 2, uavs);
    for (auto* v : srvs) {
        EXPECT_EQ(v, nullptr);
        // The CSGet calls add a reference to each view they return. A view left bound must be
        // released here, or it would keep the device alive and fail TearDown as well.
        if (v) v->Release();
    }
    for (auto* v : uavs) {
        EXPECT_EQ(v, nullptr);
        if (v) v->Release();
    }
}

}  // namespace
}  // namespace lumeq::gpu::d3d11::test
