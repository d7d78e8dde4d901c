#include "tools/lumeq_render/name_match.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <numeric>

namespace lumeq::render {
namespace {

// Code points of the folded text: distances count letters, not bytes.
std::u32string codePoints(std::string_view text) {
    const std::string folded = foldCase(text);
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(folded);
    std::u32string points;
    for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) points.push_back(unicode.char32At(i));
    return points;
}

}  // namespace

std::string foldCase(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status) || fold == nullptr) return std::string(text);
    const icu::UnicodeString folded = fold->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
    if (U_FAILURE(status)) return std::string(text);  // not UTF-8: compared as typed
    std::string out;
    folded.toUTF8String(out);
    return out;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    const std::u32string x = codePoints(a);
    const std::u32string y = codePoints(b);
    std::vector<std::size_t> row(y.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= x.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t substitution = diagonal + (x[i - 1] == y[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[y.size()];
}

std::optional<std::string> nearestName(std::string_view typed, const std::vector<std::string>& candidates) {
    std::optional<std::string> best;
    std::size_t bestDistance = 0;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = editDistance(typed, candidate);
        if (!best || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    if (!best) return std::nullopt;
    const std::size_t allowed =
        std::max<std::size_t>(2, std::max(codePoints(typed).size(), codePoints(*best).size()) / 3);
    if (bestDistance <= allowed) return best;
    // A beginning ("pixel" for "pixelsort") is a plausible intent however short.
    const std::string foldedTyped = foldCase(typed);
    if (codePoints(typed).size() >= 3) {
        for (const std::string& candidate : candidates) {
            if (foldCase(candidate).starts_with(foldedTyped)) return candidate;
        }
    }
    return std::nullopt;
}

std::string suggestionSuffix(std::string_view typed, const std::vector<std::string>& candidates) {
    const auto nearest = nearestName(typed, candidates);
    if (!nearest) return "";
    return " (did you mean '" + *nearest + "'?)";
}

}  // namespace lumeq::render
