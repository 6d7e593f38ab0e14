// --analyze on a listing that has been analysed and edited: the user's labels, comments,
// regions and pointers stay as written, a label the user put on bytes no path reached is
// followed as an entry, and what the analysis made, marked with '*' in the dump, is decided
// again. Analysing the result once more changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/listing_text.h"
#include "support/tool_runner.h"

namespace {

using Bytes = std::vector<uint8_t>;

// START calls ALPHA. The bytes at FRAG (a call of BETA and a return) are reached through
// nothing the analysis can follow, and run into bytes that read as no code: the first
// listing shows them as BYT. BETA is found anyway (it is code that the stray call names);
// HELLO is text.
const Bytes PROGRAM = {
    0316, 010, 040,          // 20000: START: JSB =20010
    0236,                    // 20003: RTN
    0377, 0377, 0377, 0377,  // 20004: nothing reaches these
    0236,                    // 20010: ALPHA: RTN
    0316, 020, 040,          // 20011: FRAG: JSB =20020
    0236,                    // 20014: RTN
    0377, 0377, 0377,        // 20015
    0122, 0250, 1,           // 20020: BETA: LDB R22,=1
    0236,                    // 20023: RTN
    0110, 0105, 0114, 0114, 0317, // 20024: "HELLO"
};
const std::string GLOBALS = "START   DAD 20000\r\n";

std::string lineAt(const std::string& listing, unsigned address) {
    const std::string start = address6(address) + "  ";
    for (const std::string& line : splitCrlf(listing))
        if (line.compare(0, start.size(), start) == 0) return line;
    return "";
}

bool hasLine(const std::string& listing, const std::string& wanted) {
    for (const std::string& line : splitCrlf(listing))
        if (line == wanted) return true;
    return false;
}

// Replaces the first occurrence of `from`, which must be there.
void edit(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << "\n" << text;
    text.replace(at, from.size(), to);
}

// The program's first listing, analysed, in `dir`.
bool analyseFirst(const ScratchDir& dir) {
    dir.write("prog", PROGRAM);
    dir.write("globals85.txt", GLOBALS);
    return runTool(dir, {"prog", "-a2", "--analyze", "-q"}).status == 0;
}

TEST(AnalyzeAgain, FollowsTheUsersLabelAndKeepsTheUsersWork) {
    ScratchDir dir;
    ASSERT_TRUE(analyseFirst(dir));
    std::string listing = dir.read("prog.lst");
    ASSERT_EQ(lineAt(listing, 020011), "020011  316 020 040 236:         BYT  316,20,40,236,377,377,377") << listing;
    ASSERT_TRUE(hasLine(listing, ".lab*20010 L20010")) << listing;
    ASSERT_TRUE(hasLine(listing, ".byt*20004 4")) << listing;

    // The user names FRAG and the text, renames the analysis's label and comments it,
    // writes a comment line, and cuts the stray bytes into lines of two.
    edit(listing, "020011  316 020 040 236:        ", "020011  316 020 040 236:FRAG    ");
    edit(listing, "020024  110 105 114 114:        ", "020024  110 105 114 114:HELLO   ");
    edit(listing, ":L20010   RTN", ":ALPHA    RTN                   ! the end");
    edit(listing, "020004  377", "! nothing reaches these\r\n020004  377");
    edit(listing, ".byt*20004 4", ".byt 20004 2");
    dir.write("prog.lst", listing);

    ToolResult again = runTool(dir, {"prog", "--analyze"});
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("Analysis: "), std::string::npos) << again.output;
    const std::string analysed = dir.read("prog.lst");
    // FRAG is code now, its call names BETA's line by a label.
    EXPECT_EQ(lineAt(analysed, 020011), "020011  316 020 040    :FRAG     JSB  =L20020") << analysed;
    EXPECT_EQ(lineAt(analysed, 020014), "020014  236            :         RTN") << analysed;
    EXPECT_EQ(lineAt(analysed, 020015), "020015  377 377 377    :         BYT  377,377,377") << analysed;
    EXPECT_TRUE(hasLine(analysed, ".lab*20020 L20020")) << analysed;
    // The user's work as written; a label on text names it and is no entry.
    EXPECT_EQ(lineAt(analysed, 020000), "020000  316 010 040    :START    JSB  =ALPHA") << analysed;
    EXPECT_EQ(lineAt(analysed, 020004), "020004  377 377        :         BYT  377,377") << analysed;
    EXPECT_EQ(lineAt(analysed, 020010), "020010  236            :ALPHA    RTN                   ! the end") << analysed;
    EXPECT_EQ(lineAt(analysed, 020024), "020024  110 105 114 114:HELLO    ASP  \"HELLO\"") << analysed;
    for (const char* kept : {"                        ! nothing reaches these", ".byt 20004 2", ".lab 20010 ALPHA",
                             ".eol 20010 the end", ".lab 20011 FRAG", ".lab 20024 HELLO"})
        EXPECT_TRUE(hasLine(analysed, kept)) << kept << "\n" << analysed;

