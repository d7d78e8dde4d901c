// lumeq-render's executable: catches the stop signals first, then loads the
// program's library (beside the executable in the build tree, in
// ../libexec/lumeq when installed) and runs it. It uses the C runtime alone, so
// that it starts in a moment.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "program_entry.hpp"
#include "stop_signals.hpp"

namespace {

constexpr int kBrokenInstallation = 1;

// The folder of this executable, or "." when the system does not say.
void executableFolder(char (&folder)[PATH_MAX]) {
    const ssize_t length = ::readlink("/proc/self/exe", folder, sizeof folder - 1);
    folder[length > 0 ? length : 0] = '\0';
    char* slash = std::strrchr(folder, '/');
    if (slash) {
        *slash = '\0';
    } else {
        std::strcpy(folder, ".");
    }
}

}  // namespace

int main(int argc, char** argv) {
    lumeq::render::catchStopSignals();

    char folder[PATH_MAX];
    executableFolder(folder);
    char candidates[2][PATH_MAX + 64];
    std::snprintf(candidates[0], sizeof candidates[0], "%s/%s", folder, LUMEQ_RENDER_LIBRARY);
    std::snprintf(candidates[1], sizeof candidates[1], "%s/%s/%s", folder, LUMEQ_RENDER_INSTALLED_LIBRARY_DIR,
                  LUMEQ_RENDER_LIBRARY);
    for (const char* candidate : candidates) {
        if (::access(candidate, F_OK) != 0) continue;
        void* library = ::dlopen(candidate, RTLD_NOW | RTLD_LOCAL);
        const auto entry = library ? reinterpret_cast<LumeqRenderEntry>(::dlsym(library, LUMEQ_RENDER_ENTRY)) : nullptr;
        if (!entry) {
            std::fprintf(stderr, "lumeq-render: cannot load %s: %s\n", candidate, ::dlerror());
            return kBrokenInstallation;
        }
        return entry(argc, argv, &lumeq::render::caughtStopSignal());
    }
    std::fprintf(stderr, "lumeq-render: the program's library is missing (neither %s nor %s)\n", candidates[0],
                 candidates[1]);
    return kBrokenInstallation;
}
