/*
 * Prints the discovered effects to standard output as an aligned table. Problems go to
 * userErrors() instead, so redirected output holds the listing alone. They are reported first and
 * settle the exit code, which the empty and the filled listing both return. The effects are then
 * walked twice, once to measure the columns and once to print them.
 */
#include <algorithm>
#include <cstdio>

#include "tools/lumeq_render/commands.hpp"
#include "tools/lumeq_render/effect_catalog.hpp"
#include "tools/lumeq_render/library_chatter.hpp"
#include "tools/lumeq_render/plugin_search.hpp"
#include "tools/lumeq_render/text_layout.hpp"

namespace lumeq::render {

void reportError(const std::string& message) { std::fprintf(userErrors(), "lumeq-render: %s\n", message.c_str()); }

void reportNote(const std::string& message) { std::fprintf(userErrors(), "lumeq-render: note: %s\n", message.c_str()); }

ExitCode runList() {
    const Catalog catalog = discoverEffects();
    // The other bundles are listed; the run still says that one is unusable.
    for (const BundleProblem& problem : catalog.problems) reportError(problem.message);
    const ExitCode code = catalog.problems.empty() ? ExitCode::ok : ExitCode::pluginUnusable;
    // Finding nothing is not a failure in itself: with no problems reported, the code is still ok.
    if (catalog.effects.empty()) {
        std::string folders;
        for (const std::string& folder : pluginFolders()) folders += (folders.empty() ? "" : ", ") + folder;
        std::printf("No effects found in %s.\n", folders.c_str());
        return code;
    }
    // Starting from the headings' widths keeps a column as wide as its title when its values are
    // shorter.
    std::size_t shortWidth = displayWidth("SHORT NAME");
    std::size_t labelWidth = displayWidth("LABEL");
    std::size_t identifierWidth = displayWidth("IDENTIFIER");
    for (const EffectEntry& effect : catalog.effects) {
        shortWidth = std::max(shortWidth, displayWidth(effect.shortName));
        labelWidth = std::max(labelWidth, displayWidth(effect.label));
        identifierWidth = std::max(identifierWidth, displayWidth(effect.identifier));
    }
    std::printf("%s  %s  %s  VERSION  BUNDLE\n", padRight("SHORT NAME", shortWidth).c_str(),
                padRight("LABEL", labelWidth).c_str(), padRight("IDENTIFIER", identifierWidth).c_str());
    for (const EffectEntry& effect : catalog.effects) {
        // Padded below to 7, the length of VERSION, so "1.2" gains four spaces; BUNDLE comes last
        // and needs no padding.
        const std::string version = std::to_string(effect.versionMajor) + "." + std::to_string(effect.versionMinor);
        std::printf("%s  %s  %s  %s  %s\n", padRight(effect.shortName, shortWidth).c_str(),
                    padRight(effect.label, labelWidth).c_str(), padRight(effect.identifier, identifierWidth).c_str(),
                    padRight(version, 7).c_str(), effect.binary.c_str());
    }
    return code;
}

}  // namespace lumeq::render
