// The listing frame: title, help block, symbol blocks, ABS and NAM headers, the body loop
// and its ends, the FIN line, the dot-command dump, and the source form of it all.
#include "output/listing_frame.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "run/run.h"
#include "support/listing_text.h"
#include "support/tool_runner.h"

namespace {

// Passed to writeListing in place of the current time, so that the title line can be compared
// exactly.
const char* const TIME = "07/07/2016 03:04:09 PM";

// A Run filled in by hand, with no command line or input file behind it. A test sets options and
// adds annotations first and then calls listing(), which decodes the run as it stands at that
// moment.
struct Frame {
    Run run;

    Frame(std::vector<uint8_t> bytes, uint32_t base) {
        run.inputName = "rom1.bin";
        run.image.base = base;
        // The window is 020000 bytes (8 KB) from the base, however few bytes the image holds.
        run.image.end = base + 020000;
        // The size has to be taken before the next line moves the vector's contents away.
        run.image.size = static_cast<uint32_t>(bytes.size());
        run.image.bytes = std::move(bytes);
        run.options.warnings = false;
    }

    // The key decides the place in the list. Addresses go through addressKey; symbols put their
    // value in the upper 16 bits and a line ordinal in the lower 16; comments put their address in
    // the upper bits and their number in the lower. The returned record lets a test fill in
    // forcedName afterwards.
    Annotation* add(AnnotationKind kind, uint32_t key, const char* label = "", const char* comment = nullptr,
                    uint16_t aux = 0, uint8_t flags = 0) {
        return insertAnnotation(run.annotations, run.options, kind, flags, label, key, comment, aux);
    }
    // The label stays empty, so the record carries nothing but the forced name, and flags decide
    // which dot commands that name is dumped under.
    Annotation* addForced(AnnotationKind kind, uint32_t address, uint8_t flags, const char* name) {
        Annotation* record = add(kind, addressKey(address), "", nullptr, 0, flags);
        copyName(record->forcedName, name);
        return record;
    }

