// The line match between two revisions, on short made-up bodies: which old line goes to
// which new one, whether by its bytes or only by its shape, and which matches shift alone.
//
// A body is written as words, one a line of two bytes: the whole word stands for the
// line's bytes, its first letter for its shape, so that "K1" and "K2" have the same shape
// and other bytes (a line whose address operand changed).
#include "analysis/carry_match.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t BASE = 020000;
constexpr uint32_t LINE_BYTES = 2;

std::vector<CarryLine> body(const std::string& words, size_t filler, char fillerShape) {
    std::vector<std::string> tokens;
    // Lines in front that match nothing on the other side: unique words of their own shape.
    for (size_t k = 0; k < filler; ++k) tokens.push_back(std::string(1, fillerShape) + std::to_string(k));
    std::istringstream in(words);
    for (std::string word; in >> word;) tokens.push_back(word);
    std::vector<CarryLine> lines;
    for (const std::string& token : tokens) {
        CarryLine line;
        line.address = BASE + LINE_BYTES * static_cast<uint32_t>(lines.size());
        line.length = LINE_BYTES;
        line.exact = std::hash<std::string>{}(token);
        line.shape = std::hash<std::string>{}(token.substr(0, 1) + "/shape");
        lines.push_back(line);
    }
    return lines;
}

// The match of each old line, as the cases write it: "-" for none, else its new line's
// number (fillers not counted), "m" behind it for a match by shape only, "i" for an island.
std::string matchText(const CarryMatch& match, size_t filler) {
    std::string text;
    for (size_t i = filler; i < match.newOf.size(); ++i) {
        if (!text.empty()) text += ' ';
        if (match.newOf[i] < 0) {
            text += '-';
            continue;
        }
        text += std::to_string(match.newOf[i] - static_cast<int32_t>(filler));
        if (match.quality[i] == MATCH_MASKED) text += 'm';
        if (match.island[i]) text += 'i';
    }
    return text;
}

struct MatchCase {
    const char* what;
    const char* old;
    const char* now;
    const char* expected; // the old lines' matches
    size_t filler = 0;    // lines in front on each side, too many for a line-by-line alignment
};

const MatchCase MATCH_CASES[] = {
    {"SameBodies", "A B C D E", "A B C D E", "0 1 2 3 4"},
    {"LineInserted", "A B C D E F G H", "A B C D X E F G H", "0 1 2 3 5 6 7 8"},
    {"LineDeleted", "A B C D X E F G H", "A B C D E F G H", "0 1 2 3 - 4 5 6 7"},
    // A line whose bytes changed but not its shape: matched, by shape only.
    {"ShapeOnly", "A B C D K1 E F G H", "A B C D K2 E F G H", "0 1 2 3 4m 5 6 7 8"},
    // A line of another shape matches nothing, however it stands.
    {"OtherShape", "A B C D K1 E F G H", "A B C D Q1 E F G H", "0 1 2 3 - 5 6 7 8"},
    // Between the anchors the equal bytes are aligned first: K1 goes to K1, not to K2,
    // which an alignment by shape would take first.
    {"ExactBeforeShape", "A B C D K1 M E F G H", "A B C D K2 K1 M E F G H", "0 1 2 3 5 6 7 8 9 10"},
    {"ExactBeforeShapeBehind", "A B C D M K1 E F G H", "A B C D M K1 K2 E F G H", "0 1 2 3 4 5 7 8 9 10"},
    // Two lines of one shape in both gaps, in order, each by shape only.
    {"ShapesInOrder", "A B C D K1 K2 E F G H", "A B C D K3 K4 E F G H", "0 1 2 3 4m 5m 6 7 8 9"},
    // A line between anchors that shifts neither as the lines before nor as those after.
    {"Island", "A B C D P E F G H", "A B C D X P Y E F G H", "0 1 2 3 5i 7 8 9 10"},
    {"IslandOfTwo", "A B C D P Q E F G H", "A B C D X P Q Y E F G H", "0 1 2 3 5i 6i 8 9 10 11"},
    // Four lines that shift together are no island; nor is a line that shifts as its
    // neighbours on one side do.
    {"RunOfFourShifted", "A B C D P Q R S E F G H", "A B C D X P Q R S Y E F G H", "0 1 2 3 5 6 7 8 10 11 12 13"},
    {"ShiftsAsBefore", "A B C D P E F G H", "A B C D P X E F G H", "0 1 2 3 4 6 7 8 9"},
    {"ShiftsAsAfter", "A B C D P E F G H", "A B C D X P E F G H", "0 1 2 3 5 6 7 8 9"},
    // The same where a changed line (of another shape) stands between it and them.
    {"ShiftsAsBeforeAcrossAChange", "A B C D Y P E F G H", "A B C D W P X E F G H", "0 1 2 3 - 5 7 8 9 10"},
    {"ShiftsAsAfterAcrossAChange", "A B C D P Y E F G H", "A B C D X P W E F G H", "0 1 2 3 5 - 7 8 9 10"},
    // A short match with nothing beside it to disagree with.
    {"AloneIsNoIsland", "P Q", "X P Q", "1 2"},
    // A block moved past another: the ties stay in order on both sides, so one of the
    // two goes unmatched.
    {"BlocksSwapped", "A B C D E F G H", "E F G H A B C D", "- - - - 0 1 2 3"},
    // Too far in for a line-by-line alignment: only a run of four found once on each
    // side ties lines.
    {"UniqueRunFarIn", "P Q R S", "P Q R S", "0 1 2 3", 2100},
    {"RunTwiceOnTheNewSide", "P Q R S", "P Q R S X P Q R S", "- - - -", 2100},
    {"RunTwiceOnTheOldSide", "P Q R S X P Q R S", "P Q R S", "- - - - - - - - -", 2100},
    // Two runs found once each side far in, with a changed line between them: the gap
    // between the anchors is small, and aligned by shape.
    {"GapBetweenFarAnchors", "P Q R S K1 T U V W", "P Q R S K2 T U V W", "0 1 2 3 4m 5 6 7 8", 2100},
};

