// The annotate loop as a user lives it: run, edit the listing, run again. Labels,
// comments, full-line comments, symbol lines and forced names written into a listing come
// back on the next run, in the body and in the dot commands at its end; what the body
// loses, the dot commands bring back; and a seeded first listing survives a second run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/listing_text.h"
#include "support/tool_runner.h"

namespace {

// The column of the '!' of an end-of-line comment that follows a short text.
constexpr size_t COMMENT_BANG_COLUMN = 55;

const std::string FIN_LINE = ".dis                   :         FIN";

// A body or symbol line with its comment: blanks up to the '!' column, "! " and the text.
std::string commented(std::string line, const std::string& comment) {
    if (line.size() < COMMENT_BANG_COLUMN) line.append(COMMENT_BANG_COLUMN - line.size(), ' ');
    return line + "! " + comment;
}

struct Expected {
    std::vector<std::string> dadBlock;
    std::vector<std::string> equBlock;
    std::string header;
    std::vector<std::string> body;
    std::vector<std::string> dump;
};

// A whole listing: opening, symbol blocks, header, body, FIN and the dot commands.
std::string listing(const std::string& inputName, const Expected& e) {
    std::vector<std::string> lines = listingOpening(inputName);
    lines.insert(lines.end(), e.dadBlock.begin(), e.dadBlock.end());
    lines.push_back(".dis");
    lines.insert(lines.end(), e.equBlock.begin(), e.equBlock.end());
    lines.push_back(".dis");
    lines.push_back(e.header);
    lines.insert(lines.end(), e.body.begin(), e.body.end());
    lines.push_back(FIN_LINE);
    lines.insert(lines.end(), e.dump.begin(), e.dump.end());
    return crlfLines(lines);
}

struct Edit {
    std::string line;        // an existing line of the listing
    std::string replacement; // its new text; several lines separated by "\r\n"
    bool remove = false;     // delete the line instead
};

// The listing as a user leaves it after these edits in a text editor.
std::string edited(const std::string& text, const std::vector<Edit>& edits) {
    std::vector<std::string> lines = splitCrlf(text);
    for (const Edit& edit : edits) {
        bool found = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] != edit.line) continue;
            if (edit.remove) {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                lines[i] = edit.replacement;
            }
            found = true;
            break;
        }
        EXPECT_TRUE(found) << "no line to edit: " << edit.line;
    }
    return crlfLines(lines);
}

Edit replace(const std::string& line, const std::string& replacement) { return {line, replacement}; }
Edit removeLine(const std::string& line) { return {line, "", true}; }

struct Pass {
    int status;
    std::string output;
    std::string listing; // title time masked
};

Pass run(const ScratchDir& dir, const std::vector<std::string>& args, const std::string& listingName) {
    ToolResult result = runTool(dir, args);
    return {result.status, result.output, maskTimestamp(dir.read(listingName))};
}

// ---------------------------------------------------------------------------------------
// A short program in the 20000 window: CLE, ICE, a call and a jump back to the ICE, RTN.
const std::vector<uint8_t> LOOP_PROGRAM = {0235, 0234, 0316, 0001, 0040, 0360, 0372, 0236};

const std::string LINE_CLE = "020000  235            :         CLE";
const std::string LINE_ICE = "020001  234            :         ICE";
const std::string LINE_JSB = "020002  316 001 040    :         JSB  =20001";
const std::string LINE_JMP = "020005  360 372        :         JMP  20001";
const std::string LINE_RTN = "020007  236            :         RTN";

// The listing after a user has put in the label LOOP, one comment, one full-line comment.
std::string labelledLoopListing() {
    return listing("rom1.bin", {{},
                                {},
                                ".dis                             ABS 20000",
                                {
                                    LINE_CLE,
                                    "020001  234            :LOOP     ICE",
                                    "                        ! call it",
                                    "020002  316 001 040    :         JSB  =LOOP",
                                    "020005  360 372        :         JMP  LOOP",
                                    commented("020007  236            :         RTN", "back to caller"),
                                },
                                {
                                    ".lab 20001 LOOP",
                                    ".com 20002 0 call it",
                                    ".eol 20007 back to caller",
                                }});
}

