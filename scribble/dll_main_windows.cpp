// Windows: what the Scribble library does when it is unloaded. At process
// exit (reserved not null) the engine is left alone: the other threads have
// already been ended, a render among them may have held the frame lock, and
// the loader lock is held. At a real unload (FreeLibrary) the engine is
// released while holding its frame lock.
#include "scribble/engine/shared_engine_windows.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*library*/, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH) lumeq::scribble::engine::releaseSharedComputeEngine(reserved != nullptr);
    return TRUE;
}
