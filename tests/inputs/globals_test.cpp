// The globals reader, its messages, and the lookups by value and by name.
#include "inputs/globals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These stand for the model85 argument: true limits names to 6 characters, false to 8.
constexpr bool HP85 = true;
constexpr bool HP87 = false;

struct ReadResult {
    GlobalTable table;
    std::string output;
};

// Runs the reader on text held in memory, returning the table it fills together with the messages
// it prints to standard output.
ReadResult readText(const std::string& text, bool model85) {
    std::vector<char> buffer(text.begin(), text.end());
    // The closing zero lies behind the text and is not counted in the size handed to readGlobals.
    buffer.push_back(0);
    LineTable lines;
    ReadResult result;
    // The capture must start before the reader runs and be fetched afterwards; fetching also ends
    // it, so the next call can start a new one.
    testing::internal::CaptureStdout();
    readGlobals(buffer.data(), text.size(), model85, lines, result.table);
    result.output = testing::internal::GetCapturedStdout();
    return result;
}

// A copy of a table entry with its name as std::string, so that the defaulted comparison checks
// the text of the name along with kind and value.
struct Entry {
    bool isEqu;
    std::string name;
    uint32_t value;
    bool operator==(const Entry&) const = default;
};

// Lets a failed comparison print entries readably. Values appear in decimal, so a statement "B dad
// 10" shows as DAD B=8.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << (e.isEqu ? "EQU " : "DAD ") << e.name << '=' << e.value;
}

// Keeps the table's order and its duplicates, so a comparison also checks the sequence in which
// statements were stored.
std::vector<Entry> entriesOf(const GlobalTable& table) {
    std::vector<Entry> entries;
    for (const GlobalSymbol& s : table.entries) entries.push_back({s.isEqu == 1, s.name, s.value});
    return entries;
}

// The output is compared exactly, so an empty string means the reader must stay silent.
struct StatementCase {
    const char* name;
    bool model85;
    std::string text;
    std::vector<Entry> entries;
    std::string output;
};

// Numbers are octal unless a D follows: 10 reads as 8, 100D as 100. A name that fills the limit
// passes if a blank or tab follows; otherwise it is reported as too long, and the keyword is
// looked for right behind the characters taken. So ABCDEFEQU 10 gives a message and still stores
// ABCDEF as 8, while ABCDEFG EQU 3 leaves "G EQU 3", which is no keyword, and gets a second
// message quoting the whole line.
TEST(GlobalsTest, ReadsStatementsAndReportsBadOnes) {
    const StatementCase cases[] = {
        {"both kinds, blanks and tabs", HP85, "ROMJSB DAD 4\n \tERRNUM\tEQU\t 100D trailing words\n",
         {{false, "ROMJSB", 4}, {true, "ERRNUM", 100}}, ""},
        {"keywords in any case", HP85, "A eQu 7\nB dad 10\nC Dad 1",
         {{true, "A", 7}, {false, "B", 8}, {false, "C", 1}}, ""},
        {"comments and blank lines", HP85, "! note\n* note\n   ! indented\n\n \t \r\n", {}, ""},
        {"value without digits reads 0", HP85, "X DAD\nY EQU zz", {{false, "X", 0}, {true, "Y", 0}}, ""},
        {"EQUATE is EQU, value field starts at ATE", HP85, "X EQUATE 5", {{true, "X", 0}}, ""},
        {"duplicates stay", HP85, "X DAD 1\nX DAD 1", {{false, "X", 1}, {false, "X", 1}}, ""},
        {"name only", HP85, "ALONE", {}, "ERROR: GLOBAL unknown statement: ALONE"},
        {"unknown keyword quotes the whole line", HP85, "  FOO BAR 1\nOK DAD 2",
         {{false, "OK", 2}}, "ERROR: GLOBAL unknown statement:   FOO BAR 1"},
        {"HP-85: 6 characters fit", HP85, "ABCDEF DAD 3", {{false, "ABCDEF", 3}}, ""},
        {"HP-85: 7 characters", HP85, "ABCDEFG EQU 3", {},
         "ERROR: GLOBAL label too long: ABCDEF"
         "ERROR: GLOBAL unknown statement: ABCDEFG EQU 3"},
        {"HP-87: 7 characters fit", HP87, "ABCDEFG EQU 3", {{true, "ABCDEFG", 3}}, ""},
        {"HP-87: 8 characters fit", HP87, "ABCDEFGH\tDAD 3", {{false, "ABCDEFGH", 3}}, ""},
        {"HP-87: 9 characters", HP87, "ABCDEFGHI EQU 3", {},
         "ERROR: GLOBAL label too long: ABCDEFGH"
         "ERROR: GLOBAL unknown statement: ABCDEFGHI EQU 3"},
        {"name of the limit that ends the line", HP85, "ABCDEF", {},
         "ERROR: GLOBAL label too long: ABCDEF"
         "ERROR: GLOBAL unknown statement: ABCDEF"},
        {"reading goes on right after the part taken", HP85, "ABCDEFEQU 10",
         {{true, "ABCDEF", 8}}, "ERROR: GLOBAL label too long: ABCDEF"},
        {"messages run together, later lines still read", HP85, "X Y 1\nZ Q 2\nW DAD 3",
         {{false, "W", 3}},
         "ERROR: GLOBAL unknown statement: X Y 1"
         "ERROR: GLOBAL unknown statement: Z Q 2"},
    };
    for (const StatementCase& c : cases) {
        ReadResult result = readText(c.text, c.model85);
        EXPECT_EQ(entriesOf(result.table), c.entries) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
    }
}

