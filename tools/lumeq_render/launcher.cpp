// lumeq-render's executable: blocks the stop signals first, then executes the
// program itself (lumeq-render-program, beside it in the build tree, in
// ../libexec/lumeq when installed), which takes them once its handlers are in
// place. Loading OpenImageIO and the libraries under it takes a few tenths of
// a second, in which a program linked to them would otherwise die of any
// signal by its default action. The launcher uses the C runtime alone, so
// that it starts in a moment.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/lumeq_render/stop_signals.hpp"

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

int main(int, char** argv) {
    lumeq::render::blockStopSignals();

    char folder[PATH_MAX];
    executableFolder(folder);
    char candidates[2][PATH_MAX + 64];
    std::snprintf(candidates[0], sizeof candidates[0], "%s/%s", folder, LUMEQ_RENDER_PROGRAM);
    std::snprintf(candidates[1], sizeof candidates[1], "%s/%s/%s", folder, LUMEQ_RENDER_INSTALLED_PROGRAM_DIR,
                  LUMEQ_RENDER_PROGRAM);
    for (const char* candidate : candidates) {
        if (::access(candidate, F_OK) != 0) continue;
        ::execv(candidate, argv);
        std::fprintf(stderr, "lumeq-render: cannot run %s: %s\n", candidate, std::strerror(errno));
        return kBrokenInstallation;
    }
    std::fprintf(stderr, "lumeq-render: the program is missing (neither %s nor %s)\n", candidates[0], candidates[1]);
    return kBrokenInstallation;
}