    // No file is attached to the output, so the whole listing is left in output.text.
    std::string listing() {
        OutputFile output;
        DecodeInputs inputs = decodeInputs(run);
        writeListing(inputs, run.inputName, output, TIME);
        return output.text;
    }
};

// Title, help block and its separator.
std::vector<std::string> opening() { return listingOpening("rom1.bin", TIME); }

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The lines of `text` from the first one equal to `marker` on.
std::vector<std::string> linesFrom(const std::string& text, const std::string& marker) {
    // Relies on the text ending in CR LF, as writeLine leaves it. The first match switches
    // collecting on for good, so a later line equal to the marker is simply collected. The result
    // is empty when the marker never occurs.
    std::vector<std::string> lines;
    size_t start = 0;
    bool found = false;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        std::string line = text.substr(start, end - start);
        if (line == marker) found = true;
        if (found) lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// The last line of the body. The dump of dot commands comes after it, so tests of the dump use it
// as their marker.
const std::string FIN_LINE = ".dis                   :         FIN";

// One separator is part of opening(), and the two here close the DAD and the EQU block, which are
// written even when the blocks are empty. Without annotations there is nothing to dump, so FIN
// ends the listing.
TEST(ListingFrameTest, EmptyListGivesThreeSeparatorsBeforeTheAbsLine) {
    Frame frame({0236, 0236}, 0);
    EXPECT_EQ(frame.listing(), crlfLines(joined(opening(), {
                                                  ".dis",
                                                  ".dis",
                                                  ".dis                             ABS 0",
                                                  "000000  236            :         RTN",
                                                  "000001  236            :         RTN",
                                                  FIN_LINE,
                                              })));
}

TEST(ListingFrameTest, SymbolBlocksKeepLineOrderWithCreatedSymbolsFirst) {
    Frame frame({0236}, 060000);
    // List order is key order (value first); the blocks follow the line ordinals instead.
    frame.add(KIND_DAD, 0, "MADE");  // created by a forced name: no value yet
    frame.add(KIND_EQU, 0, "FORCED");
    frame.add(KIND_DAD, 0, "MADE2");
    // The low half of the key is the line ordinal, counted from 0x8000 for DAD and from 0xC000 for
    // EQU in this test. By value, EIGHTCHR (2000) would come before FPTR (177400); by ordinal,
    // FPTR (0x8001) comes before EIGHTCHR (0x8002). Ordinal 0 puts MADE, MADE2 and FORCED at the
    // head of their blocks.
    frame.add(KIND_DAD, 0100u << 16 | 0x8000, "PORT", nullptr, 3);
    frame.add(KIND_EQU, 012u << 16 | 0xC000, "LIMIT", "the limit", 0, FLAG_EQU_USED);
    frame.add(KIND_EQU, 5u << 16 | 0xC001, "COUNT", nullptr, 0, FLAG_EQU_USED);
    frame.add(KIND_DAD, 02000u << 16 | 0x8002, "EIGHTCHR", nullptr, 1);
    frame.add(KIND_DAD, 0177400u << 16 | 0x8001, "FPTR", "pointer", 0);

    std::vector<std::string> expected = joined(opening(), {
        "                       :MADE     DAD 0:0",
        "                       :MADE2    DAD 0:0",
        "                       :PORT     DAD 100:3",
        "                       :FPTR     DAD 177400:0" + std::string(10, ' ') + "! pointer",
        "                       :EIGHTCHR DAD 2000:1",
        ".dis",
        "                       :FORCED   EQU 0",
        "                       :LIMIT    EQU 12" + std::string(16, ' ') + "! the limit",
        "                       :COUNT    EQU 5",
        ".dis",
        ".dis                             ABS 60000",
        "060000  236            :         RTN",
        FIN_LINE,
    });
    std::string listing = frame.listing();
    EXPECT_EQ(listing, crlfLines(expected));
    // Comments start in column 55, counted from 0. The operand begins at 37, so FPTR has 8
    // characters and 10 blanks, LIMIT 2 characters and 16 blanks. The index 29 counts the lines of
    // opening() too, so a change in the help block's length moves it.
    EXPECT_EQ(expected[29].find('!'), 55u);
}

TEST(ListingFrameTest, EverySymbolAppearsOnceBeyondSixteenThousandLines) {
    Frame frame({0236}, 060000);
    const int symbols = 16384 + 20;
    for (int n = 0; n < symbols; ++n) {
        // From n = 16384 on, the ordinal reaches 0xC000 and runs into the range the other tests
        // use for EQU, so the ordinal alone can't tell the two kinds apart. The value n % 7
        // scatters the symbols over the list, so key order differs from line order.
        uint32_t seq = (0x8000u + static_cast<uint32_t>(n)) & 0xFFFF;
        frame.add(KIND_DAD, static_cast<uint32_t>(n % 7) << 16 | seq,
                  formatText("D%05d", n).c_str());
    }
    std::vector<std::string> lines = linesFrom(frame.listing(), HELP_BLOCK.back());
    // A multiset keeps duplicates. The right total together with a count of 1 for each name rules
    // out both lost and repeated symbols.
    std::multiset<std::string> names;
    // A symbol line has 23 blanks and a colon, the name from column 24 and the directive at column
    // 33. The names made here have six characters, D00000 and up.
    for (const std::string& line : lines)
        if (line.compare(0, 24, std::string(23, ' ') + ":") == 0 && line.compare(33, 4, "DAD ") == 0)
            names.insert(line.substr(24, 6));
    ASSERT_EQ(names.size(), static_cast<size_t>(symbols));
    for (int n = 0; n < symbols; ++n)
        EXPECT_EQ(names.count(formatText("D%05d", n)), 1u) << n;
}

// The header is 26 bytes, 032 in octal, so the body of a program at 100000 starts at 100032. The
// name ends at a zero byte, a CR or LF inside it becomes a blank, and trailing blanks go. The
// explicit length 6 is needed in the third case, since a plain literal would stop at its embedded
// zero.
TEST(ListingFrameTest, BinaryProgramHeadersAndTheBodyAfterTheHeader) {
    struct Case {
        bool model85;
        std::string nameBytes; // bytes 0-5
        const char* header;
    } cases[] = {
        {true, "TEST  ", ".dis                             NAM TEST"},
        {true, "PROGRM", ".dis                             NAM PROGRM"},
        {true, std::string("AB\0CD ", 6), ".dis                             NAM AB"},
        {true, "A\rB\n  ", ".dis                             NAM A B"},
        {false, "AB  \x40\x00", ".dis                             NAM 12,AB"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(26, 0);
        // The last case's literal ends at its zero byte and so gives a string of five characters;
        // index 5 is then the terminating zero, which std::string allows to be read.
        for (size_t i = 0; i < 6; ++i) bytes[i] = static_cast<uint8_t>(c.nameBytes[i]);
        bytes[6] = 2;
        bytes[7] = 012;
        bytes.push_back(0236);
        bytes.push_back(0236);
        Frame frame(bytes, 0100000);
        frame.run.options.isRom = false;
        frame.run.options.model85 = c.model85;
        std::vector<std::string> lines = linesFrom(frame.listing(), c.header);
        EXPECT_EQ(lines, (std::vector<std::string>{
                             c.header,
                             "100032  236            :         RTN",
                             "100033  236            :         RTN",
                             FIN_LINE,
                         }))
            << c.header;
    }
}

// Seven bytes don't even fill the 26-byte header, yet the body still starts at 000032. It shows
// one zero byte there, decoded as ARP R0, and then ends.
TEST(ListingFrameTest, BodyOfAProgramShorterThanItsHeaderIsOneLine) {
    Frame frame({'S', 'H', 'O', 'R', 'T', ' ', 2}, 0);
    frame.run.options.isRom = false;
    EXPECT_EQ(linesFrom(frame.listing(), ".dis                             NAM SHORT"),
              (std::vector<std::string>{
                  ".dis                             NAM SHORT",
                  "000032  000            :         ARP  R0",
                  FIN_LINE,
              }));
}

TEST(ListingFrameTest, BodyEndsAtTheTopOfTheAddressSpace) {
    // A reserved block that runs to 177777 in a ROM at 0: the next item would start
    // beyond the address space.
    Frame bsz(std::vector<uint8_t>(020000, 0236), 0);
    // Address 1 plus 0177777 bytes is 0200000, one more than 16 bits can hold. Cut to 16 bits it
    // would be 0 again, and the body would start over. The line shows just the first four bytes of
    // the block.
    bsz.add(KIND_BSZ, addressKey(1), "", nullptr, 0177777);
    std::vector<std::string> lines = linesFrom(bsz.listing(), ".dis                             ABS 0");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         ".dis                             ABS 0",
                         "000000  236            :         RTN",
                         "000001  236 236 236 236:         BSZ  177777",
                         FIN_LINE,
                         ".bsz 1 177777",
                     }));

