// The first run's seed text, checked line for line on small hand-built images.
#include "annotations/seeding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/tool_runner.h"

namespace {

// The image covers 60000 to 77777, and its last four bytes, from 77774 on, are what the checksum
// lines describe.
constexpr uint32_t ROM_BASE = 060000;
constexpr uint32_t ROM_SIZE = 020000;
// Lines written for a ROM whatever its contents: the ROM number pair, then the lines of the five
// header words. A binary program lacks the first pair and so has 15. The tests below skip this
// many lines to reach the part that varies.
constexpr size_t ROM_FIXED_LINES = 17;
const std::vector<std::string> CHECKSUM_LINES = {".byt 77774 4", ".eol 77774 ROM checksums"};

// Header words of the ordinary test ROM, clear of the areas the tests fill in.
constexpr uint32_t RUNTIM = 064000;
// A keyword table is a run of bytes with the top bit set on the last letter of each keyword, and
// 0377 where the next keyword would start.
constexpr uint32_t TOKENS = 064100;
// Keyword number k, counted from 1, belongs to the words at RUNTIM + 2k and PARSE + 2k. The first
// word of both tables has no keyword, so the tests start filling at RUNTIM + 2.
constexpr uint32_t PARSE = 064200;

// The end is one past the last byte: 060000 + 020000 gives 0100000. A size of 0 is allowed and
// gives an image with no bytes whose end equals its base.
ProgramImage emptyImage(uint32_t base, uint32_t size) {
    ProgramImage image;
    image.base = base;
    image.size = size;
    image.end = base + size;
    image.bytes.assign(size, 0);
    return image;
}

// A failed ASSERT leaves only this helper, so the calling test goes on with the bytes written so
// far. The lower bound must be checked first, because the unsigned subtraction would wrap for an
// address below the base.
void putBytes(ProgramImage& image, uint32_t address, std::initializer_list<int> bytes) {
    for (int b : bytes) {
        ASSERT_GE(address, image.base);
        ASSERT_LT(address - image.base, image.size);
        image.bytes[address - image.base] = static_cast<uint8_t>(b);
        ++address;
    }
}

// Words are stored low byte first, so 061000, which is 0x6200, becomes 0 and then 0x62.
void putWord(ProgramImage& image, uint32_t address, uint32_t word) {
    putBytes(image, address, {static_cast<int>(word & 0xFF), static_cast<int>(word >> 8 & 0xFF)});
}

// An 8 KB ROM at 60000 whose tables are empty (the keyword table is just its end mark)
// and whose last filler byte is set, so its tail is only the checksum lines.
ProgramImage ordinaryRom() {
    ProgramImage image = emptyImage(ROM_BASE, ROM_SIZE);
    putBytes(image, ROM_BASE, {1, 0376});
    putWord(image, ROM_BASE + 2, RUNTIM);
    putWord(image, ROM_BASE + 4, TOKENS);
    putWord(image, ROM_BASE + 6, PARSE);
    putWord(image, ROM_BASE + 8, 064300);
    putWord(image, ROM_BASE + 10, 064400);
    // Without this end mark the walk would go on through the zeros behind the table. Tests that
    // need keywords write their own table over it and must supply their own 0377.
    putBytes(image, TOKENS, {0377});
    // 77773 is the last byte before the checksums. While it is not zero there is no .bsz line, and
    // romBody relies on that when it takes just the two last lines as the tail.
    putBytes(image, 077773, {1});
    return image;
}

GlobalSymbol symbol(bool isEqu, const char* name, uint32_t value) {
    GlobalSymbol s;
    s.isEqu = isEqu ? 1 : 0;
    std::strncpy(s.name, name, sizeof s.name - 1);
    s.value = value;
    return s;
}

// The order of the list is kept, which matters when two entries have the same name, since the
// later one then wins.
GlobalTable globalsOf(const std::vector<GlobalSymbol>& symbols) {
    GlobalTable table;
    for (const GlobalSymbol& s : symbols) addGlobal(table, s);
    return table;
}

// The values are the targets of calls: 0316 followed by 0x10, 0x08 is a call of 0x0810. The table
// is built once and shared by the tests, so it is handed out as const.
const GlobalTable& systemGlobals() {
    static const GlobalTable table = globalsOf({symbol(false, "ROMJSB", 0x0810),
                                                symbol(false, "ERROR", 0x0A20),
                                                symbol(false, "ERROR+", 0x0A30)});
    return table;
}

std::string seedText(const ProgramImage& image, const GlobalTable& globals, HeaderLayout layout) {
    SeedText seed;
    seedListing(image, globals, layout, seed);
    return seed.text;
}

// The seed text's lines; every line must end in CR LF and hold no other CR or LF.
std::vector<std::string> splitCrlf(const std::string& text) {
    // The text is cut only at the pair CR LF, so a lone CR or LF stays inside its line, where
    // find_first_of then finds it. An empty text gives no lines and no failure.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            // ADD_FAILURE is used because ASSERT macros cannot be used in a function that returns
            // a value. The unfinished rest is not added to the lines.
            ADD_FAILURE() << "last line has no CR LF";
            break;
        }
        std::string line = text.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// The lines of a ROM seed between its fixed lines and its checksum lines.
std::vector<std::string> romBody(const ProgramImage& image, const GlobalTable& globals) {
    std::vector<std::string> lines = splitCrlf(seedText(image, globals, HEADER_ROM));
    if (lines.size() < ROM_FIXED_LINES + CHECKSUM_LINES.size()) {
        ADD_FAILURE() << "seed text too short";
        return {};
    }
    std::vector<std::string> tail(lines.end() - 2, lines.end());
    EXPECT_EQ(tail, CHECKSUM_LINES);
    return std::vector<std::string>(lines.begin() + ROM_FIXED_LINES, lines.end() - 2);
}

// The first list is taken by value and extended, so the caller's own list stays as it was and can
// be used in several cases.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---------------------------------------------------------------------------------
// Fixed lines of both schemes

TEST(Seeding, RomSchemeFixedLinesAndChecksums) {
    ProgramImage image = ordinaryRom();
    putWord(image, ROM_BASE + 2, 060100);
    putWord(image, ROM_BASE + 4, 060200);
    putWord(image, ROM_BASE + 6, 060300);
    putWord(image, ROM_BASE + 8, 060400);
    putWord(image, ROM_BASE + 10, 060500);
    putBytes(image, 060200, {0377});
    EXPECT_EQ(seedText(image, GlobalTable{}, HEADER_ROM),
              crlfLines({".byt 60000 2",
                         ".eol 60000 ROM# and complement",
                         ".def 60002",
                         ".eol 60002 ptr to table of runtime addresses",
                         ".lab 60100 RUNTIM",
                         ".def 60100",
                         ".eol 60004 ptr to table of TOKENS (ASCII keywords)",
                         ".lab 60200 TOKENS",
                         ".asp 60200",
                         ".lab 60300 PARSE",
                         ".def 60300",
                         ".eol 60006 ptr to table of parse addresses",
                         ".lab 60400 ERMSGS",
                         ".eol 60010 ptr to table of warning and error messages",
                         ".lab 60500 INIT",
                         ".cod 60500",
                         ".eol 60012 Address of ROM initialization routine",
                         ".byt 77774 4",
                         ".eol 77774 ROM checksums"}));
}

// A binary program: header words at 26..35, then the same call and keyword rules,
// and no tail.
TEST(Seeding, BpgmSchemeFixedLinesCallsAndKeywords) {
    ProgramImage image = emptyImage(040000, 0100);
    putBytes(image, 040000, {'P', 'R', 'O', 'G', ' ', ' ', 2});
    putWord(image, 040032, 040044); // R
    putWord(image, 040034, 040050); // T
    putWord(image, 040036, 040054); // P
    putWord(image, 040040, 040060); // E
    putWord(image, 040042, 040070); // I
    putWord(image, 040046, 040064); // runtime word of the first keyword
    putBytes(image, 040050, {'R', 'U', 'N' | 0200, 0377});
    putBytes(image, 040070, {0316, 0x20, 0x0A, 7}); // JSB =ERROR, parameter 7
    EXPECT_EQ(seedText(image, systemGlobals(), HEADER_BPGM),
              crlfLines({".def 32",
                         ".eol 32 ptr to table of runtime addresses",
                         ".lab 40044 RUNTIM",
                         ".def 40044",
                         ".eol 34 ptr to table of TOKENS (ASCII keywords)",
                         ".lab 40050 TOKENS",
                         ".asp 40050",
                         ".lab 40054 PARSE",
                         ".def 40054",
                         ".eol 36 ptr to table of parse addresses",
                         ".lab 40060 ERMSGS",
                         ".eol 40 ptr to table of warning and error messages",
                         ".lab 40070 INIT",
                         ".cod 40070",
                         ".eol 42 Address of ROM initialization routine",
                         ".cod 40070",
                         ".byt 40073",
                         ".cod 40074",
                         ".eol 40046 RUN",
                         ".cod 40064",
                         ".byt 40062 2"}));
}

// ---------------------------------------------------------------------------------
// Call sites

struct CallCase {
    const char* name;
    std::vector<int> bytes; // placed at 60100
    // Entries are added in this order, and one case depends on it.
    std::vector<GlobalSymbol> globals;
    std::vector<std::string> expected;
};

TEST(Seeding, CallSitesOfRomjsbErrorAndErrorPlus) {
    const std::vector<GlobalSymbol> system = {symbol(false, "ROMJSB", 0x0810),
                                              symbol(false, "ERROR", 0x0A20),
                                              symbol(false, "ERROR+", 0x0A30)};
    // A ROMJSB call takes six bytes: 0316, the target's two bytes, a word at 60103 and the ROM
    // number at 60105, with code going on at 60106. The last number of the .def line is 1 for ROM
    // number 0 and 0 for ROM number 3.
    const std::vector<std::string> romJsbAt60100 = {".cod 60100", ".def 60103 1", ".byt 60105",
                                                    ".cod 60106"};
    // An ERROR or ERROR+ call takes four bytes: 0316, the target and one parameter byte at 60103,
    // with code going on at 60104.
    const std::vector<std::string> errorAt60100 = {".cod 60100", ".byt 60103", ".cod 60104"};
    // In the overlapping case 0316 is 0xCE, so the bytes from 60100 read as a call of 0xABCE and
    // those from 60101 as a call of 0x12AB: a match does not make the scan skip its own bytes. In
    // the last case a name that is not found has the target 177777, so one call matches ROMJSB and
    // the errors at once. ERROR and ERROR+ together still give a single set of error lines.
    const CallCase cases[] = {
        {"romjsb into the system ROM", {0316, 0x10, 0x08, 0x34, 0x12, 0}, system, romJsbAt60100},
        {"romjsb into ROM 3",
         {0316, 0x10, 0x08, 0x34, 0x12, 3},
         system,
         {".cod 60100", ".def 60103 0", ".byt 60105", ".cod 60106"}},
        {"error", {0316, 0x20, 0x0A, 7}, system, errorAt60100},
        {"error+", {0316, 0x30, 0x0A, 7}, system, errorAt60100},
        {"another target", {0316, 0x11, 0x08, 0, 0, 0}, system, {}},
        {"names compared ignoring case",
         {0316, 0x10, 0x08, 0x34, 0x12, 0},
         {symbol(false, "romJsb", 0x0810)},
         romJsbAt60100},
        {"a longer name is another name", {0316, 0x20, 0x0A, 7}, {symbol(false, "ERROR1", 0x0A20)}, {}},
        {"EQU entries are not looked at",
         {0316, 0x20, 0x0A, 7},
         {symbol(true, "ERROR", 0x0A20), symbol(true, "ERROR+", 0x0A20)},
         {}},
        {"a later entry overrides an earlier one",
         {0316, 0x20, 0x0A, 7, 0316, 0x21, 0x0A, 7},
         {symbol(false, "ERROR", 0x0A20), symbol(false, "error", 0x0A21)},
         {".cod 60104", ".byt 60107", ".cod 60110"}},
        {"only the low 16 bits of the value count",
         {0316, 0x20, 0x0A, 7},
         {symbol(false, "ERROR", 0x30A20)},
         errorAt60100},
        {"one target for romjsb and error gives both",
         {0316, 0x10, 0x08, 0x34, 0x12, 0},
         {symbol(false, "ROMJSB", 0x0810), symbol(false, "ERROR", 0x0810)},
         concat(romJsbAt60100, errorAt60100)},
        {"overlapping matches",
         {0316, 0316, 0xAB, 0x12, 5},
         {symbol(false, "ERROR", 0xABCE), symbol(false, "ERROR+", 0x12AB)},
         {".cod 60100", ".byt 60103", ".cod 60104", ".cod 60101", ".byt 60104", ".cod 60105"}},
        {"without globals every target is 177777",
         {0316, 0377, 0377, 0, 0, 0},
         {},
         concat(romJsbAt60100, errorAt60100)},
    };
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new image for each case keeps the longer byte lists of earlier cases from showing
        // through. 60100 lies behind the header words and well before the tables at 64000.
        ProgramImage image = ordinaryRom();
        uint32_t address = 060100;
        // putBytes wants an initializer list, which cannot be made from a vector, so the bytes go
        // in one at a time.
        for (int b : c.bytes) putBytes(image, address++, {b});
        EXPECT_EQ(romBody(image, globalsOf(c.globals)), c.expected);
    }
}

