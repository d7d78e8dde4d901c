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
#include <cstdlib>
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

// Errors with which Wine fails a start that never reached the program's own
// code: its Unix process died while it was being set up (1359, seen on loaded
// machines) or the system was short of something for a moment. Anything else
// (no such file, a bad image) is the answer and is not retried.
bool startMayBeRetried(DWORD error) {
    return error == ERROR_INTERNAL_ERROR || error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ||
           error == ERROR_NO_SYSTEM_RESOURCES || error == ERROR_COMMITMENT_LIMIT;
}

// Starts the program suspended, inheriting this launcher's handles so that it
// writes to the same standard output and error. A failed start ran none of the
// program, so starting it again is safe.
bool startProgram(const wchar_t* commandLine, PROCESS_INFORMATION& program) {
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        std::wstring command(commandLine);  // CreateProcessW may write into the command line
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                           &startup, &program)) {
            return true;
        }
        const DWORD error = GetLastError();
        if (attempt == kAttempts || !startMayBeRetried(error)) {
            std::fprintf(stderr, "lumeq_wine_launcher: cannot start %ls (error %lu, attempt %d)\n", commandLine, error,
                         attempt);
            return false;
        }
        std::fprintf(stderr, "lumeq_wine_launcher: start failed with error %lu, trying again\n", error);
        Sleep(static_cast<DWORD>(200 * attempt));
    }
}

}  // namespace

int main() {
    // First of all, the sign that Wine started this launcher: wine-run.sh
    // tries a start again only where the sign is missing.
    if (const wchar_t* marker = _wgetenv(L"LUMEQ_LAUNCHER_MARKER"); marker != nullptr && *marker != L'\0') {
        const HANDLE file =
            CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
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
    PROCESS_INFORMATION program{};
    if (!startProgram(rest, program)) return 127;
    if (job != nullptr) AssignProcessToJobObject(job, program.hProcess);
    ResumeThread(program.hThread);
    CloseHandle(program.hThread);
    WaitForSingleObject(program.hProcess, INFINITE);
    DWORD status = 1;
    if (!GetExitCodeProcess(program.hProcess, &status)) status = 1;
    CloseHandle(program.hProcess);
    return static_cast<int>(status);
}
