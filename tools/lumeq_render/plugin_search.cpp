#include "tools/lumeq_render/plugin_search.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "host/bundle_layout.hpp"
#include "host/host.hpp"
#include "host/plugin_library.hpp"

namespace lumeq::render {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStandardFolder = "/usr/OFX/Plugins";
constexpr int kMaxDepth = 6;

bool isBundle(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.size() > std::string(host::kBundleSuffix).size() && name.ends_with(host::kBundleSuffix);
}

// The bundle's binary for this platform, or nothing when it has none.
std::optional<fs::path> bundleBinary(const fs::path& bundle) {
    try {
        return host::resolvePluginBinary(bundle);
    } catch (const host::HostError&) {
        return std::nullopt;
    }
}

void collect(const fs::path& folder, int depth, std::vector<std::string>& binaries, std::set<fs::path>& seen) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());  // the same order on every machine
    for (const fs::path& entry : entries) {
        if (isBundle(entry)) {
            const std::optional<fs::path> binary = bundleBinary(entry);
            std::error_code binaryError;
            if (binary && seen.insert(fs::weakly_canonical(*binary, binaryError)).second) {
                binaries.push_back(binary->string());
            }
        } else if (depth < kMaxDepth) {
            collect(entry, depth + 1, binaries, seen);
        }
    }
}

// The build tree's bundles belong to the program built beside them; an
// installed copy of the program looks only where installed plug-ins live.
[[maybe_unused]] bool runningFromBuildTree(const char* buildProgramFolder) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return false;
    const fs::path here = fs::weakly_canonical(self.parent_path(), ec);
    const fs::path built = fs::weakly_canonical(buildProgramFolder, ec);
    return !ec && here == built;
}

}  // namespace

std::vector<std::string> pluginFolders() {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("OFX_PLUGIN_PATH")) {
        std::string list = path;
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t colon = std::min(list.find(':', start), list.size());
            if (colon > start) folders.push_back(list.substr(start, colon - start));
            start = colon + 1;
        }
    }
#if defined(LUMEQ_BUILD_BUNDLE_DIR) && defined(LUMEQ_BUILD_PROGRAM_DIR)
    if (runningFromBuildTree(LUMEQ_BUILD_PROGRAM_DIR)) folders.push_back(LUMEQ_BUILD_BUNDLE_DIR);
#endif
    folders.push_back(kStandardFolder);
    return folders;
}

std::vector<std::string> findBundleBinaries(const std::vector<std::string>& folders) {
    std::vector<std::string> binaries;
    std::set<fs::path> seen;
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (fs::is_directory(folder, ec)) collect(folder, 0, binaries, seen);
    }
    return binaries;
}

}  // namespace lumeq::render