// ---------------------------------------------------------------------------------
// Keyword walk

// Two keywords lead to one routine whose byte before it has a top bit set: the routine
// is marked once, each keyword gets its runtime and parse comments.
TEST(Seeding, SharedRoutineMarkedOnceCommentedPerKeyword) {
    // LIST is keyword 1 and PLIST keyword 2, hence the words at 64002 and 64004 and their parse
    // partners at 64202 and 64204. The prefix is examined again for PLIST, as its parse comment
    // shows, but the .cod and .byt lines are not repeated.
    ProgramImage image = ordinaryRom();
    putBytes(image, TOKENS, {'L', 'I', 'S', 'T' | 0200, 'P', 'L', 'I', 'S', 'T' | 0200, 0377});
    putWord(image, RUNTIM + 2, 061000);
    putWord(image, RUNTIM + 4, 061000);
    putBytes(image, 060777, {0241});
    EXPECT_EQ(romBody(image, systemGlobals()),
              (std::vector<std::string>{".eol 64002 LIST", ".eol 64202 LIST", ".cod 61000",
                                        ".byt 60777 1", ".eol 64004 PLIST", ".eol 64204 PLIST"}));
}

// Here m is the routine's address, 61000 in the test. The count is the number of bytes before it
// that the .byt line covers, and the parse comment is written only when that count is 1.
struct PrefixCase {
    int before1; // byte at m - 1
    int before2; // byte at m - 2
    int count;
    bool parseComment;
};

