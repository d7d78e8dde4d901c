// A library that holds the process's engine as the Scribble plug-in does
// (the shared holder, released by the plug-in's own DllMain), made on the
// probe kernels so that it renders under Wine too. Loaded, used and unloaded
// by engine_unload_child.
#include "tests/gpu/d3d11/probe_api.hpp"
#include "scribble/engine/compute_engine.hpp"
#include "gpu/d3d11/d3d11_api.hpp"
#include "scribble/engine/shared_engine_windows.hpp"

#include <array>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace lumeq::gpu;
using namespace lumeq::gpu::d3d11;
using namespace lumeq::gpu::d3d11::test;
using namespace lumeq::scribble::engine;

namespace {

ProbeApi& probeApi() {
    static ProbeApi* api = [] {
        auto* made = new ProbeApi(d3d11Api());  // outlives the engine, whenever that goes
        made->replaceWithProbeKernels();
        return made;
    }();
    return *api;
}

bool renderOnce(ComputeEngine& engine, lumeq::Abort abort) {
    const OfxRectI bounds{0, 0, 40, 30};
    std::vector<float> source(40 * 30 * 4, 0.5f), output(40 * 30 * 4, 0.0f);
    const FrameImages images{{reinterpret_cast<const std::byte*>(source.data()), bounds, 40 * 16},
                             {reinterpret_cast<std::byte*>(output.data()), bounds, 40 * 16},
                             bounds};
    return engine.executeFrame(images, lumeq::scribble::settingsWithControls({}), abort, 1);
}

HANDLE holdingLock = nullptr;
HANDLE neverSet = nullptr;

bool blockWhileHoldingTheLock(void*) {
    SetEvent(holdingLock);
    WaitForSingleObject(neverSet, INFINITE);
    return true;
}

}  // namespace

// Makes the engine (after one failed construction when asked) and renders a
// frame. On success *device receives one reference to the engine's Direct3D
// device, for the caller to see when it goes. 0 on success.
extern "C" __declspec(dllexport) int lumeqTestMakeEngine(int failFirst, void** device) try {
    if (failFirst) {
        try {
            sharedEngineHolder().get([] { return std::make_unique<ComputeEngine>("", d3d11Api()); });
            return 2;  // the empty source should not have compiled
        } catch (const std::runtime_error&) {
        }
    }
    ComputeEngine& engine = sharedEngineHolder().get([] { return std::make_unique<ComputeEngine>("", probeApi()); });
    if (!renderOnce(engine, {})) return 3;
    *device = probeApi().takeKeptDevice();
    return 0;
} catch (const std::exception&) {
    return 4;
}

// Starts a render on a thread of its own that stops, holding the frame lock,
// inside the abort callback for good; returns once it is there.
extern "C" __declspec(dllexport) int lumeqTestHoldFrameLock() {
    holdingLock = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    neverSet = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ComputeEngine& engine = sharedEngineHolder().get([] { return std::make_unique<ComputeEngine>("", probeApi()); });
    std::thread([&engine] { renderOnce(engine, {&blockWhileHoldingTheLock, nullptr}); }).detach();
    return WaitForSingleObject(holdingLock, 60000) == WAIT_OBJECT_0 ? 0 : 5;
}
