// The README's example: the bundled demo ROM gives the listing the README shows, and the
// edit the README describes gives the second listing it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/tool_runner.h"

namespace {

// These tests run the tool on scratch copies of the demo ROM and its globals file, and compare the
// listing it writes with blocks cut out of the README. Each run reads the demo.lst left in the
// scratch directory and writes it anew, so an edit is tested by changing that text, writing it
// back and running again. The order of runs within a test therefore matters.
const std::filesystem::path SOURCE = KORVAND_SOURCE_DIR;

// Binary mode keeps the ROM bytes and the CRLF line ends as they are on disk, which the exact
// comparisons below depend on. A file that can't be opened gives an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The lines of the fenced block that follows `<!-- demo: <name> -->` in the README.
std::vector<std::string> readmeBlock(const std::string& name) {
    std::string readme = readFile(SOURCE / "README.md");
    size_t marker = readme.find("<!-- demo: " + name + " -->");
    // An ASSERT would need a function returning void, so this one is an EXPECT.
    EXPECT_NE(marker, std::string::npos) << name;
    // The 4 skips the three backticks and the newline. The opening fence must carry no language
    // word, or this search would pass it and stop at the closing fence.
    size_t start = readme.find("```\n", marker) + 4;
    size_t end = readme.find("```", start);
    std::vector<std::string> lines;
    std::istringstream block(readme.substr(start, end - start));
    for (std::string line; std::getline(block, line);) lines.push_back(line);
    return lines;
}

// Each line must stand whole between two CRLFs, so a match inside a longer line doesn't count.
// Order and adjacency are not checked.
void expectLinesIn(const std::string& listing, const std::vector<std::string>& lines) {
    // With no lines the loop would check nothing and the test would pass.
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_NE(listing.find("\r\n" + line + "\r\n"), std::string::npos) << line;
    }
}

void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    // A failed ASSERT leaves only this helper: the calling test goes on with the text unchanged.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

TEST(Demo, TheCommittedFilesAreWhatTheScriptMakes) {
    ScratchDir dir;
    std::string command = "python3 '" + (SOURCE / "examples/demo/make_demo.py").string() + "' '" +
                          dir.path().string() + "'";
    // A missing python3 must skip the test before the ASSERT below turns it into a failure.
    if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"demo.rom", "globals85.txt"}) {
        EXPECT_EQ(dir.read(name), readFile(SOURCE / "examples/demo" / name)) << name;
    }
}

TEST(Demo, ReadmeListingsComeFromTheDemo) {
    ScratchDir dir;
    for (const char* name : {"demo.rom", "globals85.txt"}) {
        dir.write(name, readFile(SOURCE / "examples/demo" / name));
    }
    ASSERT_EQ(runTool(dir, {"demo.rom"}).status, 0);
    std::string listing = dir.read("demo.lst");
    expectLinesIn(listing, readmeBlock("first run"));

    // The edit the README describes.
    replaceOnce(listing, "060103  316 113 134    :         JSB  =ONEB\r\n",
                "060103  316 113 134    :BEEP.    JSB  =ONEB       ! tone number into R36\r\n");
    // The search text stops at STBD, so the operands behind it stay. BEEPOK and three blanks
    // replace nine blanks, which keeps the mnemonic in its column.
    replaceOnce(listing, "060120  262 320 201    :         STBD", "060120  262 320 201    :BEEPOK   STBD");
    // Counts are octal: 13 is eleven characters, and 60173 + 13 = 60206, where code resumes.
    listing += ".lab 60173 HELMSG\r\n.asc 60173 13\r\n.cod 60206\r\n";
    dir.write("demo.lst", listing);

    ASSERT_EQ(runTool(dir, {"demo.rom"}).status, 0);
    std::string second = dir.read("demo.lst");
    expectLinesIn(second, readmeBlock("second run"));
    // Labels and comments typed into the body come back as dot commands, their addresses without
    // the leading zero.
    expectLinesIn(second, {".lab 60103 BEEP.", ".eol 60103 tone number into R36", ".lab 60120 BEEPOK"});

    // A run without new edits must reproduce the listing, apart from its timestamp.
    ASSERT_EQ(runTool(dir, {"demo.rom"}).status, 0);
    EXPECT_EQ(maskTimestamp(dir.read("demo.lst")), maskTimestamp(second));
}

// A label typed behind a blank or a tab after the ':' (as an editor's Tab key puts it) is
// taken where the rest of the line is the line's own instruction, and comes back in the
// label column; a word before no instruction of the line stays as a comment, and the run
// says so at its line (unless -q). Nothing typed there is lost.
TEST(Demo, WordTypedInTheLabelAreaIsTakenOrKept) {
    ScratchDir dir;
    for (const char* name : {"demo.rom", "globals85.txt"}) {
        dir.write(name, readFile(SOURCE / "examples/demo" / name));
    }
    ASSERT_EQ(runTool(dir, {"demo.rom"}).status, 0);
    const std::string first = dir.read("demo.lst");
    const std::string line = "060117  236            :         RTN\r\n";
    const size_t at = first.find(line);
    ASSERT_NE(at, std::string::npos);
    const int lineNumber = static_cast<int>(std::count(first.begin(), first.begin() + at, '\n')) + 1;
    const std::string labelled = "060117  236            :BEEPX    RTN\r\n";

    for (const char* typed : {": BEEPX   RTN", ":\tBEEPX\tRTN", ":  BEEPX RTN"}) {
        SCOPED_TRACE(typed);
        std::string edited = first;
        replaceOnce(edited, line, "060117  236            " + std::string(typed) + "\r\n");
        dir.write("demo.lst", edited);
        ToolResult taken = runTool(dir, {"demo.rom"});
        EXPECT_EQ(taken.status, 0);
        EXPECT_EQ(taken.output.find("BEEPX"), std::string::npos) << taken.output;
        EXPECT_NE(dir.read("demo.lst").find(labelled), std::string::npos);
    }

    std::string beforeOther = first;
    replaceOnce(beforeOther, line, "060117  236            :\tBEEPX\tJMP  BEEPX ! back\r\n");
    for (bool quiet : {false, true}) {
        dir.write("demo.lst", beforeOther);
        ToolResult kept = quiet ? runTool(dir, {"demo.rom", "-q"}) : runTool(dir, {"demo.rom"});
        EXPECT_EQ(kept.status, 0);
        const std::string warning = "WARNING on line " + std::to_string(lineNumber) +
                                    ": BEEPX stands right of the label column before no item of this line; "
                                    "it is kept as a comment\r\n";
        EXPECT_EQ(kept.output.find(warning), quiet ? std::string::npos : 0u) << kept.output;
        EXPECT_NE(dir.read("demo.lst").find("060117  236            :         RTN                   ! BEEPX back\r\n"),
                  std::string::npos);
    }
}

} // namespace