TEST(Seeding, PrefixCountFromTheBytesBeforeTheRoutine) {
    // If either of the two top bits of the byte at m - 1 is set, the count is 1 and the byte at m
    // - 2 does not matter, as the second case shows with 0377 there. Otherwise the high half of
    // the byte at m - 2 decides. The cases sit on both sides of each step: 0x20 gives 2 and 060,
    // which is 0x30, gives 3; 0x6F gives 3 and 0x70 gives 4; 0xA0 gives 4 and 0xB0 gives 5; 0xE0
    // gives 5 and 0xF0 gives 6.
    const PrefixCase cases[] = {
        {0241, 0, 1, true},     {0100, 0377, 1, true},  {0077, 0, 2, false},
        {0, 0x20, 2, false},    {055, 060, 3, false},   {0, 0x6F, 3, false},
        {0, 0x70, 4, false},    {0, 0xA0, 4, false},    {0, 0xB0, 5, false},
        {0, 0xE0, 5, false},    {0, 0xF0, 6, false},
    };
    for (const PrefixCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "bytes " << std::oct << c.before2 << " " << c.before1);
        ProgramImage image = ordinaryRom();
        putBytes(image, TOKENS, {'A' | 0200, 0377});
        putWord(image, RUNTIM + 2, 061000);
        // The bytes go in by rising address, so the one at m - 2 comes first.
        putBytes(image, 060776, {c.before2, c.before1});
        // The order is fixed: the runtime comment, the parse comment if there is one, then the
        // routine's own two lines.
        std::vector<std::string> expected = {".eol 64002 A"};
        if (c.parseComment) expected.push_back(".eol 64202 A");
        expected.push_back(".cod 61000");
        // The prefix ends just before the routine, so a count of 3 starts at 60775. The cast is
        // there because %o takes an unsigned argument and the subtraction gives an int.
        expected.push_back(formatText(".byt %o %d", static_cast<unsigned>(061000 - c.count), c.count));
        EXPECT_EQ(romBody(image, systemGlobals()), expected);
    }
}

