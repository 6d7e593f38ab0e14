// Operand naming: the sources in their order, the flags that steer them, the ROM-number rule
// of definition words and instructions, the symbols marked as used, and the console messages
// with warnings on and off.
#include "disasm/operand_naming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "run/run.h"
#include "support/instruction_line.h"

namespace {

constexpr uint32_t LINE_ADDRESS = 060123;
constexpr uint8_t OWN_ROM = 1;

struct Named {
    std::string text;
    std::string printed; // everything written to standard output
    ReferenceNaming naming = NOT_NAMED;
};

class OperandNaming : public testing::Test {
protected:
    void SetUp() override {
        run.image.bytes = std::vector<uint8_t>(0100, 0);
        run.image.bytes[0] = OWN_ROM;
        run.image.size = 0100;
        run.image.base = 060000;
        run.image.end = 0100000;
        run.image.romNumber = OWN_ROM;
    }

    void addGlobalSymbol(const char* name, uint32_t value, bool isEqu = false) {
        GlobalSymbol symbol;
        std::strncpy(symbol.name, name, sizeof symbol.name - 1);
        symbol.value = value;
        symbol.isEqu = isEqu ? 1 : 0;
        addGlobal(run.globals, symbol);
    }

    Annotation* addRecord(AnnotationKind kind, const char* label, uint32_t key, uint16_t aux = 0) {
        return insertAnnotation(run.annotations, run.options, kind, 0, label, key, nullptr, aux);
    }

    Annotation* addLabel(const char* label, uint32_t address) {
        return addRecord(KIND_LAB, label, addressKey(address));
    }

    // The n-th DAD line of a listing, for ROM `rom`.
    Annotation* addDadSymbol(const char* name, uint32_t value, uint16_t rom, uint16_t n) {
        return addRecord(KIND_DAD, name, value << 16 | (0x8000u + n), rom);
    }

    // A record of the operand's line carrying `flags` and a forced name (kept out of the
    // list, where it would only stand at the line's own address).
    Annotation* lineRecord(uint8_t flags, const char* forced = "") {
        Annotation& record = lineRecords.emplace_back();
        record.key = addressKey(LINE_ADDRESS);
        record.flags = flags;
        copyName(record.forcedName, forced);
        return &record;
    }

    Named name(uint16_t value, Annotation* record, bool isLiteral = true) {
        testing::internal::CaptureStdout();
        Named named;
        DecodeInputs inputs = decodeInputs(run);
        const WordOperand operand{value, isLiteral ? REF_LITERAL : REF_JUMP, LINE_ADDRESS, operandOffset};
        char digits[OCTAL_DIGITS_MAX];
        const OperandName got = nameOperand(inputs, record, operand, true);
        named.text = shownName(got, value, digits);
        named.naming = got.naming;
        named.printed = testing::internal::GetCapturedStdout();
        return named;
    }

