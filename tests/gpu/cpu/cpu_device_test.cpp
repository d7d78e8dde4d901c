// The CPU device: the device choice, the kernels it compiles, what it
// refuses, and the scratch a dispatch's workers share.
#include "gpu/cpu/cpu_api.hpp"
#include "gpu/cpu/native_kernels.hpp"
#include "gpu/device_request.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace lumeq::gpu::test {
namespace {

// Drives the CPU device through the general GPU interfaces with small kernels of the tests' own,
// and judges it by counters, query results and raw host memory. A kernel gets to run by way of
// registerNativeKernels, compileKernel with its set's text, createComputeShader and csSetShader;
// its function then claims groups from a GroupCounter shared by the workers. The kernel of two
// phases also has a DispatchState, which the tests reach through lastState. dispatch returns
// nothing, so its failures are read through end() and getData().
void runNothing(const cpu::KernelBindings&, cpu::GroupCounter&, cpu::DispatchState*) {}

// A kernel of two phases: each second phase checks that every first phase
// had ended, with every group claimed, when it began.
struct PhaseCounts final : cpu::DispatchState {
    // Counts over all contexts and tests, so a test compares it with the value it had at its own
    // start.
    static inline std::atomic<int> made{0};
    // What begin() answers. Static, so a test can flip it without holding a state.
    static inline bool twoPhases = true;
    // Atomic because the workers of one dispatch raise them at the same time.
    std::atomic<unsigned> runs{0}, groups{0}, secondPhases{0}, earlySecondPhases{0};
    // begin() sets workers, but groupCount comes from the test, so it is still 0 in the dispatch
    // that makes the state.
    unsigned workers = 0, groupCount = 0;
    // The state outlives a dispatch, so the counters start again here. Returning false declines
    // the second phase, and the workers then get a null state.
    bool begin(const cpu::KernelBindings&, unsigned w) override {
        workers = w;
        runs = groups = secondPhases = earlySecondPhases = 0;
        return twoPhases;
    }
    void secondPhase(const cpu::KernelBindings&) override {
        // Each worker looks for itself: the first phase has ended only if every worker has counted
        // its run and all groups are claimed. A first phase that throws skips its count, so this
        // check means nothing for such a dispatch.
        if (runs != workers || groups != groupCount) ++earlySecondPhases;
        ++secondPhases;
    }
};
// Doesn't own the state. The unique_ptr goes to the caller of makePhaseCounts, and this pointer is
// good only while that owner lives.
PhaseCounts* lastState = nullptr;
std::atomic<unsigned> runsWithoutState{0};
std::unique_ptr<cpu::DispatchState> makePhaseCounts() {
    ++PhaseCounts::made;
    auto made = std::make_unique<PhaseCounts>();
    lastState = made.get();
    return made;
}
void runCounting(const cpu::KernelBindings&, cpu::GroupCounter& counter, cpu::DispatchState* state) {
    auto* counts = static_cast<PhaseCounts*>(state);
    // A null state is a normal case: the kernel then runs as a single phase and must not touch the
    // counters.
    if (!counts) ++runsWithoutState;
    uint32_t gx, gy, gz, slice;
    while (counter.claim(gx, gy, gz, slice))
        if (counts) ++counts->groups;
    // Comes after the loop, so a counted run means that this worker found no group left to claim.
    // A worker that got no group at all is counted too.
    if (counts) ++counts->runs;
}

// A kernel whose every part throws once it has claimed a group, as one out of
// memory for its scratch would.
std::atomic<bool> throwInRuns{false};
void runThrowing(const cpu::KernelBindings& b, cpu::GroupCounter& counter, cpu::DispatchState* state) {
    uint32_t gx, gy, gz, slice;
    // Only a worker that holds a group throws. With one group, the other workers fall through to
    // runCounting, find nothing to claim and end normally.
    if (counter.claim(gx, gy, gz, slice)) throw std::bad_alloc();
    runCounting(b, counter, state);
}
void runCountingOrThrowing(const cpu::KernelBindings& b, cpu::GroupCounter& counter, cpu::DispatchState* state) {
    // The flag is read on each run, so one shader and one state can count in one dispatch and
    // throw in the next.
    if (throwInRuns) return runThrowing(b, counter, state);
    runCounting(b, counter, state);
}

// A set of its own, as the engine hands the device its kernels.
constexpr char kTestText[] = "// two kernels that do nothing, one that counts its phases";
// Only "phases" names a maker for a DispatchState; the other entries leave that field out.
constexpr cpu::NativeKernel kTestKernels[] = {{"first", 1, &runNothing},
                                              {"second", 1, &runNothing},
                                              {"phases", 1, &runCountingOrThrowing, &makePhaseCounts},
                                              {"throws", 1, &runThrowing}};
// The text identifies the set: compileKernel must be given exactly this text to find the kernels.
const cpu::NativeKernelSet kTestSet{kTestText, kTestKernels};

// One group that copies t0 into u0, 4 bytes an element.
void runCopy(const cpu::KernelBindings& b, cpu::GroupCounter& groups, cpu::DispatchState*) {
    uint32_t x, y, z, slice;
    // Every claimed group copies the whole buffer, so this kernel is meant for dispatch(1, 1, 1);
    // with more groups several workers would write the same bytes at once.
    while (groups.claim(x, y, z, slice))
        std::memcpy(b.unorderedAccess[0].data, b.shaderResources[0].data,
                    size_t{b.shaderResources[0].elementCount} * 4);
}
constexpr char kCopyText[] = "// copies t0 into u0";
constexpr cpu::NativeKernel kCopyKernels[] = {{"copy", 1, &runCopy}};
const cpu::NativeKernelSet kCopySet{kCopyText, kCopyKernels};

TEST(DeviceRequest, NamesParseAndAnythingElseIsRefused) {
    struct Case {
        const char* value;
        std::optional<DeviceRequest> request;
    };
    // Names match exactly: a capital letter or a trailing blank gives nullopt instead of a guess.
    // A null pointer counts as automatic.
    const Case cases[] = {{nullptr, DeviceRequest::automatic},
                          {"", DeviceRequest::automatic},
                          {"auto", DeviceRequest::automatic},
                          {"gpu", DeviceRequest::gpu},
                          {"vulkan", DeviceRequest::vulkan},
                          {"cpu", DeviceRequest::cpu},
                          {"CPU", std::nullopt},
                          {"cpu ", std::nullopt},
                          {"d3d11", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(parseDeviceRequest(c.value), c.request) << (c.value ? c.value : "null");
    // Compared by address, so cpuApi() has to return the same object on every call. A request for
    // the CPU has nothing to fall back on.
    EXPECT_EQ(chooseDevices(DeviceRequest::cpu).primary, &cpu::cpuApi());
    EXPECT_EQ(chooseDevices(DeviceRequest::cpu).fallback, nullptr);
}

TEST(CpuDevice, CompilesOnlyTheRegisteredKernelsByTheirNames) {
    GpuApi& api = cpu::cpuApi();
    std::vector<std::byte> bytecode;
    std::string diagnostics;
    cpu::registerNativeKernels(kTestSet);
    cpu::registerNativeKernels(kTestSet);  // again: no second copy
    GpuRef<GpuDevice> device;
    GpuRef<GpuContext> context;
    ASSERT_EQ(api.createDevice(device, context), kGpuOk);
    for (const char* entry : {"first", "second"}) {
        ASSERT_EQ(api.compileKernel(kTestText, entry, bytecode, diagnostics), kGpuOk) << entry;
        GpuRef<ComputeShader> shader;
        EXPECT_EQ(device->createComputeShader(bytecode, entry, shader), kGpuOk) << entry;
        EXPECT_NE(shader, nullptr) << entry;
        // The bytecode of one entry point is no other's.
        EXPECT_EQ(device->createComputeShader(bytecode, "third", shader), cpu::kCpuUnknownKernel) << entry;
    }
    EXPECT_EQ(api.compileKernel(kTestText, "third", bytecode, diagnostics), cpu::kCpuUnknownKernel);
    EXPECT_NE(diagnostics.find("\"third\""), std::string::npos) << diagnostics;
    // An added comment line is enough to make it another text. The native code can't follow an
    // edit of the source, so the device refuses instead of running the old kernel.
    std::string other = kTestText;
    other += "\n// edited";
    EXPECT_EQ(api.compileKernel(other, "first", bytecode, diagnostics), cpu::kCpuUnknownKernel);
    EXPECT_NE(diagnostics.find("only the kernels built into"), std::string::npos) << diagnostics;
    GpuRef<ComputeShader> shader;
    // Bytes that no compile produced are an invalid call, told apart from sound bytecode used with
    // the wrong entry name, which is kCpuUnknownKernel.
    EXPECT_EQ(device->createComputeShader(std::vector<std::byte>(12), "first", shader), cpu::kCpuInvalidCall);
    EXPECT_EQ(api.resultText(cpu::kCpuOutOfMemory), " CpuResult=-1 (out of host memory)");
}

TEST(CpuDevice, ASecondPhaseRunsOnEveryWorkerOnceTheFirstHasEnded) {
    GpuApi& api = cpu::cpuApi();
    cpu::registerNativeKernels(kTestSet);
    GpuRef<GpuDevice> device;
    GpuRef<GpuContext> context;
    ASSERT_EQ(api.createDevice(device, context), kGpuOk);
    std::vector<std::byte> bytecode;
    std::string diagnostics;
    ASSERT_EQ(api.compileKernel(kTestText, "phases", bytecode, diagnostics), kGpuOk);
    GpuRef<ComputeShader> shader;
    ASSERT_EQ(device->createComputeShader(bytecode, "phases", shader), kGpuOk);
    context->csSetShader(shader.get());
    const int madeBefore = PhaseCounts::made;
    // The first dispatch only makes the state; the second and third check the phases and show that
    // the state is used again.
    for (int dispatch = 0; dispatch < 3; ++dispatch) {
        // Set before the dispatch, since the second phase compares against it: 7 * 5 * 3 is 105
        // groups.
        if (lastState) lastState->groupCount = 7 * 5 * 3;
        context->dispatch(7, 5, 3);
        ASSERT_NE(lastState, nullptr);
        if (dispatch == 0) continue;  // made by this dispatch: no group count set
        // The number of workers depends on the machine, so the checks are relative to it.
        EXPECT_GE(lastState->workers, 1u);
        EXPECT_EQ(lastState->earlySecondPhases, 0u) << "dispatch " << dispatch;
        EXPECT_EQ(lastState->secondPhases, lastState->workers) << "dispatch " << dispatch;
    }
    EXPECT_EQ(PhaseCounts::made, madeBefore + 1) << "one state a context, kept between dispatches";
    // A state that declines a dispatch: one phase, without it.
    PhaseCounts::twoPhases = false;
    // Other kernels that run without a state raise this counter too, so it starts from 0 here.
    runsWithoutState = 0;
    context->dispatch(2, 1, 1);
    PhaseCounts::twoPhases = true;
    // Two groups, yet one run for each worker: the kernel function is called once on every worker,
    // whether or not a group is left for it.
    EXPECT_EQ(runsWithoutState, lastState->workers);
    // begin() had set it to 0 before declining, so any other value would come from a second phase
    // that should not have run.
    EXPECT_EQ(lastState->secondPhases, 0u);
}

// A part that throws on any worker (or on the caller's thread) fails its
// dispatch at the next query and ends no process; a kernel of two phases
// still runs its second, which empties what the first gathered.
TEST(CpuDevice, AKernelPartThatThrowsFailsItsDispatchAndNothingElse) {
    GpuApi& api = cpu::cpuApi();
    cpu::registerNativeKernels(kTestSet);
    GpuRef<GpuDevice> device;
    GpuRef<GpuContext> context;
    ASSERT_EQ(api.createDevice(device, context), kGpuOk);
    GpuRef<CompletionQuery> query;
    ASSERT_EQ(device->createQuery(query), kGpuOk);
    // The bytecode is gone once this returns, so the shader must stand without it.
    auto shaderFor = [&](const char* entry) {
        std::vector<std::byte> bytecode;
        std::string diagnostics;
        GpuRef<ComputeShader> shader;
        EXPECT_EQ(api.compileKernel(kTestText, entry, bytecode, diagnostics), kGpuOk);
        EXPECT_EQ(device->createComputeShader(bytecode, entry, shader), kGpuOk);
        return shader;
    };
    const GpuRef<ComputeShader> throws = shaderFor("throws"), phases = shaderFor("phases"), first = shaderFor("first");
    // One group lets a single worker throw; 64 can let several throw in the same dispatch, and the
    // query still gives one kCpuOutOfMemory.
    for (const uint32_t groups : {1u, 64u}) {
        context->csSetShader(throws.get());
        context->dispatch(groups, 1, 1);
        context->end(*query);
        EXPECT_EQ(context->getData(*query), cpu::kCpuOutOfMemory) << groups << " groups";
    }
    context->csSetShader(phases.get());
    context->dispatch(1, 1, 1);  // makes the state
    throwInRuns = true;
    context->dispatch(64, 1, 1);
    // Put back before the query, which relies on dispatch having run all its parts by the time it
    // returns.
    throwInRuns = false;
    context->end(*query);
    EXPECT_EQ(context->getData(*query), cpu::kCpuOutOfMemory);
    ASSERT_NE(lastState, nullptr);
    // begin() cleared both counts for this dispatch, so the equality shows that the second phase
    // ran on every worker after the throw. Whether it began early isn't checked, as throwing
    // workers don't count their runs.
    EXPECT_EQ(lastState->secondPhases, lastState->workers);
    context->csSetShader(first.get());
    context->dispatch(4, 1, 1);
    context->end(*query);
    // The query before has already reported the failure, so it must not stick to the context.
    EXPECT_EQ(context->getData(*query), kGpuOk) << "the next dispatch runs as ever";
}

TEST(CpuDevice, CallsWithoutAResultReportTheirFailureAtTheNextQuery) {
    GpuRef<GpuDevice> device;
    GpuRef<GpuContext> context;
    ASSERT_EQ(cpu::cpuApi().createDevice(device, context), kGpuOk);
    GpuRef<CompletionQuery> query;
    ASSERT_EQ(device->createQuery(query), kGpuOk);
    context->dispatch(1, 1, 1);  // no kernel set
    context->end(*query);
    EXPECT_EQ(context->getData(*query), cpu::kCpuInvalidCall);
    // Asked again without another end(): reading the failure has cleared it.
    EXPECT_EQ(context->getData(*query), kGpuOk);  // reported once
    BufferDesc desc;
    // Every other field keeps its default, so the buffer is neither mappable nor structured and
    // both calls below are refused.
    desc.byteWidth = 64;
    GpuRef<DeviceBuffer> gpuOnly;
    ASSERT_EQ(device->createBuffer(desc, gpuOnly), kGpuOk);
    const void* mapped = nullptr;
    EXPECT_EQ(context->map(*gpuOnly, &mapped), cpu::kCpuInvalidCall);
    GpuRef<ShaderResourceView> view;
    EXPECT_EQ(device->createShaderResourceView(*gpuOnly, 4, view), cpu::kCpuInvalidCall);  // not structured
}

// Counts how often each unit of a forEachPart is handed out.
struct PartCounts {
    // Atomics can be neither copied nor moved, so the vector gets its full size at once and can't
    // grow. Each count starts at 0.
    std::vector<std::atomic<int>> seen;
    explicit PartCounts(uint64_t count) : seen(count) {}
    // Static with a void* self, so it can be passed as a plain function together with its data.
    // The range is half open, and the second bound in the loop keeps a range past the end from
    // writing outside the vector.
    static void count(void* self, uint64_t begin, uint64_t end) {
        auto& counts = static_cast<PartCounts*>(self)->seen;
        for (uint64_t i = begin; i < end && i < counts.size(); ++i) ++counts[i];
    }
};

TEST(CpuDevice, ItsBuffersAreHostMemorySharedOutOverItsWorkers) {
    GpuRef<GpuDevice> device;
    GpuRef<GpuContext> context;
    ASSERT_EQ(cpu::cpuApi().createDevice(device, context), kGpuOk);
    HostMemoryAccess* const host = context->hostMemoryAccess();
    ASSERT_NE(host, nullptr);

    // Covers no units at all, fewer units than a machine may have workers, and counts that don't
    // divide evenly.
    for (uint64_t count : {0u, 1u, 2u, 3u, 31u, 1000u, 65537u}) {
        PartCounts parts(count);
        host->forEachPart(count, &PartCounts::count, &parts);
        int wrong = 0;
        // Both a unit left out (0) and one handed out twice (2) count as wrong.
        for (const std::atomic<int>& n : parts.seen) wrong += n != 1;
        EXPECT_EQ(wrong, 0) << count << " units";
    }

    // The bytes written in place are the buffer's, for the views and the
    // clear: a clear over several parts, the last a short one.
    const uint32_t elements = 16384 * 3 + 5;
    BufferDesc desc;
    desc.byteWidth = elements * 4;
    desc.bindFlags = kBindShaderResource | kBindUnorderedAccess;
    desc.miscFlags = kMiscBufferStructured;
    desc.structureByteStride = 4;
    GpuRef<DeviceBuffer> buffer;
    ASSERT_EQ(device->createBuffer(desc, buffer), kGpuOk);
    GpuRef<UnorderedAccessView> view;
    ASSERT_EQ(device->createUnorderedAccessView(*buffer, elements, view), kGpuOk);
    std::byte* const bytes = host->bytes(*buffer);
    // Filled with another pattern first, so a part that the clear left out would show as
    // 0x11111111.
    std::memset(bytes, 0x11, desc.byteWidth);
    // The elements are 4 bytes wide, so only the first of the four values is used.
    context->clearUnorderedAccessViewUint(*view, {0xCAFEF00Du, 0, 0, 0});
    std::vector<uint32_t> words(elements);
    // Reads through the pointer taken before the clear, which must therefore have written to the
    // same memory.
    std::memcpy(words.data(), bytes, desc.byteWidth);
    EXPECT_EQ(words, std::vector<uint32_t>(elements, 0xCAFEF00Du));
}

TEST(CpuDevice, ABufferReadsTheHostsBytesInPlaceAndNeverWritesThem) {
    GpuApi& api = cpu::cpuApi();
    cpu::registerNativeKernels(kCopySet);
    GpuRef<GpuDevice> device;
    GpuRef<GpuContext> context;
    ASSERT_EQ(api.createDevice(device, context), kGpuOk);
    std::vector<std::byte> bytecode;
    std::string diagnostics;
    ASSERT_EQ(api.compileKernel(kCopyText, "copy", bytecode, diagnostics), kGpuOk);
    GpuRef<ComputeShader> copy;
    ASSERT_EQ(device->createComputeShader(bytecode, "copy", copy), kGpuOk);
    GpuRef<CompletionQuery> query;
    ASSERT_EQ(device->createQuery(query), kGpuOk);

    constexpr uint32_t kElements = 1000;
    BufferDesc desc;
    desc.byteWidth = kElements * 4;
    desc.bindFlags = kBindShaderResource | kBindUnorderedAccess;
    desc.miscFlags = kMiscBufferStructured;
    desc.structureByteStride = 4;
    GpuRef<DeviceBuffer> input, result;
    ASSERT_EQ(device->createBuffer(desc, input), kGpuOk);
    ASSERT_EQ(device->createBuffer(desc, result), kGpuOk);
    GpuRef<ShaderResourceView> inputView;
    GpuRef<UnorderedAccessView> inputWrites, resultView;
    ASSERT_EQ(device->createShaderResourceView(*input, kElements, inputView), kGpuOk);
    // The input needs a writable view as well, so that the clear below can write to it.
    ASSERT_EQ(device->createUnorderedAccessView(*input, kElements, inputWrites), kGpuOk);
    ASSERT_EQ(device->createUnorderedAccessView(*result, kElements, resultView), kGpuOk);
    HostMemoryAccess& host = *context->hostMemoryAccess();

    alignas(16) std::array<uint32_t, kElements> hostWords;
    // The product wraps modulo 2^32, and as the factor is odd each index gets a different word; a
    // shifted or partial copy can't pass for a whole one.
    for (uint32_t i = 0; i < kElements; ++i) hostWords[i] = i * 2654435761u;
    // A copy of its own, to show later that no write reached the host's array.
    const std::array<uint32_t, kElements> original = hostWords;
    // Copies whatever the input view shows at this moment into the result buffer and returns it,
    // so each call tells which bytes stand behind the input.
    auto copyInput = [&] {
        context->csSetShader(copy.get());
        context->csSetShaderResources({inputView.get(), nullptr, nullptr, nullptr});
        context->csSetUnorderedAccessViews({resultView.get(), nullptr});
        context->dispatch(1, 1, 1);
        context->end(*query);
        EXPECT_EQ(context->getData(*query), kGpuOk);
        std::array<uint32_t, kElements> got;
        std::memcpy(got.data(), host.bytes(*result), desc.byteWidth);
        return got;
    };

    // The views were made before this call, so they have to follow the buffer to the host's bytes
    // instead of keeping an address from their creation.
    host.readInPlace(*input, reinterpret_cast<const std::byte*>(hostWords.data()));
    EXPECT_EQ(copyInput(), original);  // the views read the host's bytes
    // Any write ends the reading in place and goes to the buffer's own bytes.
    context->clearUnorderedAccessViewUint(*inputWrites, {7, 0, 0, 0});
    EXPECT_EQ(hostWords, original);
    std::array<uint32_t, kElements> sevens;
    sevens.fill(7);
    EXPECT_EQ(copyInput(), sevens);

    // Needed again, because the clear ended the reading in place.
    host.readInPlace(*input, reinterpret_cast<const std::byte*>(hostWords.data()));
    const std::array<uint32_t, kElements> zeros{};
    // The second way to write, besides the clear: it too must leave the host's words alone.
    context->updateSubresource(*input, zeros.data());
    EXPECT_EQ(hostWords, original);
    EXPECT_EQ(copyInput(), zeros);

    host.readInPlace(*input, reinterpret_cast<const std::byte*>(hostWords.data()));
    host.readInPlace(*input, nullptr);  // the buffer's own bytes again, made anew
    // The address is asked for after the switch, since the buffer's own bytes are made anew by
    // then.
    std::memcpy(host.bytes(*input), zeros.data(), desc.byteWidth);
    EXPECT_EQ(copyInput(), zeros);
    EXPECT_EQ(hostWords, original);
}

// Each dispatch's workers share one scratch, made once by whichever asks
// first; a scratch that cannot be made is null for all of them.
TEST(GroupCounter, SharedScratchIsMadeOnceForEveryWorker) {
    for (const bool makeable : {true, false}) {
        // No thread claims a group, so the scratch must not depend on claiming one.
        cpu::GroupCounter groups(4, 1, 1);
        std::atomic<int> made{0};
        constexpr int kWorkers = 6;
        int* seen[kWorkers] = {};
        std::vector<std::thread> workers;
        for (int i = 0; i < kWorkers; ++i)
            workers.emplace_back([&, i] {
                // Each thread writes only its own slot, and the slots are read after the joins, so
                // seen needs no lock.
                seen[i] = groups.shared<int>([&] {
                    ++made;
                    return makeable ? std::make_unique<int>(42) : nullptr;
                });
            });
        for (std::thread& t : workers) t.join();
        // Holds for the null scratch too: a failed attempt is remembered and not repeated by the
        // other five threads.
        EXPECT_EQ(made.load(), 1);
        for (int* s : seen) {
            EXPECT_EQ(s, seen[0]);
            if (makeable && s) {
                EXPECT_EQ(*s, 42);
            }
        }
        EXPECT_EQ(seen[0] != nullptr, makeable);
    }
}

}  // namespace
}  // namespace lumeq::gpu::test