// A one-byte entry 200..237 has no text: no comment lines (not even on the parse word
// when the routine has a one-byte prefix), but its routine is marked and the next
// entry takes the next table words.
TEST(Seeding, EntryWithoutTextStillMarksItsRoutine) {
    ProgramImage image = ordinaryRom();
    // Three entries of one byte each. The first has no text but still marks 61000; B is the second
    // and so uses 64004; 0237 is the third and leads to 62000, which B has already marked, so it
    // adds nothing at all.
    putBytes(image, TOKENS, {0200, 'B' | 0200, 0237, 0377});
    putWord(image, RUNTIM + 2, 061000);
    putWord(image, RUNTIM + 4, 062000);
    putWord(image, RUNTIM + 6, 062000);
    putBytes(image, 060777, {0241});
    EXPECT_EQ(romBody(image, systemGlobals()),
              (std::vector<std::string>{".cod 61000", ".byt 60777 1", ".eol 64004 B", ".cod 62000",
                                        ".byt 61776 2"}));
}

// The tables of a ROM lie close together, and a table's first word (which no keyword's
// is) may stand on the bytes of the table before it. The parse table ends where the next
// table begins (the keyword table, the runtime table's second word, the messages, INIT):
// its region never starts on the keyword table, and a keyword whose parse word lies past
// its end gets no comment there.
struct TableLayoutCase {
    const char* what;
    uint32_t runtime, tokens, parse;
    std::vector<int> keywords; // at `tokens`, with the 377 that ends them
    std::vector<int> attributes; // the byte in front of each keyword's routine
    std::vector<std::string> defs; // the seed's .def lines
    std::vector<std::string> comments; // its keyword comments
};

