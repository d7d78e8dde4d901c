// Loads engine_unload_module, uses its engine, and ends in one of the ways a
// host ends with a plug-in: engine_unload_child MODE MODULE. Exit status 0
// when all went as it should.
//   unload            make the engine, FreeLibrary: the engine's device must be gone
//   unload-unused     FreeLibrary without ever making an engine
//   unload-after-failure
//                     one failed construction, then as unload
//   exit-while-rendering
//                     make the engine, leave a render holding the frame lock,
//                     return from main: the process must end, not hang
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <d3d11.h>

#include <cstdio>
#include <string>

namespace {

using MakeEngine = int (*)(int, void**);
using HoldFrameLock = int (*)();

template <class Function>
Function find(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    const std::string mode = argv[1];
    // Keeps Direct3D loaded after the module goes, so the device reference
    // handed out can still be released here.
    volatile auto keepD3D11 = &D3D11CreateDevice;
    (void)keepD3D11;

    HMODULE module = LoadLibraryA(argv[2]);
    if (!module) return 65;
    auto makeEngine = find<MakeEngine>(module, "lumeqTestMakeEngine");
    auto holdFrameLock = find<HoldFrameLock>(module, "lumeqTestHoldFrameLock");
    if (!makeEngine || !holdFrameLock) return 66;

    if (mode == "unload-unused") return FreeLibrary(module) ? 0 : 67;

    void* device = nullptr;
    if (int made = makeEngine(mode == "unload-after-failure", &device); made != 0) return 10 + made;
    if (mode == "exit-while-rendering") {
        if (int held = holdFrameLock(); held != 0) return 20 + held;
        return 0;  // the process ends with the render's thread inside the library
    }
    if (!FreeLibrary(module)) return 68;
    const ULONG left = static_cast<IUnknown*>(device)->Release();
    if (left != 0) {
        std::printf("the device still had %lu references after the unload\n", left);
        return 30;
    }
    return 0;
}