TEST(GlobalsTest, LineEndsDoNotChangeTheTable) {
    const std::vector<std::string> lines = {"! system", "ROMJSB DAD 4", "", "ERRNUM EQU 100D"};
    const std::vector<Entry> expected = {{false, "ROMJSB", 4}, {true, "ERRNUM", 100}};
    for (const char* end : {"\r\n", "\r", "\n"}) {
        std::string text;
        for (const std::string& line : lines) text += line + end;
        EXPECT_EQ(entriesOf(readText(text, HP85).table), expected) << "with final line end";
        // Cuts off two characters for CR LF and one for the others, so the last statement, 100D,
        // ends with the text itself.
        text.resize(text.size() - std::string(end).size());
        EXPECT_EQ(entriesOf(readText(text, HP85).table), expected) << "without final line end";
    }
}

TEST(GlobalsTest, KeepsEveryStatementOfALargeFile) {
    const int count = 20000;
    std::string text;
    // The D suffix is needed because the counter is written in decimal and may hold the digits 8
    // and 9.
    for (int i = 0; i < count; ++i) text += "S" + std::to_string(i) + " DAD " + std::to_string(i) + "D\r\n";
    ReadResult result = readText(text, HP87);
    ASSERT_EQ(result.table.entries.size(), static_cast<size_t>(count));
    EXPECT_EQ(result.output, "");
    ProgramImage image;
    for (int i : {0, 8191, 8192, count - 1}) {
        // The file has a capital S; the small one here makes the lookup by name depend on ignoring
        // case.
        std::string name = "s" + std::to_string(i);
        const GlobalSymbol* byName = findGlobalByName(result.table, name.c_str());
        ASSERT_NE(byName, nullptr) << name;
        EXPECT_EQ(byName->value, static_cast<uint32_t>(i));
        // Compares pointers: both lookups must arrive at the very same entry. Octal 60000 is
        // 24576, above the largest value used, 19999.
        EXPECT_EQ(findGlobalByValue(result.table, image, i, false), byName) << name; // all below 60000
    }
}

// A ROM at 60000 whose own range is [60000, 100000).
GlobalTable lookupTable() {
    // The order of the additions matters, since both lookups return the first match. BIG stands
    // before LOW so that a comparison of only the low 16 bits would wrongly find BIG for 012.
    GlobalTable table;
    addGlobal(table, {1, "LIMIT", 070000});      // EQU with an address's value
    addGlobal(table, {0, "INSIDE", 070000});     // DAD inside the image's range
    addGlobal(table, {0, "INSID2", 070000});     // a second DAD of the same value
    addGlobal(table, {0, "BELOW", 057777});      // just below the range
    addGlobal(table, {0, "ATEND", 0100000});     // at the range's end
    addGlobal(table, {0, "BIG", 0x10000 + 012}); // differs from 12 only above bit 15
    addGlobal(table, {0, "LOW", 012});
    addGlobal(table, {0, "LOW2", 012});
    addGlobal(table, {1, "Twice", 1});
    addGlobal(table, {0, "TWICE", 2});
    return table;
}