class CarryMatchCases : public testing::TestWithParam<MatchCase> {};

TEST_P(CarryMatchCases, MatchTheLines) {
    const MatchCase& c = GetParam();
    const std::vector<CarryLine> old = body(c.old, c.filler, 'o');
    const std::vector<CarryLine> now = body(c.now, c.filler, 'n');
    const CarryMatch match = matchLines(old, now);
    ASSERT_EQ(match.newOf.size(), old.size());
    ASSERT_EQ(match.oldOf.size(), now.size());
    EXPECT_EQ(matchText(match, c.filler), c.expected);
    // Whatever the case: the two directions agree, the ties ascend on both sides, and a
    // match is exact only where the bytes are the same.
    int32_t last = -1;
    for (size_t i = 0; i < old.size(); ++i) {
        const int32_t j = match.newOf[i];
        if (j < 0) {
            EXPECT_EQ(match.quality[i], MATCH_NONE) << i;
            EXPECT_FALSE(match.island[i]) << i;
            continue;
        }
        EXPECT_EQ(match.oldOf[static_cast<size_t>(j)], static_cast<int32_t>(i)) << i;
        EXPECT_GT(j, last) << i;
        last = j;
        EXPECT_EQ(match.quality[i] == MATCH_EXACT, old[i].exact == now[static_cast<size_t>(j)].exact) << i;
        EXPECT_EQ(old[i].shape, now[static_cast<size_t>(j)].shape) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CarryMatchCases, testing::ValuesIn(MATCH_CASES),
                         [](const testing::TestParamInfo<MatchCase>& info) { return info.param.what; });

// Lines of 3, 1 and 2 bytes from 020000, and an empty one at 020006.
struct HoldingCase {
    uint32_t address;
    int32_t line;
};

TEST(CarryMatch, LineHoldingFindsTheLineOfEachByte) {
    std::vector<CarryLine> lines(4);
    const uint32_t lengths[] = {3, 1, 2, 0};
    uint32_t address = BASE;
    for (size_t k = 0; k < lines.size(); ++k) {
        lines[k].address = address;
        lines[k].length = lengths[k];
        address += lengths[k];
    }
    const HoldingCase cases[] = {
        {BASE - 1, -1}, {BASE, 0},     {BASE + 2, 0},  {BASE + 3, 1},
        {BASE + 4, 2},  {BASE + 5, 2}, {BASE + 6, 3}, {BASE + 7, -1},
    };
    for (const HoldingCase& c : cases) EXPECT_EQ(lineHolding(lines, c.address), c.line) << std::oct << c.address;
}

} // namespace