TEST(AnnotateLoop, LabelAndCommentsWrittenIntoTheBodyComeBack) {
    ScratchDir dir;
    dir.write("rom1.bin", LOOP_PROGRAM);

    Pass first = run(dir, {"rom1.bin", "-a2"}, "rom1.lst");
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.output, "WARNING at 20002: multi-byte literal number 20001\r\n"
                            "WARNING at 20005: relative jump label needed\r\n");
    EXPECT_EQ(first.listing, listing("rom1.bin", {{},
                                                  {},
                                                  ".dis                             ABS 20000",
                                                  {LINE_CLE, LINE_ICE, LINE_JSB, LINE_JMP, LINE_RTN},
                                                  {}}));

    // The user's edits: a label in the label column, a comment line in column 1 before
    // the call, an end-of-line comment behind the RTN.
    dir.write("rom1.lst", edited(dir.read("rom1.lst"),
                                 {
                                     replace(LINE_ICE, "020001  234            :LOOP     ICE"),
                                     replace(LINE_JSB, "! call it\r\n" + LINE_JSB),
                                     replace(LINE_RTN, LINE_RTN + " ! back to caller"),
                                 }));
    Pass second = run(dir, {"rom1.bin", "-a2"}, "rom1.lst");
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.output, ""); // both operands are named now
    EXPECT_EQ(second.listing, labelledLoopListing());

    Pass third = run(dir, {"rom1.bin", "-a2"}, "rom1.lst");
    EXPECT_EQ(third.output, "");
    EXPECT_EQ(third.listing, second.listing);
}

// Labels of every sort of character, typed into the label column of the ICE line or given
// by a .lab line, with a comment of the user's on the jump that names the label: two runs
// give one listing, and the comment stays as it was typed. A label that starts with '!'
// would read back as a comment on the jump's line: it is not taken, the run says so at its
// line, and the text stays a comment where it was typed.
TEST(AnnotateLoop, EveryLabelFormComesBackUnchangedOrIsKeptAsAComment) {
    struct LabelCase {
        const char* what;
        std::string label;
        bool byLabLine; // typed as ".lab 20001 label" at the end, not into the label column
        bool taken;
    };
    const LabelCase cases[] = {
        {"letters", "LOOP", false, true},
        {"eight characters", "ABCDEFGH", false, true},
        {"bang inside", "A!B", false, true},
        {"bang last", "AB!", false, true},
        {"digits", "123", false, true},
        {"equals sign first", "=Z", false, true},
        {"register sign", "R#", false, true},
        {"plus sign", "X+1", false, true},
        {"bytes above 127", "\xC3\xA9", false, true},
        {"semicolon first", ";X", false, true},
        {"quote first", "\"X", false, true},
        {"quote last", "X\"", false, true},
        {"colon first", ":X", false, true},
        {"colon last", "X:", false, true},
        {"apostrophe", "'X", false, true},
        {"dot first", ".X", false, true},
        {"comma", "X,Y", false, true},
        {"form feed", "X\fY", false, true},
        {"by .lab", "A!B", true, true},
        {"bang first", "!X", false, false},
        {"bang alone", "!", false, false},
        {"bang first, long", "!ABCDEFGHIJ", false, false},
        {"bang first by .lab", "!X", true, false},
    };
    const std::string jumpNamed = "020005  360 372        :         JMP  ";
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("rom1.bin", LOOP_PROGRAM);
        ASSERT_EQ(runTool(dir, {"rom1.bin", "-a2", "-q"}).status, 0);
        const std::string padded = c.label + std::string(c.label.size() < 9 ? 9 - c.label.size() : 1, ' ');
        std::vector<Edit> edits = {replace(LINE_JMP, LINE_JMP + "   ! my note")};
        if (!c.byLabLine) edits.push_back(replace(LINE_ICE, "020001  234            :" + padded + "ICE"));
        std::string text = edited(dir.read("rom1.lst"), edits);
        if (c.byLabLine) text += ".lab 20001 " + c.label + "\r\n";
        dir.write("rom1.lst", text);

        Pass first = run(dir, {"rom1.bin", "-a2"}, "rom1.lst");
        Pass second = run(dir, {"rom1.bin", "-a2"}, "rom1.lst");
        ASSERT_EQ(first.status, 0);
        ASSERT_EQ(second.status, 0);
        EXPECT_EQ(second.listing, first.listing);
        const std::vector<std::string> lines = splitCrlf(first.listing);
        auto has = [&](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        const bool warned = first.output.find("starts with '!'") != std::string::npos;
        if (c.taken) {
            EXPECT_TRUE(has(commented(jumpNamed + c.label, "my note"))) << first.listing;
            EXPECT_TRUE(has("020001  234            :" + padded.substr(0, 9) + "ICE")) << first.listing;
            EXPECT_FALSE(warned) << first.output;
            continue;
        }
        EXPECT_TRUE(has(commented(LINE_JMP, "my note"))) << first.listing;
        if (c.byLabLine) {
            EXPECT_TRUE(has("                        ! .lab 20001 " + c.label)) << first.listing;
            EXPECT_TRUE(has(LINE_ICE)) << first.listing;
        } else {
            EXPECT_TRUE(has(commented(LINE_ICE, c.label))) << first.listing;
        }
        EXPECT_TRUE(warned) << first.output;
        EXPECT_EQ(second.output.find("starts with '!'"), std::string::npos) << second.output;
    }
}

