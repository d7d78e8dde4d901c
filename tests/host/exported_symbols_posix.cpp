/*
 * Runs `nm` on the binary through a pipe and collects the third field of each output line in a
 * set, so repeated names collapse.
 */
#include "tests/host/exported_symbols.hpp"

#include <array>
#include <cstdio>
#include <sstream>

namespace lumeq::host::test {

std::optional<std::set<std::string>> exportedSymbols(const std::filesystem::path& binary) {
    FILE* pipe = popen(("nm -D --defined-only '" + binary.string() + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::set<std::string> symbols;
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), pipe) != nullptr) {
        std::istringstream fields(line.data());
        std::string address, type, name;
        if (fields >> address >> type >> name) symbols.insert(name);
    }
    // The exit status arrives only now; a failure discards the names already read.
    if (pclose(pipe) != 0) return std::nullopt;
    return symbols;
}

}  // namespace lumeq::host::test