    // A 64 KB image at 0: every address once, then FIN.
    Frame whole(std::vector<uint8_t>(0200000, 0236), 0);
    lines = linesFrom(whole.listing(), ".dis                             ABS 0");
    // The ABS line, 65536 body lines and FIN. With ABS at index 0, the line for 177777 sits at
    // index 0200000. Frame still sets the window's end to 020000 here, so the listing follows the
    // size of the image.
    ASSERT_EQ(lines.size(), 1u + 0200000 + 1);
    EXPECT_EQ(lines[0200000], "177777  236            :         RTN");
    EXPECT_EQ(lines.back(), FIN_LINE);
}

// The image is a single byte, so the annotated addresses lie beyond the body and still have to be
// dumped. One record can give several lines, in a fixed order: its kind, .lab, .eol, .feq, .fda,
// .fgl, .gto. Addresses and counts are octal, so 0100 comes out as 100.
TEST(ListingFrameTest, DumpWritesEveryKindAndFlagInKeyOrder) {
    Frame frame({0236}, 060000);
    Annotation* code = frame.add(KIND_COD, addressKey(060100), "CODE", "eol text", 3, FLAG_FEQ);
    copyName(code->forcedName, "LIMIT");
    frame.add(KIND_BYT, addressKey(060101), "", nullptr, 4);
    frame.add(KIND_ASC, addressKey(060102), "", nullptr, 5);
    frame.add(KIND_ASP, addressKey(060103));
    frame.add(KIND_BSZ, addressKey(060104), "", nullptr, 0100);
    frame.add(KIND_DEF, addressKey(060105), "", nullptr, 0, FLAG_DEF_ROM);
    frame.add(KIND_DEF, addressKey(060106));
    frame.add(KIND_DRP, addressKey(060107));
    frame.add(KIND_COM, 060110u << 16 | 0, "", "one", 0);
    frame.add(KIND_COM, 060110u << 16 | 1, "", "two", 1);
    frame.add(KIND_COM, 060110u << 16 | 2, "", "three", 2);
    frame.add(KIND_COM, 060111u << 16 | 0, "", "four", 0);
    frame.add(KIND_COM, 060111u << 16 | 1, "", "five", 1);
    frame.add(KIND_COM, 060112u << 16 | 0, "", nullptr, 0); // no text: no .com line
    // The number in the dump counts the .com lines written for the address. The record without
    // text is skipped, so "six" is dumped as 0 although it was stored with number 1.
    frame.add(KIND_COM, 060112u << 16 | 1, "", "six", 1);
    Annotation* hold = frame.add(KIND_LAB, addressKey(060113), "HOLD", "held", 0, FLAG_FGL);
    copyName(hold->forcedName, "GLOBAL");
    frame.add(KIND_COD, addressKey(060114), "", nullptr, 0, FLAG_GTO);
    frame.addForced(KIND_LAB, 060115, FLAG_FDA, "PORT");
    frame.addForced(KIND_LAB, 060116, FLAG_FEQ | FLAG_FDA | FLAG_FGL | FLAG_GTO, "ALL");
    // Symbols appear in the blocks at the top of the listing and have no dot command, so neither
    // these two nor their comments may show up after FIN.
    frame.add(KIND_DAD, 0177400u << 16 | 0x8000, "PORT", "not dumped", 3, FLAG_DAD_USED);
    frame.add(KIND_EQU, 0177400u << 16 | 0xC000, "LIMIT", "not dumped", 0, FLAG_EQU_USED);

    EXPECT_EQ(linesFrom(frame.listing(), FIN_LINE), (std::vector<std::string>{
                                                        FIN_LINE,
                                                        ".cod 60100 3",
                                                        ".lab 60100 CODE",
                                                        ".eol 60100 eol text",
                                                        ".feq 60100 LIMIT",
                                                        ".byt 60101 4",
                                                        ".asc 60102 5",
                                                        ".asp 60103",
                                                        ".bsz 60104 100",
                                                        ".def 60105 1",
                                                        ".def 60106 0",
                                                        ".drp 60107",
                                                        ".com 60110 0 one",
                                                        ".com 60110 1 two",
                                                        ".com 60110 2 three",
                                                        ".com 60111 0 four",
                                                        ".com 60111 1 five",
                                                        ".com 60112 0 six",
                                                        ".lab 60113 HOLD",
                                                        ".eol 60113 held",
                                                        ".fgl 60113 GLOBAL",
                                                        ".cod 60114 0",
                                                        ".gto 60114",
                                                        ".fda 60115 PORT",
                                                        ".feq 60116 ALL",
                                                        ".fda 60116 ALL",
                                                        ".fgl 60116 ALL",
                                                        ".gto 60116",
                                                    }));
}