// A forced name that starts with '!' would be shown as the jump's operand (JMP  !X) and read
// back as a comment: it is not taken, and the command stays a full-line comment before
// the jump, whose own comment stays as it was typed.
TEST(AnnotateLoop, ForcedNameThatStartsWithABangIsKeptAsAComment) {
    for (const std::string command : {".fda 20005 !X", ".feq 20005 !X"}) {
        SCOPED_TRACE(command);
        ScratchDir dir;
        dir.write("rom1.bin", LOOP_PROGRAM);
        ASSERT_EQ(runTool(dir, {"rom1.bin", "-a2", "-q"}).status, 0);
        dir.write("rom1.lst", edited(dir.read("rom1.lst"), {replace(LINE_JMP, LINE_JMP + "   ! my note")}) +
                                  command + "\r\n");
        Pass first = run(dir, {"rom1.bin", "-a2"}, "rom1.lst");
        Pass second = run(dir, {"rom1.bin", "-a2"}, "rom1.lst");
        ASSERT_EQ(first.status, 0);
        EXPECT_EQ(second.listing, first.listing);
        const std::string shown = "                        ! " + command + "\r\n" + commented(LINE_JMP, "my note") + "\r\n";
        EXPECT_NE(first.listing.find(shown), std::string::npos) << first.listing;
        EXPECT_NE(first.output.find("!X starts with '!' and is not taken as a forced name"), std::string::npos)
            << first.output;
    }
}