    ::Run run;
    int64_t operandOffset = 0; // image index of the named operand's first byte
    std::deque<Annotation> lineRecords;
};

const char* const LITERAL_WARNING_60200 = "WARNING at 60123: multi-byte literal number 60200\r\n";

TEST_F(OperandNaming, PlainOperandsTakeLabelsThenOutsideGlobals) {
    addLabel("LOOP", 060100);
    addGlobalSymbol("SYSLOOP", 060100);
    addGlobalSymbol("INSIDE", 060200);
    addGlobalSymbol("SUB", 020000);
    addGlobalSymbol("CONST", 030000, true);
    addRecord(KIND_COD, "", addressKey(020100)); // a record at the value without a label
    addGlobalSymbol("OUTSIDE", 020100);
    addDadSymbol("LISTDAD", 020200, 0, 0); // a DAD line of the listing names no plain operand
    Annotation* gtoOnly = lineRecord(FLAG_GTO);

    struct Case {
        uint16_t value;
        Annotation* record;
        const char* text;
        const char* printed;
    };
    const Case cases[] = {
        {060100, nullptr, "LOOP", ""},               // the label wins over a global
        {060200, nullptr, "60200", LITERAL_WARNING_60200}, // globals stay out of the image
        {020000, nullptr, "SUB", ""},
        {030000, nullptr, "30000", "WARNING at 60123: multi-byte literal number 30000\r\n"},
        {020100, nullptr, "OUTSIDE", ""},
        {020200, nullptr, "20200", "WARNING at 60123: multi-byte literal number 20200\r\n"},
        {060100, gtoOnly, "LOOP", ""},               // a flag that forces nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Named got = name(c.value, c.record);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.printed, c.printed);
    }

    run.image.globalsInside = true;
    EXPECT_EQ(name(060200, nullptr).text, "INSIDE");
    EXPECT_EQ(name(060100, nullptr).text, "LOOP");
}

// What named an operand decides whether a label may go to its address and whether the
// cross-reference lists it: only a number of the image's own addresses wants a label.
TEST_F(OperandNaming, EachNameSaysWhereItComesFrom) {
    run.options.warnings = false;
    addLabel("LOOP", 060100);
    addGlobalSymbol("SUB", 020000);
    addDadSymbol("OTHER7", 060300, 7, 0);
    Annotation* definition = lineRecord(FLAG_DEF_ROM);
    operandOffset = 010; // the definition word's ROM number at 012
    struct Case {
        const char* what;
        uint16_t value;
        Annotation* record;
        uint8_t rom;
        const char* text;
        ReferenceNaming naming;
    };
    const Case cases[] = {
        {"a label", 060100, nullptr, 0, "LOOP", NAMED_BY_LABEL},
        {"a global", 020000, nullptr, 0, "SUB", NAMED_BY_GLOBAL},
        {"a number", 060200, nullptr, 0, "60200", NOT_NAMED},
        {"a forced name", 060100, lineRecord(FLAG_FEQ, "NAME"), 0, "NAME", NAMED_OTHERWISE},
        {"a forced global not found", 020000, lineRecord(FLAG_FGL, "NOSUCH"), 0, "20000", NAMED_OTHERWISE},
        {"the image's own ROM: its label", 060100, definition, OWN_ROM, "LOOP", NAMED_BY_LABEL},
        {"the image's own ROM: a number", 060200, definition, OWN_ROM, "60200", NOT_NAMED},
        {"another ROM's DAD", 060300, definition, 7, "OTHER7", NAMED_OTHERWISE},
        {"the system's global", 020000, definition, 0, "SUB", NAMED_OTHERWISE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run.image.bytes[012] = c.rom;
        Named got = name(c.value, c.record);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.naming, c.naming);
    }
}

TEST_F(OperandNaming, WarningsNameTheLineAndAreSilencedByQ) {
    Named jump = name(060200, nullptr, false);
    EXPECT_EQ(jump.text, "60200");
    EXPECT_EQ(jump.printed, "WARNING at 60123: relative jump label needed\r\n");
    EXPECT_EQ(name(060200, nullptr, true).printed, LITERAL_WARNING_60200);

    run.options.warnings = false;
    for (bool isLiteral : {false, true}) {
        Named quiet = name(060200, nullptr, isLiteral);
        EXPECT_EQ(quiet.text, "60200");
        EXPECT_EQ(quiet.printed, "");
    }
}

TEST_F(OperandNaming, ForcedSymbolNamesAreWrittenAndMarkTheirSymbol) {
    addLabel("LOOP", 060200);
    Annotation* equ = addRecord(KIND_EQU, "MYEQU", 0);
    Annotation* dad = addRecord(KIND_DAD, "MYDAD", 0);
    Annotation* otherDad = addRecord(KIND_DAD, "DADONLY", 0);

    Named forcedEqu = name(060200, lineRecord(FLAG_FEQ, "myequ"));
    EXPECT_EQ(forcedEqu.text, "myequ");
    EXPECT_EQ(forcedEqu.printed, "");
    EXPECT_EQ(equ->flags, FLAG_EQU_USED);
    EXPECT_EQ(dad->flags, 0);

    EXPECT_EQ(name(060200, lineRecord(FLAG_FDA, "MYDAD")).text, "MYDAD");
    EXPECT_EQ(dad->flags, FLAG_DAD_USED);

    // A forced EQU name without its symbol is still written; a DAD of that name is not marked.
    Named missing = name(060200, lineRecord(FLAG_FEQ, "DADONLY"));
    EXPECT_EQ(missing.text, "DADONLY");
    EXPECT_EQ(missing.printed, "");
    EXPECT_EQ(otherDad->flags, 0);

    // An empty forced name is no name: not even the label at the value is used.
    for (uint8_t flag : {FLAG_FEQ, FLAG_FDA, FLAG_FGL}) {
        Named empty = name(060200, lineRecord(flag));
        EXPECT_EQ(empty.text, "60200");
        EXPECT_EQ(empty.printed, LITERAL_WARNING_60200);
    }
}

TEST_F(OperandNaming, ForcedGlobalNameIsCheckedAgainstTheValue) {
    addGlobalSymbol("SUB", 020000);
    addGlobalSymbol("CONST", 0377, true);

    struct Case {
        uint16_t value;
        const char* forced;
        const char* text;
        const char* printed;
    };
    const Case cases[] = {
        {020000, "sub", "sub", ""},
        {0377, "CONST", "CONST", ""}, // an EQU global is found by name
        {020001, "SUB", "20001", "ERROR: GLOBAL not found: .fgl 20001 SUB"},
        {020000, "NOSUCH", "20000", "ERROR: GLOBAL not found: .fgl 20000 NOSUCH"},
    };
    for (bool warnings : {true, false}) {
        run.options.warnings = warnings;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.printed);
            Named got = name(c.value, lineRecord(FLAG_FGL, c.forced));
            EXPECT_EQ(got.text, c.text);
            EXPECT_EQ(got.printed, c.printed);
        }
    }
}

