/*
 * Builds the catalog by loading the bundle binaries found in the plug-in folders, then resolves a
 * typed name against it. A bundle that fails is recorded as a problem instead of ending the
 * search, and those records later let findEffect tell a broken effect from an unknown one. Names
 * are tried against the loaded effects first, then against the file names of broken bundles, and
 * only then refused.
 */
#include "tools/lumeq_render/effect_catalog.hpp"

#include <cctype>
#include <filesystem>
#include <set>

#include "tools/lumeq_render/effect_host.hpp"
#include "tools/lumeq_render/exit_codes.hpp"
#include "tools/lumeq_render/name_match.hpp"
#include "tools/lumeq_render/plugin_search.hpp"

namespace lumeq::render {

// "com.example.Blur" gives "blur"; an identifier without a dot is used whole.
std::string shortNameOf(const std::string& identifier) {
    const std::size_t dot = identifier.find_last_of('.');
    return foldCase(dot == std::string::npos ? identifier : identifier.substr(dot + 1));
}

Catalog discoverEffects() {
    Catalog catalog;
    std::set<std::string> identifiers;
    for (const std::string& binary : findBundleBinaries(pluginFolders())) {
        // The try encloses one binary, so a failure keeps the effects already gathered and the
        // loop goes on to the next.
        try {
            for (const PluginSummary& plugin : summarisePlugins(binary)) {
                // insert reports false for an identifier seen before, so the order in which
                // findBundleBinaries lists the binaries decides which copy is used.
                if (!identifiers.insert(plugin.identifier).second) continue;
                catalog.effects.push_back(EffectEntry{plugin.identifier, plugin.label, shortNameOf(plugin.identifier),
                                                      binary, plugin.versionMajor, plugin.versionMinor});
            }
        } catch (const Failure& failure) {
            catalog.problems.push_back(BundleProblem{binary, failure.what()});
        }
    }
    return catalog;
}

namespace {

// Letters and digits only, folded: "QYX - Pixel Sort", "QYXPixelSort" and
// "qyxpixelsort" are one name.
std::string squeezed(std::string_view text) {
    std::string kept;
    for (const char c : foldCase(text)) {
        // isalnum is undefined for a negative char, hence the cast. Bytes from 0x80 up belong to
        // non-ASCII characters and are kept, so a name in another script is not squeezed to
        // nothing.
        if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) kept += c;
    }
    return kept;
}

// Whether the user, typing `typed`, meant the effect of a bundle that did not
// load: its file name holds the name typed (an identifier's last part, a
// label, a short name).
bool namesBundle(const std::string& typed, const std::string& binary) {
    const std::size_t dot = typed.find_last_of('.');
    const std::string name = squeezed(dot == std::string::npos ? typed : typed.substr(dot + 1));
    const std::string stem = squeezed(std::filesystem::path(binary).stem().string());
    // Containment is tested both ways: "blur" is found in the stem "exampleblur", and a stem
    // "blur" in the typed "exampleblur". The empty checks matter because searching for an empty
    // string succeeds, which would match any bundle.
    return !name.empty() && !stem.empty() &&
           (stem.find(name) != std::string::npos || name.find(stem) != std::string::npos);
}

}  // namespace

// The result refers into `catalog`, which must outlive it.
const EffectEntry& findEffect(const Catalog& catalog, const std::string& typed) {
    for (const EffectEntry& effect : catalog.effects) {
        if (effect.identifier == typed || effect.label == typed || effect.shortName == typed) return effect;
    }
    const std::string folded = foldCase(typed);
    for (const EffectEntry& effect : catalog.effects) {
        if (foldCase(effect.identifier) == folded || foldCase(effect.label) == folded ||
            foldCase(effect.shortName) == folded) {
            return effect;
        }
    }
    // Broken bundles are consulted only after the loaded effects, so this loose match on file
    // names cannot hide an effect that works.
    for (const BundleProblem& problem : catalog.problems) {
        if (namesBundle(typed, problem.binary)) throw Failure(ExitCode::pluginUnusable, problem.message);
    }
    // With no effects there are no names to suggest, so the first recorded problem, if there is
    // one, is quoted instead.
    if (catalog.effects.empty()) {
        std::string message = "unknown effect '" + typed + "': no effects found on the plug-in path";
        if (!catalog.problems.empty()) message += " (" + catalog.problems.front().message + ")";
        throw Failure(ExitCode::unknownEffect, message);
    }
    std::vector<std::string> names;
    for (const EffectEntry& effect : catalog.effects) {
        names.push_back(effect.shortName);
        names.push_back(effect.identifier);
        names.push_back(effect.label);
    }
    throw Failure(ExitCode::unknownEffect, "unknown effect '" + typed + "'" + suggestionSuffix(typed, names) +
                                               "; 'lumeq-render list' shows the effects found");
}

}  // namespace lumeq::render
