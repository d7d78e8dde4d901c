// The effects found on the plug-in search path, and finding the one the user
// named by identifier, label or short name.
#pragma once

#include <string>
#include <vector>

namespace lumeq::render {

struct EffectEntry {
    std::string identifier;  // "com.qyx.lumeq.pixelsort"
    std::string label;  // "QYX - Pixel Sort"
    std::string shortName;  // "pixelsort": the identifier's last part
    std::string binary;
    unsigned versionMajor = 0;
    unsigned versionMinor = 0;
};

// A bundle found on the plug-in path that could not be used.
struct BundleProblem {
    std::string binary;
    std::string message;  // one line, naming the binary and the reason
};

struct Catalog {
    std::vector<EffectEntry> effects;  // an identifier found twice: the first one wins
    std::vector<BundleProblem> problems;
};

Catalog discoverEffects();

std::string shortNameOf(const std::string& identifier);

// Exact identifier, label or short name first, then the same ignoring case.
// Throws Failure(pluginUnusable) when the name is that of a bundle that could
// not be used, else Failure(unknownEffect) with the nearest name suggested.
const EffectEntry& findEffect(const Catalog& catalog, const std::string& typed);

}  // namespace lumeq::render