TEST_F(OperandNaming, OnlyTheFirstForcingFlagCounts) {
    addLabel("LOOP", 060200);
    Annotation* equ = addRecord(KIND_EQU, "NAME", 0);
    Annotation* dad = addRecord(KIND_DAD, "DNAME", 0);
    addGlobalSymbol("SYSVAL", 060200);

    struct Case {
        uint8_t flags;
        const char* forced;
        const char* text;
    };
    const Case cases[] = {
        {FLAG_FEQ | FLAG_FDA | FLAG_FGL, "NAME", "NAME"},  // no error from the failing .fgl
        {FLAG_FDA | FLAG_FGL, "DNAME", "DNAME"},
        {FLAG_DEF_ROM | FLAG_FEQ, "NAME", "SYSVAL"}, // ROM number 0 behind the value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Named got = name(060200, lineRecord(c.flags, c.forced));
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.printed, "");
    }
    EXPECT_EQ(equ->flags, FLAG_EQU_USED);
    EXPECT_EQ(dad->flags, FLAG_DAD_USED);
}

TEST_F(OperandNaming, RomNumberBehindADefinitionWordPicksTheSource) {
    addLabel("LOOP", 060100);
    addGlobalSymbol("SYSVAL", 060200);
    addGlobalSymbol("SUB", 020000);
    addDadSymbol("OTHER5", 060100, 5, 0);
    addDadSymbol("OTHER7", 060100, 7, 1);
    Annotation* definition = lineRecord(FLAG_DEF_ROM);
    operandOffset = 010; // the definition word's first byte; its ROM number at 012

    struct Case {
        uint8_t rom;
        uint16_t value;
        const char* text;
        const char* printed;
    };
    const Case cases[] = {
        {0, 060200, "SYSVAL", ""},       // the system's globals name the window too
        {0, 060100, "60100", "WARNING at 60123: multi-byte literal number 60100\r\n"},
        {OWN_ROM, 060100, "LOOP", ""},   // the image's own ROM: its labels...
        {OWN_ROM, 060200, "60200", ""},  // ...or a number, quietly
        {OWN_ROM, 020000, "20000", ""},  // no global for its own ROM
        {7, 060100, "OTHER7", ""},       // another ROM: the listing's DAD of that ROM
        {5, 060100, "OTHER5", ""},
        {6, 060100, "60100", "WARNING at 60123: multi-byte literal number 60100\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        run.image.bytes[012] = c.rom;
        Named got = name(c.value, definition);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.printed, c.printed);
    }

    // An image below the ROM windows names every ROM's addresses by its own labels.
    run.image.base = 040000;
    run.image.bytes[012] = 7;
    EXPECT_EQ(name(060100, definition).text, "LOOP");
    Named quiet = name(060200, definition);
    EXPECT_EQ(quiet.text, "60200");
    EXPECT_EQ(quiet.printed, "");
}

TEST_F(OperandNaming, RomNumberPastTheImageEndReadsAsZero) {
    addGlobalSymbol("SYSVAL", 060200);
    operandOffset = 076; // the last two bytes of the image
    EXPECT_EQ(name(060200, lineRecord(FLAG_DEF_ROM)).text, "SYSVAL");
}

// Instructions at an address marked as a definition with a ROM number take that number from
// the byte two after the operand's first byte.
TEST_F(OperandNaming, RomNumberOfAnInstructionOperand) {
    addDadSymbol("OTHER5", 060100, 5, 0);
    addDadSymbol("OTHER7", 060100, 7, 1);
    Annotation* marked = lineRecord(FLAG_DEF_ROM);

    struct Case {
        std::vector<uint8_t> bytes; // at offset 020, the line's first byte
        const char* text;
        int consumed;
    };
    const Case cases[] = {
        {{0316, 0100, 0140, 7, 5}, "JSB  =OTHER7", 3},
        {{0136, 0260, 0100, 0140, 5, 7}, "LDBD R36,=OTHER5", 4},
        {{0360, 056, 5, 7}, "JMP  OTHER7", 2}, // 060020 + 2 + 056 = 060100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::fill(run.image.bytes.begin() + 020, run.image.bytes.end(), 0);
        std::copy(c.bytes.begin(), c.bytes.end(), run.image.bytes.begin() + 020);
        testing::internal::CaptureStdout();
        DecodeInputs inputs = decodeInputs(run);
        InstructionLine line = instructionLine(inputs, 020, {REGISTER_UNKNOWN, 0}, marked, 0, LINE_ADDRESS);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.instruction.length, c.consumed);
    }
}

} // namespace
