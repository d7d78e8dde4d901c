// Finding a name the user typed among the names a plug-in offers, and the
// nearest one to suggest when nothing matches.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumeq::render {

// The form two names are compared in: Unicode case folding and compatibility
// normalisation (NFKC_Casefold), so "SATURAÇÃO", "saturação" and a
// decomposed "saturac\u0327a\u0303o" are one name. Text that is not UTF-8 is
// left as it is.
std::string foldCase(std::string_view text);

// Levenshtein distance over code points, after case folding.
std::size_t editDistance(std::string_view a, std::string_view b);

// The candidate nearest to `typed`, or nothing when none is near enough to be
// a plausible typo (more than about a third of the name differs).
std::optional<std::string> nearestName(std::string_view typed, const std::vector<std::string>& candidates);

// " (did you mean 'X'?)" or "" when there is no plausible suggestion.
std::string suggestionSuffix(std::string_view typed, const std::vector<std::string>& candidates);

}  // namespace lumeq::render
