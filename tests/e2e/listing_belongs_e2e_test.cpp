// A listing remembers the options it was made with, and belongs to one image: a later run
// takes the options from it, refuses a command line that contradicts them, and refuses a
// listing whose body shows another image's bytes, leaving the listing as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/tool_runner.h"

namespace {

const std::filesystem::path SOURCE = KORVAND_SOURCE_DIR;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The listing's second line, where the recorded options stand.
std::string secondLine(const std::string& listing) {
    const size_t start = listing.find("\r\n") + 2;
    return listing.substr(start, listing.find("\r\n", start) - start);
}

constexpr int STATUS_MISMATCH = 10;

// A small system ROM in the 20000 window: a call, a jump, a return, padding.
std::vector<uint8_t> systemRom() {
    std::vector<uint8_t> image(0400, 0236);
    const std::vector<uint8_t> code = {0235, 0234, 0316, 0001, 0040, 0360, 0372, 0236};
    std::copy(code.begin(), code.end(), image.begin());
    return image;
}

TEST(ListingBelongs, ALaterRunTakesTheOptionsTheListingRecords) {
    ScratchDir dir;
    dir.write("rom", systemRom());
    ASSERT_EQ(runTool(dir, {"rom", "-87", "-a2", "--system-globals", "--label-targets", "--xref", "-q"}).status, 0);
    const std::string first = maskTimestamp(dir.read("rom.lst"));
    const std::string crossReference = dir.read("rom.xrf");
    EXPECT_EQ(secondLine(first), ".opt -87 -a2 --system-globals --label-targets --xref");

    std::filesystem::remove(dir.path() / "rom.xrf");
    ToolResult again = runTool(dir, {"rom", "-q"});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(maskTimestamp(dir.read("rom.lst")), first);
    EXPECT_EQ(dir.read("rom.xrf"), crossReference);

    // A source run takes them too: its source is the one a run with the options writes.
    ASSERT_EQ(runTool(dir, {"rom", "-s", "-q"}).status, 0);
    const std::string source = dir.read("rom.src");
    ASSERT_EQ(runTool(dir, {"rom", "-87", "-a2", "--system-globals", "-s", "-q"}).status, 0);
    EXPECT_EQ(dir.read("rom.src"), source);

    // The user's edit of the line is what the next run takes.
    std::string edited = dir.read("rom.lst");
    const size_t at = edited.find("--label-targets --xref");
    edited.replace(at, std::string("--label-targets --xref").size(), "--label-targets");
    dir.write("rom.lst", edited);
    ASSERT_EQ(runTool(dir, {"rom", "-q"}).status, 0);
    EXPECT_EQ(secondLine(dir.read("rom.lst")), ".opt -87 -a2 --system-globals --label-targets");
}

TEST(ListingBelongs, ACommandLineThatContradictsTheRecordIsRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"rom", "-85"}, "Error: rom.lst was made with -87, and this run says -85."},
        {{"rom", "-a1"}, "Error: rom.lst was made with -a2, and this run says -a1."},
        {{"rom", "-b"}, "Error: rom.lst was made with -a2, and this run says -b."},
        {{"rom", "-87", "-a2", "-a1"}, ""}, // the first window taken stands: no contradiction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ScratchDir dir;
        dir.write("rom", systemRom());
        ASSERT_EQ(runTool(dir, {"rom", "-87", "-a2", "--xref", "-q"}).status, 0);
        const std::string before = dir.read("rom.lst");
        ToolResult result = runTool(dir, c.args);
        if (c.message.empty()) {
            EXPECT_EQ(result.status, 0) << result.output;
            continue;
        }
        EXPECT_EQ(result.status, STATUS_MISMATCH);
        EXPECT_EQ(result.output.find(c.message), 0u) << result.output;
        EXPECT_NE(result.output.find("edit the listing's .opt line, or move the listing aside"), std::string::npos);
        EXPECT_EQ(dir.read("rom.lst"), before);
        EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
    }
}

// Only a listing made with a long option records them: the specified options alone write
// the listing as before, and read one that records none as before.
TEST(ListingBelongs, TheSpecifiedOptionsAloneRecordNothing) {
    ScratchDir dir;
    dir.write("rom", systemRom());
    ASSERT_EQ(runTool(dir, {"rom", "-87", "-a2", "-q"}).status, 0);
    EXPECT_EQ(secondLine(dir.read("rom.lst")).rfind(".dis ", 0), 0u);
    ToolResult later = runTool(dir, {"rom", "-a2", "-q"});
    EXPECT_EQ(later.status, 0);
    EXPECT_EQ(secondLine(dir.read("rom.lst")).rfind(".dis ", 0), 0u);
}

TEST(ListingBelongs, AListingOfAnotherImageOrWindowIsRefused) {
    ScratchDir dir;
    for (const char* name : {"demo.rom", "globals85.txt"}) dir.write(name, readFile(SOURCE / "examples/demo" / name));
    ASSERT_EQ(runTool(dir, {"demo.rom"}).status, 0);
    const std::string demoListing = dir.read("demo.lst");

    // Another image under the listing's name.
    dir.write("other.rom", systemRom());
    dir.write("other.lst", demoListing);
    ToolResult other = runTool(dir, {"other.rom"});
    EXPECT_EQ(other.status, STATUS_MISMATCH);
    EXPECT_EQ(other.output.find("Error: other.lst is no listing of other.rom: "), 0u) << other.output;
    EXPECT_NE(other.output.find("Move it aside and run again for a new listing"), std::string::npos);
    EXPECT_EQ(dir.read("other.lst"), demoListing);
    EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());

    // The same image in another window: every line's address is outside it.
    ToolResult window = runTool(dir, {"demo.rom", "-a2", "-s"});
    EXPECT_EQ(window.status, STATUS_MISMATCH);
    EXPECT_FALSE(dir.exists("demo.src"));
    EXPECT_EQ(dir.read("demo.lst"), demoListing);

    // A patched byte: the run warns at the line and goes on.
    std::string patched = readFile(SOURCE / "examples/demo/demo.rom");
    patched[0117] = static_cast<char>(0237);
    dir.write("demo.rom", patched);
    ToolResult warned = runTool(dir, {"demo.rom"});
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.output.find("WARNING: 1 of the "), 0u) << warned.output;
    EXPECT_NE(warned.output.find("lines of demo.lst show other bytes than the image holds there (the first at 60117)"),
              std::string::npos);
    EXPECT_NE(dir.read("demo.lst").find("060117  237            :         PAD"), std::string::npos);
}

} // namespace
