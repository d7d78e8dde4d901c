// The platform's loader behind three functions; one source file per platform.
#pragma once

#include <filesystem>
#include <string>

namespace lumeq::host::platform {

// Null on failure, with the loader's message in `error`.
void* openLibrary(const std::filesystem::path& path, std::string& error);
void* findSymbol(void* library, const char* name);
void closeLibrary(void* library);

}  // namespace lumeq::host::platform