// Turns a failed lookup into text, so that hits and misses can be compared and printed alike.
const char* nameOf(const GlobalSymbol* symbol) { return symbol == nullptr ? "(none)" : symbol->name; }

// Either flag alone lets a DAD inside the image's range be found: allowInside belongs to the
// single call, globalsInside to the image.
struct ValueCase {
    uint32_t value;
    bool allowInside;
    bool globalsInside;
    const char* expected;
};

TEST(GlobalsTest, FindsTheFirstDadByValueOutsideTheImage) {
    const GlobalTable table = lookupTable();
    const ValueCase cases[] = {
        {070000, false, false, "(none)"}, // inside the image: its own labels name it
        {070000, true, false, "INSIDE"},  // the caller lets globals in; EQU LIMIT is skipped
        {070000, false, true, "INSIDE"},  // the image lets globals in
        {057777, false, false, "BELOW"},
        {0100000, false, false, "ATEND"}, // the range's end is outside it
        {012, false, false, "LOW"},       // the first of two, not BIG
        {0x10000 + 012, false, false, "BIG"},
        {1, false, false, "(none)"}, // only an EQU has this value
        {2, false, false, "TWICE"},
        {3, true, true, "(none)"},
    };
    ProgramImage image;
    // The base belongs to the range and the end does not, so 057777 and 0100000 are the nearest
    // values outside on either side.
    image.base = 060000;
    image.end = 0100000;
    for (const ValueCase& c : cases) {
        // One image serves all cases, so the flag is set anew before each lookup.
        image.globalsInside = c.globalsInside;
        EXPECT_STREQ(nameOf(findGlobalByValue(table, image, c.value, c.allowInside)), c.expected)
            << std::oct << c.value << " allowInside " << c.allowInside << " globalsInside " << c.globalsInside;
    }
}

TEST(GlobalsTest, FindsTheFirstEntryOfEitherKindByName) {
    const GlobalTable table = lookupTable();
    const GlobalSymbol* limit = findGlobalByName(table, "limit");
    // Stops the test on a miss, before the pointer is followed.
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->isEqu, 1); // an EQU is found by name though never by value
    const GlobalSymbol* twice = findGlobalByName(table, "twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->value, 1u); // the first of the two, whatever its kind
    // The whole name must match: neither a beginning of LIMIT nor a longer name that starts with
    // it is found.
    EXPECT_EQ(findGlobalByName(table, "LIM"), nullptr);
    EXPECT_EQ(findGlobalByName(table, "LIMITS"), nullptr);
    EXPECT_EQ(findGlobalByName(table, ""), nullptr);
    EXPECT_EQ(findGlobalByName(GlobalTable(), "LIMIT"), nullptr);
}

// The characters @ and ` differ by 0x20, just as A and a do, and so do the bytes 0xe9 and 0xc9.
// Folding that merely flipped this bit would take them for equal; the lookups that succeed differ
// from the stored names only in the case of A or E.
TEST(GlobalsTest, NameCaseFoldsOnlyAsciiLetters) {
    GlobalTable table;
    addGlobal(table, {0, "A@", 1});
    addGlobal(table, {0, "E\xe9", 2});
    EXPECT_EQ(findGlobalByName(table, "a`"), nullptr);
    EXPECT_NE(findGlobalByName(table, "a@"), nullptr);
    EXPECT_EQ(findGlobalByName(table, "e\xc9"), nullptr);
    EXPECT_NE(findGlobalByName(table, "e\xe9"), nullptr);
}

// The flag that sets the reader's name limit also selects the file name.
TEST(GlobalsTest, FileNameFollowsTheModel) {
    EXPECT_STREQ(globalsFileName(HP85), "globals85.txt");
    EXPECT_STREQ(globalsFileName(HP87), "globals87.txt");
}

} // namespace
