// Starts the program named by the rest of its command line, waits for it and
// ends with the exit status the program ended with, as Windows reports it.
// Under Wine the program's Unix process goes on after that status is final,
// tearing down what Wine's Direct3D runs on (OpenGL, llvmpipe); the Wine server
// kills it with SIGKILL if that takes longer than half a second, which a loaded
// machine can make it do. Run directly, the program's status would then be that
// signal; through this launcher it stays the program's own.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The command line after its first argument (this program's name), parsed as
// Windows parses argv[0]: up to the closing quote, or to the first blank.
const wchar_t* afterFirstArgument(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"') ++line;
        if (*line == L'"') ++line;
    } else {
        while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

}  // namespace

int main() {
    const wchar_t* const rest = afterFirstArgument(GetCommandLineW());
    if (*rest == L'\0') {
        std::fputs("usage: lumeq_wine_launcher PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    // The program goes into a job that ends it when this launcher ends, so that
    // a launcher stopped by a test's timeout does not leave it running (and
    // holding the test's output open). The processes the program starts stay
    // out of the job: among them are the prefix's own (its desktop, its
    // services), which other tests go on using.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags =
            JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    std::wstring command(rest);  // CreateProcessW may write into the command line
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION program{};
    // Inherited handles: the program writes to this launcher's standard output and error.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &program)) {
        std::fprintf(stderr, "lumeq_wine_launcher: cannot start %ls (error %lu)\n", rest, GetLastError());
        return 127;
    }
    if (job != nullptr) AssignProcessToJobObject(job, program.hProcess);
    ResumeThread(program.hThread);
    CloseHandle(program.hThread);
    WaitForSingleObject(program.hProcess, INFINITE);
    DWORD status = 1;
    if (!GetExitCodeProcess(program.hProcess, &status)) status = 1;
    CloseHandle(program.hProcess);
    return static_cast<int>(status);
}
