#include <dlfcn.h>

#include "host/dynamic_library.hpp"
#include "host/library_file_check.hpp"

namespace lumeq::host::platform {

void* openLibrary(const std::filesystem::path& path, std::string& error) {
    // Checked first: the loader would map a file cut short and die touching it.
    if (std::string problem = libraryFileProblem(path); !problem.empty()) {
        error = std::move(problem);
        return nullptr;
    }
    // Local symbols: two plug-ins exporting the same entry points must not meet.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* message = dlerror();
        error = message != nullptr ? message : "dlopen failed";
    }
    return library;
}

void* findSymbol(void* library, const char* name) { return dlsym(library, name); }

void closeLibrary(void* library) {
    if (library != nullptr) dlclose(library);
}

}  // namespace lumeq::host::platform