// A line the tool writes reads back as it was written, whatever its text holds: a quoted
// text that holds a quote, a blank and a '!' gets no comment from itself (and a comment
// typed behind it stays whole), and the commands at one address mean the same in any order.
// Each listing below, run again and again, gives the listing of its first run.
TEST(AnnotateLoop, ListingsReadBackAsWritten) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        std::string commands; // appended to the first listing
        std::string line;     // a line of every later listing
    };
    const std::string bang(11, ' ');
    const std::vector<Case> cases = {
        {"ASP ending in a blank and a '!'", {0101, 042, 040, 0241, 0236},
         ".asp 20000\r\n.cod 20004\r\n.eol 20000 mine\r\n",
         "020000  101 042 040 241:         ASP  \"A\" !\"" + bang + "! mine"},
        {"ASC with a quote, a blank and a '!' inside", {0101, 042, 040, 041, 0102, 0236},
         ".asc 20000 5\r\n.cod 20005\r\n",
         "020000  101 042 040 041:         ASC  \"A\" !B\""},
        {".gto after .arp inside a text", {0101, 0102, 0103, 0104, 0105, 0106, 0107, 0110, 0235, 0234, 0236},
         ".asc 20000 10\r\n.arp 20004 5\r\n.gto 20004\r\n.drp 20004 46\r\n",
         "020010  235            :         CLE"},
        {".gto before .arp inside a text", {0101, 0102, 0103, 0104, 0105, 0106, 0107, 0110, 0235, 0234, 0236},
         ".asc 20000 10\r\n.gto 20004\r\n.drp 20004 46\r\n.arp 20004 5\r\n",
         "020010  235            :         CLE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("rom1.bin", c.image);
        ASSERT_EQ(runTool(dir, {"rom1.bin", "-a2", "-q"}).status, 0);
        dir.write("rom1.lst", dir.read("rom1.lst") + c.commands);
        Pass first = run(dir, {"rom1.bin", "-a2", "-q"}, "rom1.lst");
        ASSERT_EQ(first.status, 0);
        EXPECT_NE(first.listing.find(c.line + "\r\n"), std::string::npos) << first.listing;
        for (int again = 0; again < 3; ++again) {
            EXPECT_EQ(run(dir, {"rom1.bin", "-a2", "-q"}, "rom1.lst").listing, first.listing);
        }
    }
}

// Some editors (on Windows, most) save with a UTF-8 byte-order mark in front. The mark is
// no text of the listing or the globals file: the run reads past it and writes none.
TEST(AnnotateLoop, AByteOrderMarkInFrontChangesNothing) {
    const std::string mark = "\xEF\xBB\xBF";
    ScratchDir dir;
    dir.write("rom1.bin", LOOP_PROGRAM);
    ASSERT_EQ(run(dir, {"rom1.bin", "-a2"}, "rom1.lst").status, 0);
    std::string edits = edited(dir.read("rom1.lst"),
                               {
                                   replace(LINE_ICE, "020001  234            :LOOP     ICE"),
                                   replace(LINE_JSB, "! call it\r\n" + LINE_JSB),
                                   replace(LINE_RTN, LINE_RTN + " ! back to caller"),
                               });
    dir.write("rom1.lst", mark + edits);
    Pass withMark = run(dir, {"rom1.bin", "-a2"}, "rom1.lst");
    dir.write("rom1.lst", edits);
    Pass without = run(dir, {"rom1.bin", "-a2"}, "rom1.lst");
    EXPECT_EQ(withMark.status, 0);
    EXPECT_EQ(withMark.output, without.output);
    EXPECT_EQ(withMark.listing, without.listing);
    EXPECT_EQ(withMark.listing, labelledLoopListing());

    // A globals file whose first line stands behind the mark names both operands.
    ScratchDir fresh;
    fresh.write("rom1.bin", LOOP_PROGRAM);
    fresh.write("globals85.txt", mark + "SYSLP  DAD 20001\r\n");
    Pass named = run(fresh, {"rom1.bin", "-a2"}, "rom1.lst");
    EXPECT_EQ(named.output, "");
    EXPECT_NE(named.listing.find("JSB  =SYSLP\r\n"), std::string::npos);
}

struct BodyEditCase {
    const char* name;
    std::vector<Edit> edits;
    std::vector<Edit> expectedChanges; // applied to the labelled listing; none: unchanged
};

