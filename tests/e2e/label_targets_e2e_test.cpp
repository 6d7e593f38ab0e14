// --label-targets and --xref as a user meets them: renaming a label the run gave, the
// warning for targets inside a line, and a source run that leaves the listing alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/tool_runner.h"

namespace {

const std::filesystem::path DEMO = std::filesystem::path(KORVAND_SOURCE_DIR) / "examples/demo";

std::string readSource(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeDemo(const ScratchDir& dir) {
    dir.write("demo.rom", readSource(DEMO / "demo.rom"));
    dir.write("globals85.txt", readSource(DEMO / "globals85.txt"));
}

std::string replacedEverywhere(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct RenameCase {
    const char* what;
    std::string from; // the text the user edits in the first listing ...
    std::string to;   // ... and what it becomes
    bool follows;     // whether every use of the label takes the new name
};

// The label that the first run gave the jump target 60120 is renamed. In the label column
// the new name is taken: every operand follows, and so do the .lab line and the
// cross-reference. A .lab line alone does not rename it: the body's label comes first.
TEST(LabelTargets, RenamingALabelInItsLabelColumn) {
    const RenameCase cases[] = {
        {"LabelColumn", "060120  262 320 201    :L60120   STBD", "060120  262 320 201    :TONEOK   STBD", true},
        {"LabLineAlone", ".lab 60120 L60120\r\n", ".lab 60120 TONEOK\r\n", false},
    };
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeDemo(dir);
        const std::vector<std::string> args = {"demo.rom", "--label-targets", "--xref"};
        ASSERT_EQ(runTool(dir, args).status, 0);
        const std::string listing = maskTimestamp(dir.read("demo.lst"));
        const std::string xref = dir.read("demo.xrf");
        ASSERT_NE(listing.find("JNC  L60120"), std::string::npos);
        dir.write("demo.lst", replacedOnce(dir.read("demo.lst"), c.from, c.to));

        ToolResult renamed = runTool(dir, args);
        ASSERT_EQ(renamed.status, 0) << renamed.output;
        if (c.follows) {
            EXPECT_EQ(maskTimestamp(dir.read("demo.lst")), replacedEverywhere(listing, "L60120", "TONEOK"));
            EXPECT_EQ(dir.read("demo.xrf"), replacedEverywhere(xref, "L60120", "TONEOK"));
        } else {
            EXPECT_EQ(maskTimestamp(dir.read("demo.lst")), listing);
            EXPECT_EQ(dir.read("demo.xrf"), xref);
        }
    }
}

// A ROM at 0: a jump into the middle of the JSB after it, a JSB to the jump's line.
const std::vector<uint8_t> INSIDE_A_LINE = {
    0360, 0001,       // 0: JMP 3, inside the next line
    0316, 0000, 0000, // 2: JSB =0
    0236,             // 5: RTN
};

struct WarningCase {
    const char* what;
    std::vector<std::string> args;
    std::string console;
};

TEST(LabelTargets, TargetsInsideALineAreCountedInOneWarning) {
    const WarningCase cases[] = {
        {"Warned", {"inside.bin", "-a1", "--label-targets"},
         "WARNING: targets inside a line, not labelled: 1\r\nWARNING at 0: relative jump label needed\r\n"},
        {"Quiet", {"inside.bin", "-a1", "--label-targets", "-q"}, ""},
        {"WithoutTheOption", {"inside.bin", "-a1"},
         "WARNING at 0: relative jump label needed\r\nWARNING at 2: multi-byte literal number 0\r\n"},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("inside.bin", INSIDE_A_LINE);
        ToolResult result = runTool(dir, c.args);
        ASSERT_EQ(result.status, 0);
        EXPECT_EQ(result.output, c.console);
    }
}

// A 64-byte HP-85 binary program whose header ends at the top of the address space: its
// body starts past 177777, at 0 for the 16-bit address. Labelling finds nothing to label
// there, so the listing of --label-targets is the plain run's.
TEST(LabelTargets, ABinaryProgramWhoseBodyStartsPastTheTop) {
    std::vector<uint8_t> program(64, 0);
    program[6] = 2;
    program[24] = 0177746 & 0377;
    program[25] = 0177746 >> 8;
    const struct {
        std::vector<std::string> options;
        bool plainListing;
    } cases[] = {{{"--label-targets"}, true}, {{"--analyze"}, false}, {{"--analyze", "--xref", "-s"}, false}};
    ScratchDir dir;
    dir.write("prog", program);
    ASSERT_EQ(runTool(dir, {"prog", "-b", "-q"}).status, 0);
    const std::string plain = maskTimestamp(dir.read("prog.lst"));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::filesystem::remove(dir.path() / "prog.lst");
        std::vector<std::string> args = {"prog", "-b", "-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolResult result = runTool(dir, args);
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output, "");
        if (c.plainListing) {
            EXPECT_EQ(withoutRecordLine(maskTimestamp(dir.read("prog.lst"))), plain);
        }
    }
}

TEST(LabelTargets, ASourceRunWritesTheCrossReferenceAndLeavesTheListing) {
    ScratchDir dir;
    writeDemo(dir);
    ASSERT_EQ(runTool(dir, {"demo.rom"}).status, 0);
    const std::string listing = dir.read("demo.lst");
    ToolResult source = runTool(dir, {"demo.rom", "-s", "--label-targets", "--xref"});
    ASSERT_EQ(source.status, 0) << source.output;
    EXPECT_EQ(dir.read("demo.lst"), listing);
    EXPECT_NE(dir.read("demo.src").find("JNC  L60120"), std::string::npos);
    EXPECT_NE(dir.read("demo.xrf").find("060120  L60120    1 reference\r\n"), std::string::npos);
}

} // namespace