TEST(ListingFrameTest, ComNumberingStartsAtZeroAlsoAtAddressZero) {
    // The first .com line is numbered 0 even when its address is 0; each address counts
    // its own .com lines.
    Frame frame({0236, 0236, 0236}, 0);
    frame.add(KIND_COM, 0u << 16 | 0, "", "a", 0);
    frame.add(KIND_COM, 0u << 16 | 1, "", "b", 1);
    frame.add(KIND_LAB, addressKey(0), "START");
    // Two .com lines were written before this one, but the count starts again with the new
    // address, so "c" gets 0.
    frame.add(KIND_COM, 2u << 16 | 0, "", "c", 0);
    EXPECT_EQ(linesFrom(frame.listing(), FIN_LINE), (std::vector<std::string>{
                                                        FIN_LINE,
                                                        ".com 0 0 a",
                                                        ".com 0 1 b",
                                                        ".lab 0 START",
                                                        ".com 2 0 c",
                                                    }));
}

// Title, help block, separators, ABS line and dump start with a dot and vanish. FIN stays,
// although its listing form starts with .dis as well. Comments move from column 55 to 55 - 24 + 7
// = 38. The DAD line loses its ":0" here, so its gap grows from 10 blanks to 12.
TEST(ListingFrameTest, SourceModeKeepsSymbolsBodyAndFinNumbered) {
    Frame frame({0236, 0236}, 060000);
    frame.run.options.sourceOnly = true;
    frame.add(KIND_DAD, 0177400u << 16 | 0x8000, "FPTR", "pointer", 0);
    frame.add(KIND_EQU, 012u << 16 | 0xC000, "LIMIT", nullptr, 0, FLAG_EQU_USED);
    frame.add(KIND_COM, 060001u << 16 | 0, "", "the second", 0);
    frame.add(KIND_LAB, addressKey(060001), "SECOND", "done");
    EXPECT_EQ(frame.listing(),
              crlfLines({
                  "     1 FPTR     DAD 177400" + std::string(12, ' ') + "! pointer",
                  "     2 LIMIT    EQU 12",
                  "     3" + std::string(10, ' ') + "RTN",
                  "     4 ! the second",
                  "     5 SECOND   RTN" + std::string(19, ' ') + "! done",
                  "     6" + std::string(10, ' ') + "FIN",
              }));
}

} // namespace
