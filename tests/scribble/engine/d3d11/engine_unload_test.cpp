// The process's engine when the plug-in's library goes away, each case in a
// child process that must end with status 0 and not hang: a real unload
// releases the engine's Direct3D objects; process exit leaves them to the
// system even while a render holds the frame lock, which a release would
// wait for forever.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace {

// The child's exit status, or -1 when it had to be ended after the deadline.
int runChild(const char* mode) {
    std::string command = std::string("\"") + LUMEQ_UNLOAD_CHILD + "\" " + mode + " \"" + LUMEQ_UNLOAD_MODULE + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -2;
    CloseHandle(process.hThread);
    // Generous for a loaded machine; a hang at exit never ends.
    DWORD status = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &status);
    } else {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

TEST(EngineUnload, EndsCleanlyInEveryWayAHostLetsGo) {
    for (const char* mode : {"unload", "unload-unused", "unload-after-failure", "exit-while-rendering"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(runChild(mode), 0);
    }
}

}  // namespace