TEST(Seeding, ParseTableEndsWhereTheNextTableBegins) {
    const TableLayoutCase cases[] = {
        {"the parse table's first word on the keyword table's last byte",
         060110, 060100, 060102, {'A', 'B' | 0200, 'C' | 0200, 0377}, {0241, 0241},
         {".def 60002", ".def 60110", ".def 60104"},
         {".eol 60112 AB", ".eol 60104 AB", ".eol 60114 C", ".eol 60106 C"}},
        {"a parse table that is the keyword table: no region of its own",
         060200, 060100, 060100, {'A', 'B' | 0200, 0377}, {0041},
         {".def 60002", ".def 60200"},
         {".eol 60202 AB"}},
        {"a marked keyword whose parse word would lie in the keyword table",
         060200, 060100, 060100, {'A', 'B' | 0200, 0377}, {0241},
         {".def 60002", ".def 60200"},
         {".eol 60202 AB"}},
        {"keywords past the parse table's room, which the keyword table follows",
         060200, 060106, 060100, {'A' | 0200, 'B' | 0200, 'C' | 0200, 0377}, {0241, 0241, 0241},
         {".def 60002", ".def 60200", ".def 60100"},
         {".eol 60202 A", ".eol 60102 A", ".eol 60204 B", ".eol 60104 B", ".eol 60206 C"}},
        {"the last parse word on the runtime table's first word, which no keyword's is",
         060104, 060200, 060100, {'A' | 0200, 'B' | 0200, 'C' | 0200, 0377}, {0241, 0241, 0241},
         {".def 60002", ".def 60104", ".def 60100"},
         {".eol 60106 A", ".eol 60102 A", ".eol 60110 B", ".eol 60104 B", ".eol 60112 C"}},
    };
    for (const TableLayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramImage image = ordinaryRom();
        putWord(image, ROM_BASE + 2, c.runtime);
        putWord(image, ROM_BASE + 4, c.tokens);
        putWord(image, ROM_BASE + 6, c.parse);
        uint32_t at = c.tokens;
        for (int b : c.keywords) putBytes(image, at++, {b});
        for (size_t i = 0; i < c.attributes.size(); ++i) {
            const uint32_t routine = 061000 + 01000 * static_cast<uint32_t>(i);
            putWord(image, c.runtime + 2 + 2 * static_cast<uint32_t>(i), routine);
            putBytes(image, routine - 1, {c.attributes[i]});
        }
        std::vector<std::string> defs, comments;
        for (const std::string& line : splitCrlf(seedText(image, systemGlobals(), HEADER_ROM))) {
            if (line.compare(0, 5, ".def ") == 0) defs.push_back(line);
            if (line.compare(0, 5, ".eol ") != 0) continue;
            const unsigned long address = std::stoul(line.substr(5), nullptr, 8);
            if (address > 060012 && address < 077774) comments.push_back(line);
        }
        EXPECT_EQ(defs, c.defs);
        EXPECT_EQ(comments, c.comments);
    }
}