    // Once more, and without the option: nothing changes.
    ASSERT_EQ(runTool(dir, {"prog", "--analyze", "-q"}).status, 0);
    EXPECT_EQ(maskTimestamp(dir.read("prog.lst")), maskTimestamp(analysed));
    ASSERT_EQ(runTool(dir, {"prog", "-q"}).status, 0);
    EXPECT_EQ(maskTimestamp(dir.read("prog.lst")), maskTimestamp(analysed));
}

// A label on bytes that are no code (four prefixes in a row) names them and is no entry;
// the run says so, and how to insist.
TEST(AnalyzeAgain, ALabelOnBytesThatAreNoCodeNamesThemOnly) {
    ScratchDir dir;
    ASSERT_TRUE(analyseFirst(dir));
    std::string listing = dir.read("prog.lst");
    edit(listing, "020004  377 377 377 377:        ", "020004  377 377 377 377:FILL    ");
    dir.write("prog.lst", listing);
    ToolResult again = runTool(dir, {"prog", "--analyze"});
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("WARNING at 20004: a path from FILL runs into data or into the middle of an "
                                "instruction; it is not followed (.cod 20004 makes it code)\r\n"),
              std::string::npos)
        << again.output;
    const std::string analysed = dir.read("prog.lst");
    EXPECT_EQ(lineAt(analysed, 020004), "020004  377 377 377 377:FILL     BYT  377,377,377,377") << analysed;
    EXPECT_EQ(runTool(dir, {"prog", "--analyze", "-q"}).output, "");
    EXPECT_EQ(maskTimestamp(dir.read("prog.lst")), maskTimestamp(analysed));
}

// Regions the user writes over bytes the analysis made data stand as written: the code
// region is an entry that the flow follows (its call labelled), the data region ends where
// the analysis's next directive stands; a pointer the user assumes wins over the flow's.
TEST(AnalyzeAgain, TheUsersCodeRegionIsAnEntry) {
    ScratchDir dir;
    ASSERT_TRUE(analyseFirst(dir));
    std::string listing = dir.read("prog.lst");
    edit(listing, ".byt*20011 7", ".cod 20011 0\r\n.drp 20011 22\r\n.byt 20015 3");
    dir.write("prog.lst", listing);
    ASSERT_EQ(runTool(dir, {"prog", "--analyze", "-q"}).status, 0);
    const std::string analysed = dir.read("prog.lst");
    EXPECT_EQ(lineAt(analysed, 020011), "020011  316 020 040    :L20011   JSB  =L20020") << analysed;
    EXPECT_EQ(lineAt(analysed, 020014), "020014  236            :         RTN") << analysed;
    EXPECT_EQ(lineAt(analysed, 020015), "020015  377 377 377    :         BYT  377,377,377") << analysed;
    EXPECT_EQ(lineAt(analysed, 020020), "020020  122 250 001    :L20020   LDB  R22,=1") << analysed;
    for (const char* line : {".cod 20011 0", ".lab*20011 L20011", ".drp 20011 22", ".byt 20015 3", ".cod*20020 0"})
        EXPECT_TRUE(hasLine(analysed, line)) << line << "\n" << analysed;
    ASSERT_EQ(runTool(dir, {"prog", "--analyze", "-q"}).status, 0);
    EXPECT_EQ(maskTimestamp(dir.read("prog.lst")), maskTimestamp(analysed));
}

} // namespace