TEST(AnnotateLoop, DotCommandsRestoreWhatTheBodyLostAndBodyEditsWin) {
    const std::string labelLine = "020001  234            :LOOP     ICE";
    const std::string commentLine = commented("020007  236            :         RTN", "back to caller");
    const std::string fullLine = "                        ! call it";
    const BodyEditCase cases[] = {
        {"label deleted from the body", {replace(labelLine, LINE_ICE)}, {}},
        {"comment deleted from the body", {replace(commentLine, LINE_RTN)}, {}},
        {"full-line comment deleted from the body", {removeLine(fullLine)}, {}},
        {"all three deleted from the body",
         {replace(labelLine, LINE_ICE), replace(commentLine, LINE_RTN), removeLine(fullLine)},
         {}},
        {"dot commands deleted, the body keeps them",
         {removeLine(".lab 20001 LOOP"), removeLine(".com 20002 0 call it"),
          removeLine(".eol 20007 back to caller")},
         {}},
        {"label renamed in the body",
         {replace(labelLine, "020001  234            :START    ICE")},
         {replace(labelLine, "020001  234            :START    ICE"),
          replace("020002  316 001 040    :         JSB  =LOOP", "020002  316 001 040    :         JSB  =START"),
          replace("020005  360 372        :         JMP  LOOP", "020005  360 372        :         JMP  START"),
          replace(".lab 20001 LOOP", ".lab 20001 START")}},
        {"comment rewritten in the body",
         {replace(commentLine, LINE_RTN + "\t!  done")},
         {replace(commentLine, commented("020007  236            :         RTN", " done")),
          replace(".eol 20007 back to caller", ".eol 20007  done")}},
    };
    for (const BodyEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("rom1.bin", LOOP_PROGRAM);
        dir.write("rom1.lst", edited(labelledLoopListing(), c.edits));
        Pass pass = run(dir, {"rom1.bin", "-a2"}, "rom1.lst");
        EXPECT_EQ(pass.status, 0);
        EXPECT_EQ(pass.output, "");
        EXPECT_EQ(pass.listing, edited(labelledLoopListing(), c.expectedChanges));
    }
}

// ---------------------------------------------------------------------------------------
struct PlaceCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<uint8_t> image;
    std::string header;
    unsigned firstAddress; // of the body
};

// An HP-85 binary program based at 100000 with the body CLE, ICE, RTN after its header.
std::vector<uint8_t> binaryProgram() {
    std::vector<uint8_t> bytes = {'L', 'O', 'O', 'P', ' ', ' ', 2};
    bytes.resize(24, 0);
    bytes.push_back(0000);
    bytes.push_back(0200); // base 100000
    bytes.insert(bytes.end(), {0235, 0234, 0236});
    return bytes;
}

// Comments before the first code line, a comment line and an empty line between two code
// lines, and one after the last code line: each comes back before the code line it
// stood in front of, on this run and the next.
void checkCommentPlaces(const PlaceCase& c) {
    SCOPED_TRACE(c.name);
    const std::string cle = address6(c.firstAddress) + "  235            :         CLE";
    const std::string ice = address6(c.firstAddress + 1) + "  234            :         ICE";
    const std::string rtn = address6(c.firstAddress + 2) + "  236            :         RTN";
    ScratchDir dir;
    dir.write("prog", c.image);
    dir.write("prog.lst", crlfLines({
                              "! first",
                              "second, without a bang",
                              cle,
                              "   ! between",
                              "",
                              ice,
                              rtn,
                              "!  after the last",
                          }));
    std::vector<std::string> args = c.args;
    args.push_back("prog");
    const std::string expected =
        listing("prog", {{},
                         {},
                         c.header,
                         {
                             "                        ! first",
                             "                        ! second, without a bang",
                             cle,
                             "                        ! between",
                             "                        !",
                             ice,
                             rtn,
                         },
                         {
                             ".com " + octal(c.firstAddress) + " 0 first",
                             ".com " + octal(c.firstAddress) + " 1 second, without a bang",
                             ".com " + octal(c.firstAddress + 1) + " 0 between",
                             ".com " + octal(c.firstAddress + 1) + " 1",
                             // after the last code line: the next address, past the image
                             ".com " + octal(c.firstAddress + 3) + " 0  after the last",
                         }});
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        Pass result = run(dir, args, "prog.lst");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.listing, expected);
    }
}

TEST(AnnotateLoop, FullLineCommentsKeepTheirPlaceBeforeTheNextCodeLine) {
    // At base 0 the comments before the first code line still count 0, 1, 2.
    checkCommentPlaces({"ROM at 0", {"-a1"}, {0235, 0234, 0236}, ".dis                             ABS 0", 0});
    checkCommentPlaces(
        {"ROM at 40000", {"-a3"}, {0235, 0234, 0236}, ".dis                             ABS 40000", 040000});
}