TEST(Seeding, KeywordBytesBelowBlankAreWrittenAsBlanks) {
    ProgramImage image = ordinaryRom();
    // The top bit is taken off before the comparison, so 0215 counts as 015 and becomes a blank
    // while still ending the keyword. 0177 is not below blank and stays. A CR or LF let through
    // here would break the comment line in two.
    putBytes(image, TOKENS, {'A', 015, 012, 0, 0177, 'B', 0215, 0377});
    putWord(image, RUNTIM + 2, 061000);
    putBytes(image, 060777, {0300});
    // The literals are split after \x7F because a hex escape takes every hex digit that follows,
    // and B is one.
    EXPECT_EQ(romBody(image, systemGlobals()),
              (std::vector<std::string>{".eol 64002 A   \x7F" "B ", ".eol 64202 A   \x7F" "B ",
                                        ".cod 61000", ".byt 60777 1"}));
}

struct EmptyWalkCase {
    const char* name;
    uint32_t tokens;
};

// No keyword lines and no routine lines, though the runtime table leads to a routine.
TEST(Seeding, KeywordTableThatIsEmptyOrOutsideTheImage) {
    // 100000 is the image's end, the first address that is no longer inside, so it tests the upper
    // bound exactly.
    const EmptyWalkCase cases[] = {
        {"starts with 377", TOKENS},
        {"below the image", 050000},
        {"beyond the image", 0100000},
    };
    for (const EmptyWalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramImage image = ordinaryRom();
        putWord(image, ROM_BASE + 4, c.tokens);
        // These words would give .cod and .byt lines for 61000 if the walk took even one entry.
        putWord(image, RUNTIM + 2, 061000);
        putWord(image, RUNTIM + 4, 061000);
        // What the table would hold if it were read from the start of the image.
        putBytes(image, ROM_BASE + 12, {'X' | 0200, 'Y' | 0200, 0377});
        EXPECT_EQ(romBody(image, systemGlobals()), (std::vector<std::string>{}));
    }
}

// The last complete entry counts; an entry that runs into the image's end adds nothing.
TEST(Seeding, EntryCutOffByTheImageEndAddsNothing) {
    ProgramImage image = ordinaryRom();
    putWord(image, ROM_BASE + 4, 077770);
    // The eight bytes fill the image up to 77777. A is complete, but no byte from B to H has its
    // top bit set, so the second entry never ends and 62000 is not marked. The table also covers
    // 77773, which keeps the tail free of a .bsz line.
    putBytes(image, 077770, {'A' | 0200, 'B', 'C', 'D', 'E', 'F', 'G', 'H'});
    putWord(image, RUNTIM + 2, 061000);
    putWord(image, RUNTIM + 4, 062000);
    EXPECT_EQ(romBody(image, systemGlobals()),
              (std::vector<std::string>{".eol 64002 A", ".cod 61000", ".byt 60776 2"}));
}

// Runtime words at the image's first byte or outside it are passed over; a routine at
// the second byte reads the byte before the image as 0.
TEST(Seeding, RuntimeWordsAtOrOutsideTheImageEdges) {
    ProgramImage image = ordinaryRom();
    putBytes(image, TOKENS, {'A' | 0200, 'B' | 0200, 'C' | 0200, 'D' | 0200, 0377});
    // A, B and C lead to the first byte, to one below the image and to its end. Their runtime
    // comments are still written, but no parse comment and no routine lines. D leads to 60001,
    // where the byte at m - 1 is the 1 at the image's start and the one at m - 2 lies outside, so
    // the count is 2 and the prefix starts at 57777.
    putWord(image, RUNTIM + 2, ROM_BASE);
    putWord(image, RUNTIM + 4, 057777);
    putWord(image, RUNTIM + 6, 0100000);
    putWord(image, RUNTIM + 8, ROM_BASE + 1);
    EXPECT_EQ(romBody(image, systemGlobals()),
              (std::vector<std::string>{".eol 64002 A", ".eol 64004 B", ".eol 64006 C",
                                        ".eol 64010 D", ".cod 60001", ".byt 57777 2"}));
}

