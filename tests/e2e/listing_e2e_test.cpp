// Whole listings and source files as the tool writes them for small images and
// hand-written listings: every data item, region changes inside items, the DEF straddle
// rule, comments with -c and -d, symbol blocks, both headers, the dot-command dump, the
// source form, and a second run that gives the same listing again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/listing_text.h"
#include "support/tool_runner.h"

namespace {

// Each test puts a small byte image, and mostly a listing, into a scratch directory, runs the tool
// on it and compares the whole file it writes with one spelled out line by line. runOn does the
// writing, the run and the masking of the time, while listingOf and romSections build the expected
// text around the lines a test cares about. Many tests then call expectSameOnSecondRun, which
// needs the directory as runOn left it, since the listing just written is the input of the next
// run. Addresses and most byte values are octal.
const std::string FIN = ".dis                   :         FIN";
// Two empty symbol blocks, DAD then EQU, each closed by its own .dis, and the line that sets the
// base address. A test with symbols or another base has to write these lines itself.
const std::string NO_SYMBOLS_ROM_60000[] = {".dis", ".dis", ".dis                             ABS 60000"};

// Pads up to an end-of-line comment, which starts after 55 characters in a listing and after 38 in
// a source file. With LDB  R36,=12 the listing line is 45 characters long, so it takes 10 blanks.
std::string blanks(size_t count) { return std::string(count, ' '); }

// The expected listing of `inputName`: opening, then `rest`.
std::string listingOf(const std::string& inputName, const std::vector<std::string>& rest) {
    // The opening gets the fixed text <time> where a real listing has its timestamp, so the result
    // can only match a listing that went through maskTimestamp.
    std::vector<std::string> lines = listingOpening(inputName, "<time>");
    lines.insert(lines.end(), rest.begin(), rest.end());
    return crlfLines(lines);
}

// For images at 60000 without symbols: the caller gives the body, the FIN line and the dump after
// it, and passes the result on to listingOf as its rest.
std::vector<std::string> romSections(const std::vector<std::string>& bodyAndAfter) {
    std::vector<std::string> lines(std::begin(NO_SYMBOLS_ROM_60000), std::end(NO_SYMBOLS_ROM_60000));
    lines.insert(lines.end(), bodyAndAfter.begin(), bodyAndAfter.end());
    return lines;
}

// What one run left behind. The status is only stored, so each test has to check it.
struct Outcome {
    ToolResult result;
    std::string listing; // the new rom.lst, timestamp masked
};

// Writes rom.bin and (when given) rom.lst, runs the tool on rom.bin with `options`.
Outcome runOn(const ScratchDir& dir, const std::vector<uint8_t>& image, const std::string* listing,
              std::vector<std::string> options = {}) {
    // A null listing means that no rom.lst exists before the run. A pointer to an empty string is
    // a different case: the file exists and has no lines.
    dir.write("rom.bin", image);
    if (listing) dir.write("rom.lst", *listing);
    // The file name goes before the options. The vector is a copy, so a caller's table of cases
    // keeps its options unchanged.
    options.insert(options.begin(), "rom.bin");
    Outcome outcome;
    outcome.result = runTool(dir, options);
    // Read straight after the run, as a second run in the same directory may replace the file. In
    // a source run this is only the listing that was put there.
    outcome.listing = maskTimestamp(dir.read("rom.lst"));
    return outcome;
}

// Runs the tool once more on the listing it wrote: the listing must come back unchanged.
void expectSameOnSecondRun(const ScratchDir& dir, const std::string& expected,
                           std::vector<std::string> options = {}) {
    // Nothing is written first: rom.bin and rom.lst must still be there from runOn. Options that
    // change the listing, such as -c, have to be given again or the two runs would differ for that
    // reason alone.
    options.insert(options.begin(), "rom.bin");
    ToolResult again = runTool(dir, options);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(maskTimestamp(dir.read("rom.lst")), expected);
}

TEST(ListingE2eTest, EveryDataItemAndASecondRunGivesTheSameListing) {
    // Words are stored low byte first: 016, 0140 is 60016, the address of START. The jump at 60024
    // is relative to the byte after it: 0370 is -10 octal, and 60026 - 10 gives 60016 again.
    const std::vector<uint8_t> image = {
        001, 0376,                        // 60000 ROM number and its complement
        016, 0140,                        // 60002 the address of START
        'H', 'E', 'L', 'L', 'O' | 0200,   // 60004 a string with its end marked
        'O', 'K',                         // 60011 two characters
        000, 000, 000,                    // 60013 reserved
        0136, 0250, 012,                  // 60016 START: LDB R36,=12
        0316, 016, 0140,                  // 60021 JSB =START
        0360, 0370,                       // 60024 JMP START
        0236,                             // 60026 RTN
        0101, 012,                        // 60027 two register-pointer items
    };
    // The .asp line has no count because the string ends at the byte with its high bit set: five
    // bytes from 60004, so the next item starts at 60011. The single .drp at 60027 covers both
    // register-pointer items, and the byte decides between DRP and ARP.
    const std::string listing = ".byt 60000 2\n"
                                ".lab 60000 ROMNUM\n"
                                ".eol 60000 rom number and complement\n"
                                ".def 60002 0\n"
                                ".asp 60004\n"
                                ".lab 60004 MSG\n"
                                ".asc 60011 2\n"
                                ".bsz 60013 3\n"
                                ".cod 60016 0\n"
                                ".lab 60016 START\n"
                                ".drp 60027\n";
    // The byte column holds four bytes at most here, so HELLO shows its first four while the text
    // shows all five. The directives come back after FIN in full, which is what lets the next run
    // rebuild the same items.
    const std::string expected = listingOf("rom.bin", romSections({
        "060000  001 376        :ROMNUM   BYT  1,376" + blanks(12) + "! rom number and complement",
        "060002  016 140        :         DEF  START",
        "060004  110 105 114 114:MSG      ASP  \"HELLO\"",
        "060011  117 113        :         ASC  \"OK\"",
        "060013  000 000 000    :         BSZ  3",
        "060016  136 250 012    :START    LDB  R36,=12",
        "060021  316 016 140    :         JSB  =START",
        "060024  360 370        :         JMP  START",
        "060026  236            :         RTN",
        "060027  101            :         DRP  R*",
        "060030  012            :         ARP  R12",
        FIN,
        ".byt 60000 2",
        ".lab 60000 ROMNUM",
        ".eol 60000 rom number and complement",
        ".def 60002 0",
        ".asp 60004",
        ".lab 60004 MSG",
        ".asc 60011 2",
        ".bsz 60013 3",
        ".cod 60016 0",
        ".lab 60016 START",
        ".drp 60027",
    }));

    ScratchDir dir;
    Outcome outcome = runOn(dir, image, &listing);
    EXPECT_EQ(outcome.result.status, 0);
    EXPECT_EQ(outcome.result.output, "");
    EXPECT_EQ(outcome.listing, expected);
    // The temporary files the tool may use while writing must be gone once it has finished.
    EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
    expectSameOnSecondRun(dir, expected);
}

TEST(ListingE2eTest, DefStraddleAndTheWalkAfterTheEndOfTheList) {
    // ENTRY, the last record, stands one byte after a definition word would begin at 60004:
    // that byte is code, and code stays in force until the walk from the head finds the
    // .def again.
    const std::vector<uint8_t> image = {
        005, 0140,  // 60000 TABLE: DEF ENTRY
        005, 0140,  // 60002 DEF ENTRY
        0236,       // 60004 code
        0236,       // 60005 ENTRY
        0236,       // 60006 code: this line's walk runs off the end of the list
        005, 0140,  // 60007 DEF again
    };
    // Only the first .def is given. The word at 60002 is a DEF because the region stays in force,
    // but a word at 60004 would cover 60005, where ENTRY needs a line of its own.
    const std::string listing = ".def 60000 0\n.lab 60000 TABLE\n.lab 60005 ENTRY\n";
    const std::string expected = listingOf("rom.bin", romSections({
        "060000  005 140        :TABLE    DEF  ENTRY",
        "060002  005 140        :         DEF  ENTRY",
        "060004  236            :         RTN",
        "060005  236            :ENTRY    RTN",
        "060006  236            :         RTN",
        "060007  005 140        :         DEF  ENTRY",
        FIN,
        ".def 60000 0",
        ".lab 60000 TABLE",
        ".lab 60005 ENTRY",
    }));
    ScratchDir dir;
    Outcome outcome = runOn(dir, image, &listing);
    EXPECT_EQ(outcome.result.status, 0);
    EXPECT_EQ(outcome.listing, expected);
    expectSameOnSecondRun(dir, expected);
}

// An edited listing with full-line comments, an end-of-line comment and a region directive
// that falls inside the instruction before it.
const std::vector<uint8_t> COMMENTED_IMAGE = {0136, 0250, 012, 'A', 'B', 0236};
// The .asc region starts at 60001, inside the three-byte instruction at 60000, so it first takes
// effect on the line at 60003. Its letters stand on two lines because comments belong between
// them.
const std::string COMMENTED_LISTING =
    "! set up the registers\r\n"
    "060000  136 250 012    :INIT     LDB  R36,=12   ! load\r\n"
    "060003  101            :         ASC  \"A\"\r\n"
    "! the second letter\r\n"
    "!\r\n"
    "060004  102            :         ASC  \"B\"\r\n"
    ".asc 60001 2\r\n"
    ".com 60005 0 back to code\r\n"
    ".cod 60005 0\r\n";

// A full-line comment belongs to the address of the code line below it, and several at one address
// are numbered from 0. The two above 60004 therefore become .com 60004 0 and .com 60004 1, the
// second without text. A .com directive goes the other way and puts its text above the line at
// 60005.
TEST(ListingE2eTest, FullLineAndEndOfLineComments) {
    const std::string expected = listingOf("rom.bin", romSections({
        "                        ! set up the registers",
        "060000  136 250 012    :INIT     LDB  R36,=12" + blanks(10) + "! load",
        "060003  101            :         ASC  \"A\"",
        "                        ! the second letter",
        "                        !",
        "060004  102            :         ASC  \"B\"",
        "                        ! back to code",
        "060005  236            :         RTN",
        FIN,
        ".com 60000 0 set up the registers",
        ".lab 60000 INIT",
        ".eol 60000 load",
        ".asc 60001 2",
        ".com 60004 0 the second letter",
        ".com 60004 1",
        ".com 60005 0 back to code",
        ".cod 60005 0",
    }));
    ScratchDir dir;
    Outcome outcome = runOn(dir, COMMENTED_IMAGE, &COMMENTED_LISTING);
    EXPECT_EQ(outcome.result.status, 0);
    EXPECT_EQ(outcome.listing, expected);
    expectSameOnSecondRun(dir, expected);
}

TEST(ListingE2eTest, DeleteCommentsDropsCommentLinesButTheDumpKeepsThem) {
    // -d drops the code line's comment while reading; full-line comments stay in the list
    // and come back in the dump, but are not shown in the body.
    const std::string expected = listingOf("rom.bin", romSections({
        "060000  136 250 012    :INIT     LDB  R36,=12",
        "060003  101            :         ASC  \"A\"",
        "060004  102            :         ASC  \"B\"",
        "060005  236            :         RTN",
        FIN,
        ".com 60000 0 set up the registers",
        ".lab 60000 INIT",
        ".asc 60001 2",
        ".com 60004 0 the second letter",
        ".com 60004 1",
        ".com 60005 0 back to code",
        ".cod 60005 0",
    }));
    ScratchDir dir;
    Outcome outcome = runOn(dir, COMMENTED_IMAGE, &COMMENTED_LISTING, {"-d"});
    EXPECT_EQ(outcome.result.status, 0);
    EXPECT_EQ(outcome.listing, expected);
}

// With -c a code line without a comment gets a bare exclamation mark in the comment column. INIT
// already has a comment and stays as it is, and neither the full-line comments nor FIN are marked.
TEST(ListingE2eTest, MarkUncommentedLinesWithC) {
    const std::string expected = listingOf("rom.bin", romSections({
        "                        ! set up the registers",
        "060000  136 250 012    :INIT     LDB  R36,=12" + blanks(10) + "! load",
        "060003  101            :         ASC  \"A\"" + blanks(14) + "!",
        "                        ! the second letter",
        "                        !",
        "060004  102            :         ASC  \"B\"" + blanks(14) + "!",
        "                        ! back to code",
        "060005  236            :         RTN" + blanks(19) + "!",
        FIN,
        ".com 60000 0 set up the registers",
        ".lab 60000 INIT",
        ".eol 60000 load",
        ".asc 60001 2",
        ".com 60004 0 the second letter",
        ".com 60004 1",
        ".com 60005 0 back to code",
        ".cod 60005 0",
    }));
    ScratchDir dir;
    Outcome outcome = runOn(dir, COMMENTED_IMAGE, &COMMENTED_LISTING, {"-c"});
    EXPECT_EQ(outcome.result.status, 0);
    EXPECT_EQ(outcome.listing, expected);
    // The bare marks are now part of the input. They must not turn into .eol lines, or the dump
    // would grow on this run.
    expectSameOnSecondRun(dir, expected, {"-c"});
}

TEST(ListingE2eTest, SourceFileKeepsSymbolsBodyAndFin) {
    // The symbol lines are spaced freely on purpose: the expected source has them in fixed
    // columns, and the part after the colon in 177400:0 is left out.
    const std::string listing = ": PORT DAD 177400:0 ! the port\r\n"
                                ": LIMIT EQU 12\r\n" +
                                COMMENTED_LISTING;
    // The source has neither .dis lines nor a dump. Line numbers are decimal and count every line
    // written, full-line comments included, so with -d the numbering closes up from 11 lines to 7.
    struct Case {
        std::vector<std::string> options;
        std::string source;
    } cases[] = {
        {{"-s"}, crlfLines({
                     "     1 PORT     DAD 177400" + blanks(12) + "! the port",
                     "     2 LIMIT    EQU 12",
                     "     3 ! set up the registers",
                     "     4 INIT     LDB  R36,=12" + blanks(10) + "! load",
                     "     5" + blanks(10) + "ASC  \"A\"",
                     "     6 ! the second letter",
                     "     7 !",
                     "     8" + blanks(10) + "ASC  \"B\"",
                     "     9 ! back to code",
                     "    10" + blanks(10) + "RTN",
                     "    11" + blanks(10) + "FIN",
                 })},
        {{"-s", "-d"}, crlfLines({
                           "     1 PORT     DAD 177400",
                           "     2 LIMIT    EQU 12",
                           "     3 INIT     LDB  R36,=12",
                           "     4" + blanks(10) + "ASC  \"A\"",
                           "     5" + blanks(10) + "ASC  \"B\"",
                           "     6" + blanks(10) + "RTN",
                           "     7" + blanks(10) + "FIN",
                       })},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        Outcome outcome = runOn(dir, COMMENTED_IMAGE, &listing, c.options);
        EXPECT_EQ(outcome.result.status, 0);
        // The number of options, 1 or 2, tells which case failed.
        EXPECT_EQ(dir.read("rom.src"), c.source) << c.options.size();
        // Compared without masking: a source run may not even rewrite the listing in its own
        // layout.
        EXPECT_EQ(dir.read("rom.lst"), listing) << "the listing is left as it was";
    }
}

// A forced name that has no symbol line gets one with value 0, placed ahead of the given symbols
// of its block. PORT has a line already, so it is not added a second time.
TEST(ListingE2eTest, SymbolBlocksFromSymbolLinesAndForcedNames) {
    // The first operand holds 177400, which is PORT's value, and the second holds 12, which is
    // LIMIT's. The listing must still show SCREEN and SIZE, so a forced name wins over a symbol
    // whose value matches.
    const std::vector<uint8_t> image = {
        0261, 000, 0377, // 60000 LDMD R#,=SCREEN (forced DAD name)
        0320, 012, 000,  // 60003 CMBD R#,=SIZE (forced EQU name)
        0316, 000, 0377, // 60006 JSB =PORT (forced DAD name)
    };
    // The address in .fda and .feq is that of the instruction, not of the operand bytes one
    // further on. FLAG and BIG are used by no instruction and must be kept all the same.
    const std::string listing = "    :PORT     DAD 177400:0     ! the port\n"
                                "    :FLAG     DAD 177402:3\n"
                                "    :LIMIT    EQU 12           ! upper bound\n"
                                "    :BIG      EQU 100000\n"
                                ".fda 60000 SCREEN\n"
                                ".feq 60003 SIZE\n"
                                ".fda 60006 PORT\n";
    const std::string expected = listingOf("rom.bin", {
        "                       :SCREEN   DAD 0:0",
        "                       :PORT     DAD 177400:0" + blanks(10) + "! the port",
        "                       :FLAG     DAD 177402:3",
        ".dis",
        "                       :SIZE     EQU 0",
        "                       :LIMIT    EQU 12" + blanks(16) + "! upper bound",
        "                       :BIG      EQU 100000",
        ".dis",
        ".dis                             ABS 60000",
        "060000  261 000 377    :         LDMD R#,=SCREEN",
        "060003  320 012 000    :         CMBD R#,=SIZE",
        "060006  316 000 377    :         JSB  =PORT",
        FIN,
        ".fda 60000 SCREEN",
        ".feq 60003 SIZE",
        ".fda 60006 PORT",
    });
    ScratchDir dir;
    Outcome outcome = runOn(dir, image, &listing);
    EXPECT_EQ(outcome.result.status, 0);
    EXPECT_EQ(outcome.result.output, "");
    EXPECT_EQ(outcome.listing, expected);
    // The created symbols now have lines of their own, first in their blocks.
    expectSameOnSecondRun(dir, expected);
}

// Checks how each directive is written back, not how it shapes the body. Two come back changed:
// .arp returns as .drp, and the comment numbered 5 at 60020 becomes number 1, since it is the
// second one there.
TEST(ListingE2eTest, DumpOfEveryKindAndFlag) {
    // 24 bytes, 60000 to 60027, enough to hold every address named below. The values do not
    // matter, because the body is not compared.
    std::vector<uint8_t> image(030, 0236);
    const std::string listing = ".cod 60000 3\n"
                                ".lab 60000 CODE\n"
                                ".eol 60000 some code\n"
                                ".byt 60003 2\n"
                                ".asc 60005 2\n"
                                ".asp 60007\n"
                                ".bsz 60010 2\n"
                                ".def 60012 1\n"
                                ".def 60014 0\n"
                                ".arp 60016\n"
                                ".drp 60017\n"
                                ".com 60020 0 before\n"
                                ".com 60020 5 again\n"
                                ".cod 60020 0\n"
                                ".gto 60020\n"
                                ".feq 60021 VALUE\n"
                                ".fgl 60022 GLOB\n"
                                ".lab 60023 LAST\n";
    ScratchDir dir;
    Outcome outcome = runOn(dir, image, &listing);
    EXPECT_EQ(outcome.result.status, 0);
    // Cuts off everything before FIN. If the listing had no such line, find would return npos and
    // substr would throw, which fails the test.
    std::string dump = outcome.listing.substr(outcome.listing.find(FIN + "\r\n"));
    EXPECT_EQ(dump, crlfLines({
                        FIN,
                        ".cod 60000 3",
                        ".lab 60000 CODE",
                        ".eol 60000 some code",
                        ".byt 60003 2",
                        ".asc 60005 2",
                        ".asp 60007",
                        ".bsz 60010 2",
                        ".def 60012 1",
                        ".def 60014 0",
                        ".drp 60016",
                        ".drp 60017",
                        ".com 60020 0 before",
                        ".com 60020 1 again",
                        ".cod 60020 0",
                        ".gto 60020",
                        ".feq 60021 VALUE",
                        ".fgl 60022 GLOB",
                        ".lab 60023 LAST",
                    }));
    // The symbol that .feq created stands in the EQU block.
    EXPECT_NE(outcome.listing.find("\r\n                       :VALUE    EQU 0\r\n.dis\r\n"),
              std::string::npos);
    // Here the expected text is the first run's own output, as the test spells out only part of
    // the listing.
    expectSameOnSecondRun(dir, outcome.listing);
}

TEST(ListingE2eTest, RomHeaderInAnotherWindowWithoutListing) {
    // Outside the 60000 window a first run has nothing to seed.
    ScratchDir dir;
    // The null pointer makes this a true first run without a rom.lst, and -a2 places the image at
    // 20000. The listing must then end at FIN, with no directives after it.
    Outcome outcome = runOn(dir, {0236, 0236}, nullptr, {"-a2"});
    EXPECT_EQ(outcome.result.status, 0);
    EXPECT_EQ(outcome.listing, listingOf("rom.bin", {
                                   ".dis",
                                   ".dis",
                                   ".dis                             ABS 20000",
                                   "020000  236            :         RTN",
                                   "020001  236            :         RTN",
                                   FIN,
                               }));
}

// Both images share the base address and the code and differ in the header fields, so each model's
// reading of the name shows in its NAM line. The header is 26 bytes, 32 octal, which puts the
// first RTN at 110032.
TEST(ListingE2eTest, BinaryProgramHeadersOfBothModels) {
    // Base 110000 octal in the word at 24; the body starts after the 26-byte header.
    std::vector<uint8_t> hp85(26, 0);
    const char name85[] = "DEMO  ";
    // Six characters, blanks included and without the terminating zero. The NAM line shows the
    // name without its trailing blanks.
    for (int i = 0; i < 6; ++i) hp85[i] = static_cast<uint8_t>(name85[i]);
    hp85[6] = 2;
    // The high byte of the base: 0220 shifted left by eight bits is 110000 octal, and the low byte
    // at 24 stays 0.
    hp85[25] = 0220;
    hp85.push_back(0236);
    hp85.push_back(0236);

    // Copied after the two RTN bytes were added, so the code and the base come along and only the
    // fields below differ.
    std::vector<uint8_t> hp87 = hp85;
    hp87[0] = 'A';
    hp87[1] = 'B';
    hp87[2] = ' ';
    hp87[3] = ' ';
    // Decimal: 26 bytes of header and 2 of code. It has to change if the code above does.
    hp87[4] = 28; // the program's length
    hp87[5] = 0;
    // Shown in octal, so the NAM line begins with 12 and the name follows after a comma.
    hp87[7] = 012; // the program's number

    struct Case {
        std::vector<uint8_t> image;
        std::vector<std::string> options;
        std::string header;
    } cases[] = {
        {hp85, {"-b"}, ".dis                             NAM DEMO"},
        {hp87, {"-b", "-87"}, ".dis                             NAM 12,AB"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string empty; // a listing file, so that nothing is seeded
        Outcome outcome = runOn(dir, c.image, &empty, c.options);
        EXPECT_EQ(outcome.result.status, 0);
        EXPECT_EQ(outcome.listing, listingOf("rom.bin", {
                                       ".dis",
                                       ".dis",
                                       c.header,
                                       "110032  236            :         RTN",
                                       "110033  236            :         RTN",
                                       FIN,
                                   }))
            << c.header;
    }
}

} // namespace