// Known fault, reported: the comments in front of a binary program's first code line
// are tied to the program's base, the address of its header, which the body never shows;
// they drop out of the body into ".com" lines at the base.
TEST(AnnotateLoop, FullLineCommentsBeforeTheFirstLineOfABinaryProgram) {
    checkCommentPlaces({"binary program", {"-b"}, binaryProgram(), ".dis                             NAM LOOP", 0100032});
}

// ---------------------------------------------------------------------------------------
// ROM 1 in the 60000 window: calls into the system at 177400 to 177402, and a definition
// word that points into ROM 2.
const std::vector<uint8_t> SYMBOL_ROM = {
    0001, 0376,             // ROM number and complement
    0316, 0000, 0377,       // 60002 JSB =177400, forced to the second global of that value
    0316, 0000, 0377,       // 60005 JSB =177400, named by the first global of that value
    0316, 0001, 0377,       // 60010 JSB =177401, forced to a DAD symbol of the listing
    0316, 0002, 0377,       // 60013 JSB =177402, forced to an EQU symbol of the listing
    0100, 0140, 0002,       // 60016 DEF 60100 of ROM 2
    0236,                   // 60021 RTN
};

TEST(AnnotateLoop, HandWrittenSymbolsFillTheBlocksAndNameOperands) {
    ScratchDir dir;
    dir.write("rom1.bin", SYMBOL_ROM);
    dir.write("globals85.txt", std::string("CRTSTS DAD 177400\r\nCRTWRT DAD 177400\r\n"));
    dir.write("rom1.lst", crlfLines({
                              ": PORT DAD 177401:0 ! the port",
                              ": OTHER dad 60100:2",
                              ":LIMIT EQU 177402",
                              "  : MASK EQU 17 ! low bits",
                              ".byt 60000 2",
                              ".cod 60002",
                              ".fgl 60002 CRTWRT",
                              ".fda 60010 PORT",
                              ".FEQ 60013 LIMIT",
                              ".def 60016 1",
                              ".byt 60020",
                              ".cod 60021",
                          }));
    const std::string expected =
        listing("rom1.bin",
                {
                    {
                        commented("                       :PORT     DAD 177401:0", "the port"),
                        "                       :OTHER    DAD 60100:2",
                    },
                    {
                        "                       :LIMIT    EQU 177402",
                        commented("                       :MASK     EQU 17", "low bits"),
                    },
                    ".dis                             ABS 60000",
                    {
                        "060000  001 376        :         BYT  1,376",
                        "060002  316 000 377    :         JSB  =CRTWRT",
                        "060005  316 000 377    :         JSB  =CRTSTS",
                        "060010  316 001 377    :         JSB  =PORT",
                        "060013  316 002 377    :         JSB  =LIMIT",
                        "060016  100 140        :         DEF  OTHER",
                        "060020  002            :         BYT  2",
                        "060021  236            :         RTN",
                    },
                    {
                        ".byt 60000 2",
                        ".cod 60002 0",
                        ".fgl 60002 CRTWRT",
                        ".fda 60010 PORT",
                        ".feq 60013 LIMIT",
                        ".def 60016 1",
                        ".byt 60020 0",
                        ".cod 60021 0",
                    },
                });
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        Pass result = run(dir, {"rom1.bin"}, "rom1.lst");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.listing, expected);
    }
}