// ---------------------------------------------------------------------------------
// ROM tail

struct TailCase {
    const char* name;
    // Addresses and values put into an image that is otherwise zero.
    std::vector<std::pair<uint32_t, int>> bytes;
    std::vector<std::string> expected;
};

TEST(Seeding, RomTailCoversTheZeroRunBeforeTheChecksums) {
    const TailCase cases[] = {
        {"byte at 77773 not zero", {{077773, 1}}, CHECKSUM_LINES},
        {"zeros from 77700", {{077677, 1}}, concat({".bsz 77700 74"}, CHECKSUM_LINES)},
        {"checksum bytes do not count",
         {{077677, 1}, {077774, 0377}, {077777, 0377}},
         concat({".bsz 77700 74"}, CHECKSUM_LINES)},
        {"only the first byte set", {{060000, 1}}, concat({".bsz 60001 17773"}, CHECKSUM_LINES)},
        {"all zero", {}, concat({".bsz 60000 17774"}, CHECKSUM_LINES)},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramImage image = emptyImage(ROM_BASE, ROM_SIZE);
        for (const auto& [address, value] : c.bytes) putBytes(image, address, {value});
        std::vector<std::string> lines = splitCrlf(seedText(image, GlobalTable{}, HEADER_ROM));
        ASSERT_GE(lines.size(), ROM_FIXED_LINES);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + ROM_FIXED_LINES, lines.end()), c.expected);
    }
}

// ---------------------------------------------------------------------------------
// Images too short for what is read from them

TEST(Seeding, EmptyRomImage) {
    EXPECT_EQ(seedText(emptyImage(ROM_BASE, 0), systemGlobals(), HEADER_ROM),
              crlfLines({".byt 60000 2",
                         ".eol 60000 ROM# and complement",
                         ".def 60002",
                         ".eol 60002 ptr to table of runtime addresses",
                         ".lab 0 RUNTIM",
                         ".def 0",
                         ".eol 60004 ptr to table of TOKENS (ASCII keywords)",
                         ".lab 0 TOKENS",
                         ".asp 0",
                         ".lab 0 PARSE",
                         ".def 0",
                         ".eol 60006 ptr to table of parse addresses",
                         ".lab 0 ERMSGS",
                         ".eol 60010 ptr to table of warning and error messages",
                         ".lab 0 INIT",
                         ".cod 0",
                         ".eol 60012 Address of ROM initialization routine",
                         ".bsz 60000 17774",
                         ".byt 77774 4",
                         ".eol 77774 ROM checksums"}));
}

// Eight bytes: the header words past the end read as 0, and the call at the last
// possible site has its ROM-number byte beyond the image, read as 0.
TEST(Seeding, ShortRomImageReadsZerosBeyondItsEnd) {
    ProgramImage image = emptyImage(ROM_BASE, 8);
    putBytes(image, ROM_BASE, {1, 0376, 0x40, 0x60, 0316, 0x10, 0x08, 0316});
    EXPECT_EQ(seedText(image, systemGlobals(), HEADER_ROM),
              crlfLines({".byt 60000 2",
                         ".eol 60000 ROM# and complement",
                         ".def 60002",
                         ".eol 60002 ptr to table of runtime addresses",
                         ".lab 60100 RUNTIM",
                         ".def 60100",
                         ".eol 60004 ptr to table of TOKENS (ASCII keywords)",
                         ".lab 10316 TOKENS",
                         ".asp 10316",
                         ".lab 147010 PARSE",
                         ".def 147010",
                         ".eol 60006 ptr to table of parse addresses",
                         ".lab 0 ERMSGS",
                         ".eol 60010 ptr to table of warning and error messages",
                         ".lab 0 INIT",
                         ".cod 0",
                         ".eol 60012 Address of ROM initialization routine",
                         ".cod 60004",
                         ".def 60007 1",
                         ".byt 60011",
                         ".cod 60012",
                         ".bsz 60010 17764",
                         ".byt 77774 4",
                         ".eol 77774 ROM checksums"}));
}

