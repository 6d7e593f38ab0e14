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
    EXPECT_EQ(crossReferenceText(lines, in.list, in.globals, in.image, "rom.bin"),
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
    EXPECT_EQ(crossReferenceText(lines, in.list, in.globals, in.image, "rom.bin"),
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

} // namespace
