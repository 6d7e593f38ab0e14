// The cross-reference's text: which references it lists, in which order, and its layout.
#include "output/cross_reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "annotations/listing_reader.h"
#include "support/tool_runner.h"

namespace {

// A 100-byte ROM image at 60000 with the annotations of `dots`, and one global.
struct Inputs {
    ProgramImage image;
    GlobalTable globals;
    AnnotationList list;
};

// The text's first lines, for the image "rom.bin".
const std::string HEADING = crlfLines({
    "KORVAND 2.2 (7 July 2016) rom.bin cross-reference",
    "",
    "Every address that lines refer to, with its name; under it each line that refers to",
    "it: the line's address, the nearest label at or before the line, and the kind.",
});

void makeInputs(Inputs& inputs, const char* globalName, uint16_t globalValue, std::string dots) {
    Options options;
    inputs.image.base = 060000;
    inputs.image.size = 0100;
    inputs.image.bytes.assign(inputs.image.size, 0);
    GlobalSymbol global;
    std::snprintf(global.name, sizeof global.name, "%s", globalName);
    global.value = globalValue;
    addGlobal(inputs.globals, global);
    readListing(inputs.list, options, inputs.image, dots.data(), dots.size());
}

TEST(CrossReference, ListsAddressesInOrderWithTheirReferringLines) {
    Inputs in;
    makeInputs(in, "OUTSTR", 035052, ".lab 60000 START\r\n.lab 60020 LOOP\r\n.lab 60030 MSG\r\n");

    LineReferences lines;
    lines.lineStarts = {060000, 060003, 060020, 060022, 060030, 060040};
    lines.references = {
        {060003, 060020, REF_JUMP, NAMED_BY_LABEL},
        {060022, 060020, REF_JUMP, NAMED_BY_LABEL},
        {060003, 035052, REF_JSB, NAMED_BY_GLOBAL},
        {060000, 060030, REF_LITERAL, NAMED_BY_LABEL},
        {060040, 060031, REF_DEF, NOT_NAMED},
        {060022, 012, REF_LITERAL, NOT_NAMED},      // a number: not listed
        {060022, 060000, REF_DEF, NAMED_OTHERWISE}, // another ROM's address: not listed
    };
    EXPECT_EQ(crossReferenceText(lines, in.list, in.globals, in.image, "rom.bin", true),
              HEADING + crlfLines({
                  "",
                  "035052  OUTSTR    1 reference",
                  "        060003  START+3           JSB",
                  "",
                  "060020  LOOP      2 references",
                  "        060003  START+3           jump",
                  "        060022  LOOP+2            jump",
                  "",
                  "060030  MSG       1 reference",
                  "        060000  START             literal",
                  "",
                  "060031            1 reference",
                  "        060040  MSG+10            DEF",
                  "",
                  "Totals: 4 addresses referred to, 3 in the image and 1 outside it",
                  "        5 referring lines: 1 JSB, 2 jump, 0 GTO, 1 DEF, 0 direct, 0 indexed, 1 literal",
                  "        0 displacements of indexed operands listed apart, 0 referring lines",
              }));
}

// The number of an indexed operand is an offset below 1000, named or not, and a table's
// address from 1000 up; only the addresses count as addresses. Other kinds of reference
// to a small number stay addresses.
TEST(CrossReference, ListsSmallIndexedNumbersApartAsDisplacements) {
    Inputs in;
    makeInputs(in, "POWRON", 026, ".lab 60000 START\r\n.lab 60040 TABLE\r\n");

    LineReferences lines;
    lines.lineStarts = {060000, 060004, 060010, 060014, 060040};
    lines.references = {
        {060000, 0777, REF_INDEXED, NOT_NAMED},       // the last displacement
        {060004, 01000, REF_INDEXED, NOT_NAMED},      // the first address
        {060004, 026, REF_INDEXED, NAMED_BY_GLOBAL},  // a displacement, whatever names it
        {060010, 060040, REF_INDEXED, NAMED_BY_LABEL}, // a table in the image
        {060010, 026, REF_JSB, NAMED_BY_GLOBAL},      // a call, not an indexed operand
        {060014, 0777, REF_INDEXED, NOT_NAMED},
    };
    EXPECT_EQ(crossReferenceText(lines, in.list, in.globals, in.image, "rom.bin", true),
              HEADING + crlfLines({
                  "",
                  "000026  POWRON    1 reference",
                  "        060010  START+10          JSB",
                  "",
                  "001000            1 reference",
                  "        060004  START+4           indexed",
                  "",
                  "060040  TABLE     1 reference",
                  "        060010  START+10          indexed",
                  "",
                  "Displacements of indexed operands: numbers below 1000 that an indexed operand adds to",
                  "its index register, offsets rather than addresses; under each the lines that use it.",
                  "",
                  "000026  POWRON    1 reference",
                  "        060004  START+4           indexed",
                  "",
                  "000777            2 references",
                  "        060000  START             indexed",
                  "        060014  START+14          indexed",
                  "",
                  "Totals: 3 addresses referred to, 1 in the image and 2 outside it",
                  "        3 referring lines: 1 JSB, 0 jump, 0 GTO, 0 DEF, 0 direct, 2 indexed, 0 literal",
                  "        2 displacements of indexed operands listed apart, 3 referring lines",
              }));
}

// A call through ROMJSB: the word on the line behind JSB =ROMJSB names the routine, the
// byte behind the word its ROM. It counts as a call of that routine where the routine is
// the image's own or the system's, and is left out where its address, inside the image's
// range, is another ROM's.
struct RomJsbCase {
    const char* what;
    uint32_t base;         // the image's (100 bytes)
    uint8_t imageNumber;   // the image's ROM number
    uint16_t routine;      // the word behind the call
    uint8_t routineNumber; // the byte behind the word
    ReferenceNaming naming;
    bool listed;
};

TEST(CrossReference, WordBehindRomJsbIsACallOfTheRoutine) {
    const RomJsbCase cases[] = {
        {"a system routine", 060000, 050, 013623, 0, NAMED_OTHERWISE, true},
        {"a system routine, though another ROM is selected", 060000, 050, 013623, 0320, NAMED_OTHERWISE, true},
        {"the image's own routine", 060000, 050, 060050, 050, NAMED_BY_LABEL, true},
        {"ROM 0's routine in ROM 0", 060000, 0, 060050, 0, NAMED_OTHERWISE, true},
        {"ROM 0's routine at an address of ROM 50", 060000, 050, 060050, 0, NAMED_OTHERWISE, false},
        {"another option ROM's routine", 060000, 050, 061000, 0320, NAMED_OTHERWISE, false},
        {"a system ROM's own routine, any number", 020000, 0, 020050, 0320, NOT_NAMED, true},
    };
    for (const RomJsbCase& c : cases) {
        SCOPED_TRACE(c.what);
        Inputs in;
        makeInputs(in, "ROMJSB", 04776, "");
        in.image.base = c.base;
        in.image.end = c.base + ROM_WINDOW_SIZE;
        in.image.romNumber = c.imageNumber;
        in.image.bytes[5] = c.routineNumber;
        const uint16_t call = static_cast<uint16_t>(c.base);
        LineReferences lines;
        lines.lineStarts = {call, static_cast<uint16_t>(call + 3), static_cast<uint16_t>(call + 5)};
        lines.references = {{call, 04776, REF_JSB, NAMED_BY_GLOBAL},
                            {static_cast<uint16_t>(call + 3), c.routine, REF_DEF, c.naming}};
        const std::string text = crossReferenceText(lines, in.list, in.globals, in.image, "rom.bin", true);
        char heading[8];
        std::snprintf(heading, sizeof heading, "\n%06o", static_cast<unsigned>(c.routine));
        EXPECT_EQ(text.find(heading) != std::string::npos, c.listed) << text;
        EXPECT_NE(text.find(c.listed ? ": 2 JSB, 0 jump, 0 GTO, 0 DEF" : ": 1 JSB, 0 jump, 0 GTO, 0 DEF"),
                  std::string::npos)
            << text;
    }
}

// Only the word on the line right behind the call: a DEF word further on, or behind
// another call, is a DEF as before.
TEST(CrossReference, OnlyTheWordRightBehindRomJsbIsACall) {
    Inputs in;
    makeInputs(in, "ROMJSB", 04776, "");
    in.image.romNumber = 050;
    LineReferences lines;
    lines.lineStarts = {060000, 060003, 060004, 060006, 060011, 060013};
    lines.references = {
        {060000, 04776, REF_JSB, NAMED_BY_GLOBAL},
        {060004, 060040, REF_DEF, NOT_NAMED},  // a line stands between
        {060006, 035052, REF_JSB, NOT_NAMED},  // a call of another routine
        {060011, 060050, REF_DEF, NOT_NAMED},
    };
    const std::string text = crossReferenceText(lines, in.list, in.globals, in.image, "rom.bin", true);
    EXPECT_NE(text.find(": 2 JSB, 0 jump, 0 GTO, 2 DEF"), std::string::npos) << text;
}

} // namespace
