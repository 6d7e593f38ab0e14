// The assembler's rules as the exact source predicts them: the names it takes, the room a
// literal has in a register, when it forgets the registers it believes selected, how a
// register operand is planned, the ASC and ASP texts it takes and the NAM header it builds.
#include "output/assembler_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(AssemblerRulesTest, NamesTheAssemblerTakes) {
    struct Case {
        const char* name;
        bool asName;
        bool inLiteral;
    };
    const Case cases[] = {
        {"", false, false},
        {"A", true, true},
        {"ABCDEFGH", true, true},   // eight characters at the most
        {"ABCDEFGHI", false, false},
        {"!LOOP", false, false},    // a comment
        {"=LOOP", false, false},    // a literal
        {"A B", false, false},
        {"A\"B", false, false},
        {"A,B", false, false},
        {"a|z", true, true},        // '|' and 'z' are the last it takes
        {"a{", false, false},
        {"a~", false, false},
        {"9LOOP", true, false},     // in a literal, a number
        {"L\x80", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assemblerName(c.name), c.asName) << c.name;
        EXPECT_EQ(literalName(c.name), c.inLiteral) << c.name;
    }
}

TEST(AssemblerRulesTest, LiteralRoomEndsAtThePairOrTheBankOfEight) {
    const std::pair<uint8_t, int> cases[] = {
        {REGISTER_UNKNOWN, 0400}, // R# takes any length
        {0, 2}, {1, 0}, {2, 2}, {3, 1}, {036, 2}, {037, 1},
        {040, 8}, {042, 6}, {045, 3}, {047, 1}, {070, 8}, {077, 1},
    };
    for (const auto& [reg, room] : cases) EXPECT_EQ(literalRoom(reg), room) << "R" << std::oct << int(reg);
}

TEST(AssemblerRulesTest, ALabelOrAJsbMakesTheAssemblerForgetTheRegisters) {
    AssemblerRegisters known{020, 040, false};
    AssemblerRegisters registers = known;
    startStatement(registers, false, false);
    EXPECT_EQ(registers.arp, 020);
    EXPECT_EQ(registers.drp, 040);

    startStatement(registers, true, true); // a labelled JMP keeps them
    EXPECT_EQ(registers.arp, 020);

    startStatement(registers, true, false);
    EXPECT_EQ(registers.arp, NOT_SELECTED);
    EXPECT_EQ(registers.drp, NOT_SELECTED);

    registers = known;
    registers.forgetAtNext = true; // after a JSB or PAD, even a JMP forgets them
    startStatement(registers, false, true);
    EXPECT_EQ(registers.arp, NOT_SELECTED);
    EXPECT_EQ(registers.drp, NOT_SELECTED);
    EXPECT_FALSE(registers.forgetAtNext);
}

TEST(AssemblerRulesTest, RegisterPlans) {
    struct Case {
        const char* what;
        bool shown;
        uint8_t value;
        bool prefixed;
        int believed;
        bool mustHash;
        bool hash, ownLine, lineWrites;
    };
    const Case cases[] = {
        {"not shown: nothing to write", false, 040, false, 030, true, false, false, false},
        {"prefixed, another believed: the line writes it", true, 040, true, 030, false, false, false, true},
        {"prefixed, believed already: a line of its own", true, 040, true, 040, false, false, true, false},
        {"no prefix, another believed: R#", true, 040, false, 030, false, true, false, false},
        {"no prefix, believed already", true, 040, false, 040, false, false, false, false},
        {"unknown, no prefix", true, REGISTER_UNKNOWN, false, NOT_SELECTED, false, true, false, false},
        {"unknown, prefixed", true, REGISTER_UNKNOWN, true, NOT_SELECTED, false, true, true, false},
        {"must hash, prefixed", true, 040, true, 030, true, true, true, false},
    };
    for (const Case& c : cases) {
        RegisterPlan plan = planRegister(c.shown, c.value, c.prefixed, c.believed, c.mustHash);
        EXPECT_EQ(plan.hash, c.hash) << c.what;
        EXPECT_EQ(plan.ownLine, c.ownLine) << c.what;
        EXPECT_EQ(plan.lineWrites(), c.lineWrites) << c.what;
    }
}

ProgramImage imageOf(std::vector<uint8_t> bytes) {
    ProgramImage image;
    image.size = static_cast<uint32_t>(bytes.size());
    image.bytes = std::move(bytes);
    return image;
}

TEST(AssemblerRulesTest, TextItems) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool isAsp;
        const char* item; // empty: no ASC or ASP gives the bytes
    };
    const Case cases[] = {
        {{'A', 'B', ' '}, false, "ASC  \"AB \""},
        {{'A', '"', 'B'}, false, "ASC  3,A\"B"},  // a quote: the counted form
        {{'A', '"', ' '}, false, ""},             // which loses a blank at the end
        {{'A', '{'}, false, ""},
        {{'A', 0301}, false, ""},
        {{'A', 'B' | 0200}, true, "ASP  \"AB\""},
        {{'A', 'B'}, true, ""},                   // the last byte lacks its top bit
        {{'A' | 0200, 'B' | 0200}, true, ""},     // one before it has it
    };
    for (const Case& c : cases) {
        ProgramImage image = imageOf(c.bytes);
        EXPECT_EQ(textItem(image, 0, image.size, c.isAsp), c.item) << c.item;
    }
}

TEST(AssemblerRulesTest, NamOnlyWhereTheAssemblerRebuildsTheHeader) {
    std::vector<uint8_t> bytes85(40, 0);
    const std::string name85 = "DEMO  ";
    std::copy(name85.begin(), name85.end(), bytes85.begin());
    bytes85[BPGM_TYPE_OFFSET] = BPGM_TYPE;
    EXPECT_EQ(namLine(imageOf(bytes85), true), "NAM DEMO");
    std::vector<uint8_t> loaded = bytes85;
    loaded[BPGM_BASE_OFFSET] = 1; // a byte the assembler leaves zero
    EXPECT_EQ(namLine(imageOf(loaded), true), "");
    std::vector<uint8_t> comma = bytes85;
    comma[1] = ',';
    EXPECT_EQ(namLine(imageOf(comma), true), "");

    std::vector<uint8_t> bytes87(0410, 0);
    const std::string full = "PROGNAME  ";
    std::copy(full.begin(), full.begin() + BPGM_NAME_LENGTH_87, bytes87.begin());
    bytes87[BPGM_LENGTH87_OFFSET] = 010;
    bytes87[BPGM_LENGTH87_OFFSET + 1] = 1;
    bytes87[BPGM_TYPE_OFFSET] = BPGM_TYPE;
    bytes87[BPGM_NUMBER_OFFSET] = 012;
    std::copy(full.begin(), full.end(), bytes87.begin() + 8);
    EXPECT_EQ(namLine(imageOf(bytes87), false), "NAM 12,PROGNAME");
    std::vector<uint8_t> shorter = bytes87;
    shorter.pop_back(); // the length in the header no longer fits
    EXPECT_EQ(namLine(imageOf(shorter), false), "");
}

} // namespace
