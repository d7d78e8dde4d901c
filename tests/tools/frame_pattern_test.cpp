// Frame patterns, frame ranges and name suggestions, on their own.
#include <gtest/gtest.h>

#include "tools/lumeq_render/frame_sequence.hpp"
#include "tools/lumeq_render/name_match.hpp"

namespace lumeq::render {
namespace {

struct PatternCase {
    const char* pattern;
    int frame;
    const char* expected;  // null: not a pattern
};

TEST(FramePattern, NamesTheFileOfEachFrame) {
    const PatternCase cases[] = {
        {"frame.####.exr", 7, "frame.0007.exr"},
        {"a/b/shot_v2.%04d.png", 12, "a/b/shot_v2.0012.png"},
        {"x.%d.png", 5, "x.5.png"},
        {"f.##.exr", 123, "f.123.exr"},  // wider numbers are not cut
        {"f.####.exr", -3, "f.-003.exr"},  // as printf pads them
        {"a#b/take.##.tif", 4, "a#b/take.04.tif"},  // only the file name is a pattern
        {"plain.exr", 1, nullptr},
        {"100%.png", 1, nullptr},
        {"odd.%4d.png", 1, nullptr},
        {"dir#/plain.exr", 1, nullptr},
    };
    for (const PatternCase& c : cases) {
        const auto pattern = FramePattern::parse(c.pattern);
        if (!c.expected) {
            EXPECT_FALSE(pattern) << c.pattern;
            continue;
        }
        ASSERT_TRUE(pattern) << c.pattern;
        EXPECT_EQ(pattern->pathFor(c.frame), c.expected) << c.pattern;
    }
}

TEST(FrameRange, ReadsRangesAndSingleFrames) {
    struct Case {
        const char* text;
        bool valid;
        int first;
        int last;
    };
    const Case cases[] = {
        {"1-10", true, 1, 10},
        {"5", true, 5, 5},
        {"-5--1", true, -5, -1},
        {"-3-2", true, -3, 2},
        {"7-7", true, 7, 7},
        {"3-1", false, 0, 0},
        {"a-b", false, 0, 0},
        {"", false, 0, 0},
        {"1-", false, 0, 0},
        {"-", false, 0, 0},
        {"1-2-3", false, 0, 0},
        {"1.5-3", false, 0, 0},
        {"99999999999-1", false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto range = parseFrameRange(c.text);
        ASSERT_EQ(range.has_value(), c.valid) << c.text;
        if (!range) continue;
        EXPECT_EQ(range->first, c.first) << c.text;
        EXPECT_EQ(range->last, c.last) << c.text;
    }
}

TEST(NearestName, SuggestsPlausibleTyposOnly) {
    const std::vector<std::string> names{"pixelsort", "scribble", "Amount", "Noir digital"};
    EXPECT_EQ(nearestName("pixlesort", names), "pixelsort");
    EXPECT_EQ(nearestName("SCRIBBLE", names), "scribble");
    EXPECT_EQ(nearestName("amout", names), "Amount");
    EXPECT_EQ(nearestName("pixel", names), "pixelsort");  // a beginning
    EXPECT_EQ(nearestName("noir", names), "Noir digital");
    EXPECT_EQ(nearestName("zzzzzz", names), std::nullopt);
    EXPECT_EQ(nearestName("a", names), std::nullopt);
    EXPECT_EQ(nearestName("x", {}), std::nullopt);
}

// Names as Portuguese speakers type them: any case, composed or decomposed
// accents (NFD comes from some keyboards and file systems).
TEST(FoldCase, MatchesUnicodeCaseAndNormalisation) {
    struct Case {
        const char* typed;
        const char* name;
        bool same;
    } const cases[] = {
        {"CROMÁTICO VERTICAL", "Cromático vertical", true},
        {"SATURAÇÃO", "Saturação", true},
        {"Satura\u0063\u0327\u0061\u0303o", "Saturação", true},  // decomposed ç and ã
        {"PRÉ-MULTIPLICAÇÃO", "Pré-multiplicação", true},
        {"Saturacao", "Saturação", false},  // the accents are the name's
        {"straße", "STRASSE", true},
        {"pixelsort", "PixelSort", true},
        {"\xff\xfe", "\xff\xfe", true},  // not UTF-8: compared as given
    };
    for (const Case& c : cases) EXPECT_EQ(foldCase(c.typed) == foldCase(c.name), c.same) << c.typed;
    EXPECT_EQ(editDistance("Saturacao", "SATURAÇÃO"), 2u);  // letters, not bytes
    EXPECT_EQ(nearestName("Saturacão", {"Saturação", "Luminosidade"}), "Saturação");
}

}  // namespace
}  // namespace lumeq::render