// ---------------------------------------------------------------------------------------
// A ROM with a header, two keywords that lead to one runtime routine, a ROMJSB call with
// its definition word and ROM-number byte, and an ERROR call with its error number.
const std::vector<uint8_t> SEEDED_ROM = {
    0001, 0376,             // 60000 ROM number and complement
    0014, 0140,             // 60002 runtime table at 60014
    0022, 0140,             // 60004 keyword table at 60022
    0027, 0140,             // 60006 parse table at 60027
    0035, 0140,             // 60010 message table at 60035
    0037, 0140,             // 60012 initialization at 60037
    0037, 0140,             // 60014 runtime table: the word of no keyword
    0046, 0140, 0046, 0140, // 60016 GO and AT both run the routine at 60046
    0107, 0317,             // 60022 GO
    0101, 0324,             // 60024 AT
    0377,                   // 60026 end of the keywords
    0037, 0140,             // 60027 parse table: the word of no keyword
    0037, 0140, 0037, 0140, // 60031 GO and AT
    0037, 0140,             // 60035 message table
    0316, 0010, 0011,       // 60037 JSB =ROMJSB
    0240, 0040, 0000,       // 60042 the system's CHKSTS (ROM 0)
    0241,                   // 60045 the routine's one prefix byte
    0316, 0220, 0020,       // 60046 JSB =ERROR
    0007,                   // 60051 error number
    0236,                   // 60052 RTN
};

// An HP-85 binary program based at 0: header words, the keyword OK and its routine.
const std::vector<uint8_t> SEEDED_PROGRAM = {
    'K', 'E', 'Y', 'S', ' ', ' ', 2, 0,             // 00 name, type
    0, 0, 0, 0, 0, 0, 0, 0,                         // 10 check bytes
    0, 0, 0, 0, 0, 0, 0, 0,                         // 20 check bytes, base 0
    0,   0,    0044, 0, 0050, 0, 0053, 0,           // 30 base; runtime, keyword, parse tables
    0057, 0, 0061, 0,                               // 40 messages, initialization
    0061, 0, 0063, 0,                               // 44 runtime table
    0117, 0313, 0377,                               // 50 OK, end of the keywords
    0061, 0, 0061, 0,                               // 53 parse table
    0061, 0,                                        // 57 message table
    0235, 0241, 0236,                               // 61 CLE, prefix byte, RTN
};

