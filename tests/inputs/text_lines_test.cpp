// Line splitting and number fields.
#include "inputs/text_lines.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// The text is copied because the split writes into it, and the terminator is added but not counted
// in the size. Each line is read back as a C string, so a text with a zero byte inside would come
// back cut short.
std::vector<std::string> split(std::string text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    LineTable table;
    table.lines.push_back(nullptr); // something the split must replace
    splitLines(buffer.data(), text.size(), table);
    std::vector<std::string> lines;
    for (const char* line : table.lines) lines.emplace_back(line);
    return lines;
}

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

// A line end closes a line and does not open another, so a final one adds nothing, while "\r\n"
// alone still gives one empty line. CR LF counts as one end only in that order.
TEST(TextLinesTest, SplitsAtEveryKindOfLineEnd) {
    const SplitCase cases[] = {
        {"mixed CR, LF, CR LF", "A\rB\nC\r\nD", {"A", "B", "C", "D"}},
        {"LF CR is two line ends", "A\n\rB", {"A", "", "B"}},
        {"final CR LF adds no line", "A\r\nB\r\n", {"A", "B"}},
        {"final CR adds no line", "A\rB\r", {"A", "B"}},
        {"final LF adds no line", "A\nB\n", {"A", "B"}},
        {"empty text", "", {}},
        {"only a line end", "\r\n", {""}},
        {"blank lines kept", "A\n\n\nB", {"A", "", "", "B"}},
        {"CR CR LF", "A\r\r\nB", {"A", "", "B"}},
        {"no line end at all", "  text ", {"  text "}},
        {"byte-order mark skipped", "\xEF\xBB\xBF.dis A\r\nB", {".dis A", "B"}},
        {"byte-order mark alone", "\xEF\xBB\xBF", {}},
        {"mark only at the start", "A\r\n\xEF\xBB\xBF""B", {"A", "\xEF\xBB\xBF""B"}},
        {"part of a mark is text", "\xEF\xBB", {"\xEF\xBB"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(split(c.text), c.lines) << c.name;
    }
}

// Line ends are looked for sixteen or eight bytes at a time: every line end at every place
// of a block and near the text's end, among bytes one bit away from CR and LF (and with the high bit
// set), is found where a plain walk over the bytes finds it.
TEST(TextLinesTest, SplitFindsEveryLineEndWhereverItFallsInTheText) {
    // 0x8D and 0x8A are CR and LF with the high bit set; 0x0C, 0x0F and 0x09 are one bit from CR,
    // and 0x0B one bit from LF. No byte of a byte-order mark is among them, so the plain walk need
    // not skip one.
    const char alphabet[] = {'A', '\r', '\n', '\x8D', '\x8A', '\x0C', '\x0B', '\x0F', '\x09', '\0', '\xFF'};
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937 rng(13);
    for (int round = 0; round < 20000; ++round) {
        // Lengths from 0 to 79 give texts of several whole blocks as well as ones with a short
        // tail or no block at all.
        std::string text(rng() % 80, 'A');
        for (char& c : text) c = alphabet[rng() % std::size(alphabet)];
        // Where each line starts, walking byte by byte.
        std::vector<size_t> starts;
        // A start is noted only while text is left, so a final line end adds no line and an empty
        // text has none.
        for (size_t at = 0; at < text.size();) {
            starts.push_back(at);
            while (at < text.size() && text[at] != '\r' && text[at] != '\n') ++at;
            // Steps over CR LF as one end and over anything else as one byte; the bound keeps a CR
            // at the very end from looking past the text.
            if (at < text.size()) at += text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
        }
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back(0);
        LineTable table;
        splitLines(buffer.data(), text.size(), table);
        std::vector<size_t> found;
        // Offsets are compared and not strings, because the texts contain zero bytes that would
        // hide the rest of a line.
        for (const char* line : table.lines) found.push_back(static_cast<size_t>(line - buffer.data()));
        ASSERT_EQ(found, starts) << testing::PrintToString(text);
    }
}

// The text's ends lie at 2 and 3, 5, and 7, so lines start at 0, 4 and 6. Both bytes of the CR LF
// become zero, and the ninth expected byte is the terminator added here.
TEST(TextLinesTest, SplitCutsInPlaceAndTouchesOnlyLineEnds) {
    std::string text = "AB\r\nC\rD\n";
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    LineTable table;
    splitLines(buffer.data(), text.size(), table);
    ASSERT_EQ(table.lines.size(), 3u);
    EXPECT_EQ(table.lines[0], buffer.data());
    EXPECT_EQ(table.lines[1], buffer.data() + 4);
    EXPECT_EQ(table.lines[2], buffer.data() + 6);
    const char expected[] = {'A', 'B', 0, 0, 'C', 0, 'D', 0, 0};
    EXPECT_EQ(std::vector<char>(buffer.begin(), buffer.end()),
              std::vector<char>(expected, expected + sizeof expected));
}

TEST(TextLinesTest, SplitGrowsPastAnyFixedRoom) {
    const size_t count = 70000;
    std::string text;
    for (size_t i = 0; i < count; ++i) text += std::to_string(i) + "\n";
    std::vector<std::string> lines = split(text);
    ASSERT_EQ(lines.size(), count);
    EXPECT_EQ(lines[65536], "65536");
    EXPECT_EQ(lines.back(), std::to_string(count - 1));
}

// `value` is signed, so a field of 2^32 - 1 is expected as -1.
struct NumberCase {
    const char* text;
    int32_t value;
    int consumed; // characters the cursor moves over
};

// A field is decimal only if a D, in either case, follows its digits; otherwise it is octal and
// ends before the first 8 or 9. So "129D" is 129 with four characters consumed, but "129" is 1 * 8
// + 2 = 10 with the cursor left on the 9. Leading blanks and tabs are consumed even when no number
// follows.
TEST(TextLinesTest, ReadsOctalAndDecimalFields) {
    const NumberCase cases[] = {
        {"  177", 127, 5},
        {"177D", 177, 4},
        {"177d rest", 177, 4},
        {"D", 0, 1},
        {"DAD", 0, 1}, // a lone D: the cursor stops on the A
        {"128", 10, 2},
        {"129D", 129, 4},
        {"129", 10, 2},
        {"60000 2", 24576, 5},
        {"", 0, 0},
        {"   ", 0, 3},
        {"\t\t7", 7, 3},
        {"-5", 0, 0},
        {" -5", 0, 1},
        {"12,X", 10, 2},
        {"8", 0, 0},
        {"89D", 89, 3},
        {"0177777", 65535, 7},
        {"37777777777", -1, 11},           // 2^32 - 1
        {"40000000001", 1, 11},            // octal wraps modulo 2^32
        {"4294967295D", -1, 11},           // 2^32 - 1
        {"4294967297D", 1, 11},            // decimal wraps the same way
        {"99999999999999999999D", static_cast<int32_t>(1661992959u), 21},
        {"100D", 100, 4},
        {"100", 64, 3},
        {"7x", 7, 1},
    };
    for (const NumberCase& c : cases) {
        // `parseNumber` moves the cursor it is given, so a copy is passed and `c.text` stays as
        // the start to measure from.
        const char* cursor = c.text;
        EXPECT_EQ(parseNumber(cursor), c.value) << '"' << c.text << '"';
        EXPECT_EQ(cursor - c.text, c.consumed) << '"' << c.text << '"';
    }
}

// The cursor stops right behind a field, and the next call skips the blank. The fourth call finds
// no digits and returns 0, the same as for a written 0, so only the character at the cursor shows
// that a field was missing.
TEST(TextLinesTest, ReadsSeveralFieldsInARow) {
    const char* line = "60000 2 12D x";
    const char* cursor = line;
    EXPECT_EQ(parseNumber(cursor), 24576);
    EXPECT_EQ(*cursor, ' ');
    EXPECT_EQ(parseNumber(cursor), 2);
    EXPECT_EQ(parseNumber(cursor), 12);
    EXPECT_EQ(parseNumber(cursor), 0);
    EXPECT_EQ(*cursor, 'x');
}

// The shorter name is tried on either side, so a match needs both names to end together. In
// `nameKey` the '{' comes right after 'z' and must stay, as must the byte 0xE9, which differs from
// 0xC9 only by the case bit.
TEST(TextLinesTest, NamesIgnoreTheCaseOfAsciiLettersOnly) {
    EXPECT_TRUE(sameName("Loop", "LOOP"));
    EXPECT_TRUE(sameName("", ""));
    EXPECT_FALSE(sameName("LOOP", "LOOP1"));
    EXPECT_FALSE(sameName("LOOP1", "LOOP"));
    EXPECT_FALSE(sameName("A@", "A`")); // '@' and '`' differ by the case bit but are no letters
    EXPECT_FALSE(sameName("\xe9", "\xc9"));
    EXPECT_EQ(nameKey("abz{\xe9"), "ABZ{\xe9");
}

} // namespace