// A program based at 0 whose routine sits at its second byte: the prefix starts before
// address 0 and the number is written as a 32-bit unsigned value.
TEST(Seeding, AddressBelowZeroIsWrittenAsUnsigned) {
    ProgramImage image = emptyImage(0, 064);
    putBytes(image, 0, {' ', 'X'});
    putWord(image, 032, 044);
    putWord(image, 034, 050);
    putWord(image, 036, 054);
    putWord(image, 046, 1);
    putBytes(image, 050, {'X' | 0200, 0377});
    std::vector<std::string> lines = splitCrlf(seedText(image, GlobalTable{}, HEADER_BPGM));
    ASSERT_GE(lines.size(), 15u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 15, lines.end()),
              (std::vector<std::string>{".eol 46 X", ".cod 1", ".byt 37777777777 2"}));
}

// ---------------------------------------------------------------------------------
// Room in the seed text

TEST(Seeding, AppendLineDropsOnlyWhatDoesNotFit) {
    // A line goes in whole, with its CR LF, or not at all. One that was dropped does not close the
    // text: a shorter one after it still goes in if there is room.
    SeedText seed;
    seed.text.assign(SEED_CAPACITY - 10, 'x');
    appendLine(seed, "123456789"); // needs 11
    EXPECT_EQ(seed.text.size(), SEED_CAPACITY - 10);
    appendLine(seed, "1234567"); // needs 9
    EXPECT_EQ(seed.text.size(), SEED_CAPACITY - 1);
    EXPECT_EQ(seed.text.substr(SEED_CAPACITY - 10), "1234567\r\n");
    appendLine(seed, ""); // needs 2
    EXPECT_EQ(seed.text.size(), SEED_CAPACITY - 1);

    // Equality is allowed: 8 characters and CR LF take exactly the 10 bytes left.
    seed.text.assign(SEED_CAPACITY - 10, 'x');
    appendLine(seed, "12345678"); // exactly fills the room
    EXPECT_EQ(seed.text.size(), SEED_CAPACITY);
    EXPECT_EQ(seed.text.substr(SEED_CAPACITY - 10), "12345678\r\n");
}

// A ROM with 150 keywords, each with its own routine, 400 ERROR calls and 100 ROMJSB
// calls: every line goes in, with room to spare.
TEST(Seeding, OrdinaryRomFitsWithRoomToSpare) {
    constexpr int KEYWORDS = 150;
    constexpr int ERROR_CALLS = 400;
    constexpr int ROMJSB_CALLS = 100;
    constexpr uint32_t runtime = 066000;
    ProgramImage image = ordinaryRom();
    putWord(image, ROM_BASE + 2, runtime);
    putWord(image, ROM_BASE + 4, 070000);
    // The parse table behind the calls, with room for a word of every keyword before the
    // runtime table; the message table and INIT behind the keyword table.
    putWord(image, ROM_BASE + 6, 064400);
    putWord(image, ROM_BASE + 8, 073000);
    putWord(image, ROM_BASE + 10, 073100);
    uint32_t keyword = 070000;
    for (int i = 0; i < KEYWORDS; ++i) {
        putBytes(image, keyword, {'K', 'E', 'Y', 'W', 'O', 'R', 'D', 'S' | 0200});
        keyword += 8;
        uint32_t routine = 074000 + 010 * static_cast<uint32_t>(i);
        putWord(image, runtime + 2 + 2 * static_cast<uint32_t>(i), routine);
        putBytes(image, routine - 1, {0241});
    }
    putBytes(image, keyword, {0377});
    uint32_t call = 060100;
    for (int i = 0; i < ERROR_CALLS; ++i, call += 4) putBytes(image, call, {0316, 0x20, 0x0A, 1});
    for (int i = 0; i < ROMJSB_CALLS; ++i, call += 6)
        putBytes(image, call, {0316, 0x10, 0x08, 0x34, 0x12, 0});
    ASSERT_LT(call, runtime);

    std::string text = seedText(image, systemGlobals(), HEADER_ROM);
    std::vector<std::string> lines = splitCrlf(text);
    EXPECT_EQ(lines.size(),
              ROM_FIXED_LINES + 3 * ERROR_CALLS + 4 * ROMJSB_CALLS + 4 * KEYWORDS + 2);
    EXPECT_LT(text.size(), SEED_CAPACITY / 2);
}

} // namespace
