#include <windows.h>

#include "host/dynamic_library.hpp"
#include "host/library_file_check.hpp"

namespace lumeq::host::platform {

void* openLibrary(const std::filesystem::path& path, std::string& error) {
    // Checked first, as on Linux: a file cut short gets a line that says so
    // rather than a loader's error number.
    if (std::string problem = libraryFileProblem(path); !problem.empty()) {
        error = std::move(problem);
        return nullptr;
    }
    HMODULE library = LoadLibraryW(path.c_str());
    if (library == nullptr) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(library);
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) {
    if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace lumeq::host::platform