TEST(AnnotateLoop, SeededFirstListingSurvivesTheSecondRun) {
    struct SeedCase {
        const char* name;
        std::vector<uint8_t> image;
        std::vector<std::string> args;
        std::string output;
        std::string listing;
    } cases[] = {
        {"ROM at 60000",
         SEEDED_ROM,
         {"rom1.bin"},
         "WARNING at 60016: multi-byte literal number 60046\r\n"
         "WARNING at 60020: multi-byte literal number 60046\r\n",
         listing("rom1.bin",
                 {{},
                  {},
                  ".dis                             ABS 60000",
                  {
                      commented("060000  001 376        :         BYT  1,376", "ROM# and complement"),
                      commented("060002  014 140        :         DEF  RUNTIM", "ptr to table of runtime addresses"),
                      commented("060004  022 140        :         DEF  TOKENS",
                                "ptr to table of TOKENS (ASCII keywords)"),
                      commented("060006  027 140        :         DEF  PARSE", "ptr to table of parse addresses"),
                      commented("060010  035 140        :         DEF  ERMSGS",
                                "ptr to table of warning and error messages"),
                      commented("060012  037 140        :         DEF  INIT", "Address of ROM initialization routine"),
                      "060014  037 140        :RUNTIM   DEF  INIT",
                      commented("060016  046 140        :         DEF  60046", "GO"),
                      commented("060020  046 140        :         DEF  60046", "AT"),
                      "060022  107 317        :TOKENS   ASP  \"GO\"",
                      "060024  101 324        :         ASP  \"AT\"",
                      "060026  377            :         ASP  \"\177\"",
                      "060027  037 140        :PARSE    DEF  INIT",
                      commented("060031  037 140        :         DEF  INIT", "GO"),
                      commented("060033  037 140        :         DEF  INIT", "AT"),
                      "060035  037 140        :ERMSGS   DEF  INIT",
                      "060037  316 010 011    :INIT     JSB  =ROMJSB",
                      "060042  240 040        :         DEF  CHKSTS",
                      "060044  000            :         BYT  0",
                      "060045  241            :         BYT  241",
                      "060046  316 220 020    :         JSB  =ERROR",
                      "060051  007            :         BYT  7",
                      "060052  236            :         RTN",
                  },
                  {
                      ".byt 60000 2",
                      ".eol 60000 ROM# and complement",
                      ".def 60002 0",
                      ".eol 60002 ptr to table of runtime addresses",
                      ".eol 60004 ptr to table of TOKENS (ASCII keywords)",
                      ".eol 60006 ptr to table of parse addresses",
                      ".eol 60010 ptr to table of warning and error messages",
                      ".eol 60012 Address of ROM initialization routine",
                      ".def 60014 0",
                      ".lab 60014 RUNTIM",
                      ".eol 60016 GO",
                      ".eol 60020 AT",
                      ".asp 60022",
                      ".lab 60022 TOKENS",
                      ".def 60027 0",
                      ".lab 60027 PARSE",
                      ".eol 60031 GO",
                      ".eol 60033 AT",
                      ".lab 60035 ERMSGS",
                      ".cod 60037 0",
                      ".lab 60037 INIT",
                      ".def 60042 1",
                      ".byt 60044 0",
                      ".byt 60045 1",
                      ".cod 60046 0",
                      ".byt 60051 0",
                      ".cod 60052 0",
                      ".bsz 60053 17721",
                      ".byt 77774 4",
                      ".eol 77774 ROM checksums",
                  }})},
        {"binary program",
         SEEDED_PROGRAM,
         {"-b", "rom1.bin"},
         "WARNING at 46: multi-byte literal number 63\r\n",
         listing("rom1.bin",
                 {{},
                  {},
                  ".dis                             NAM KEYS",
                  {
                      commented("000032  044 000        :         DEF  RUNTIM", "ptr to table of runtime addresses"),
                      commented("000034  050 000        :         DEF  TOKENS",
                                "ptr to table of TOKENS (ASCII keywords)"),
                      commented("000036  053 000        :         DEF  PARSE", "ptr to table of parse addresses"),
                      commented("000040  057 000        :         DEF  ERMSGS",
                                "ptr to table of warning and error messages"),
                      commented("000042  061 000        :         DEF  INIT", "Address of ROM initialization routine"),
                      "000044  061 000        :RUNTIM   DEF  INIT",
                      commented("000046  063 000        :         DEF  63", "OK"),
                      "000050  117 313        :TOKENS   ASP  \"OK\"",
                      "000052  377            :         ASP  \"\177\"",
                      "000053  061 000        :PARSE    DEF  INIT",
                      commented("000055  061 000        :         DEF  INIT", "OK"),
                      "000057  061 000        :ERMSGS   DEF  INIT",
                      "000061  235            :INIT     CLE",
                      "000062  241            :         BYT  241",
                      "000063  236            :         RTN",
                  },
                  {
                      ".def 32 0",
                      ".eol 32 ptr to table of runtime addresses",
                      ".eol 34 ptr to table of TOKENS (ASCII keywords)",
                      ".eol 36 ptr to table of parse addresses",
                      ".eol 40 ptr to table of warning and error messages",
                      ".eol 42 Address of ROM initialization routine",
                      ".def 44 0",
                      ".lab 44 RUNTIM",
                      ".eol 46 OK",
                      ".asp 50",
                      ".lab 50 TOKENS",
                      ".def 53 0",
                      ".lab 53 PARSE",
                      ".eol 55 OK",
                      ".lab 57 ERMSGS",
                      ".cod 61 0",
                      ".lab 61 INIT",
                      ".byt 62 1",
                      ".cod 63 0",
                  }})},
    };
    for (const SeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("rom1.bin", c.image);
        dir.write("globals85.txt", std::string("ROMJSB DAD 4410\r\nERROR DAD 10220\r\nCHKSTS DAD 20240\r\n"));
        for (int pass = 1; pass <= 2; ++pass) {
            SCOPED_TRACE(pass);
            Pass result = run(dir, c.args, "rom1.lst");
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.output, c.output);
            EXPECT_EQ(result.listing, c.listing);
        }
    }
}

} // namespace
