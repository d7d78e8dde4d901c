// The names that a plug-in binary exports, read the platform's way.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace lumeq::host::test {

// Every defined symbol the dynamic loader can see; no value when the binary
// could not be read. On Windows the binary must already be loaded.
std::optional<std::set<std::string>> exportedSymbols(const std::filesystem::path& binary);

}  // namespace lumeq::host::test
