// Reads the export directory of the loaded module: its named exports, and a
// placeholder for every function exported by ordinal alone.
#include "tests/host/exported_symbols.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace lumeq::host::test {

std::optional<std::set<std::string>> exportedSymbols(const std::filesystem::path& binary) {
    // This finds a module already in the process and adds no reference to it, so there is nothing
    // to release afterwards.
    HMODULE module = GetModuleHandleW(binary.c_str());
    if (module == nullptr) return std::nullopt;
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::set<std::string> symbols;
    // No export directory gives an empty set, which callers can tell from the missing value
    // returned for a module that is not loaded.
    if (directory.VirtualAddress == 0) return symbols;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) symbols.insert(reinterpret_cast<const char*>(base + names[i]));
    // The number is a running index, not the export's real ordinal: with two names and three
    // functions, the loop adds just "#ordinal2".
    for (DWORD i = exports->NumberOfNames; i < exports->NumberOfFunctions; ++i)
        symbols.insert("#ordinal" + std::to_string(i));
    return symbols;
}

}  // namespace lumeq::host::test
