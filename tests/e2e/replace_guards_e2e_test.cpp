// What a run refuses or tells before and after it replaces its files: an output that is a
// second name of a file the run reads, temporary files that runs no longer alive left
// behind, and a cross-reference left older than the listing beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/tool_runner.h"

namespace {

namespace fs = std::filesystem;

const std::vector<uint8_t> IMAGE(8, 0);

// Every regular file of the folder with its contents (the links followed).
std::map<std::string, std::string> folderFiles(const ScratchDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (fs::is_regular_file(entry.path()))
            files[entry.path().filename().string()] = dir.read(entry.path().filename().string());
    }
    return files;
}

struct SameFileCase {
    const char* what;
    std::vector<std::string> args;
    std::string output; // made a second name of `other`
    std::string other;
    bool symbolic; // a symbolic link, else a hard link
    std::string message;
};

class OutputsThatAreOtherFiles : public testing::TestWithParam<SameFileCase> {};

// Replacing such an output would put the listing's text over the image (perhaps the only
// copy of a ROM), the globals file or the listing: the run ends before it writes a thing.
TEST_P(OutputsThatAreOtherFiles, EndTheRunBeforeAnythingIsWritten) {
    const SameFileCase& c = GetParam();
    ScratchDir dir;
    dir.write("rom1", IMAGE);
    dir.write("rom1.lst", std::string("! the listing\r\n"));
    dir.write("g.txt", std::string(""));
    dir.write("globals85.txt", std::string(""));
    fs::remove(dir.path() / c.output);
    std::error_code error;
    if (c.symbolic) {
        if (!makeSymlink(c.other, dir.path() / c.output)) GTEST_SKIP() << NO_SYMLINKS;
    } else {
        fs::create_hard_link(dir.path() / c.other, dir.path() / c.output, error);
        if (error) GTEST_SKIP() << "this system makes no hard links here: " << error.message();
    }
    const std::map<std::string, std::string> before = folderFiles(dir);

    ToolResult result = runTool(dir, c.args);
    EXPECT_EQ(result.status, 9);
    EXPECT_EQ(result.output, c.message);
    EXPECT_EQ(folderFiles(dir), before);
    EXPECT_EQ(c.symbolic, fs::is_symlink(dir.path() / c.output));
}

INSTANTIATE_TEST_SUITE_P(
    Replace, OutputsThatAreOtherFiles,
    testing::Values(
        SameFileCase{"ListingLinksToTheImage", {"rom1", "-a1", "-q"}, "rom1.lst", "rom1", true,
                     "Error: rom1.lst is the same file as the image rom1\r\nError replacing rom1.lst\r\n"},
        SameFileCase{"ListingIsASecondNameOfTheImage", {"rom1", "-a1"}, "rom1.lst", "rom1", false,
                     "Error: rom1.lst is the same file as the image rom1\r\nError replacing rom1.lst\r\n"},
        SameFileCase{"SourceLinksToTheImage", {"rom1", "-a1", "-s"}, "rom1.src", "rom1", true,
                     "Error: rom1.src is the same file as the image rom1\r\nError replacing rom1.src\r\n"},
        SameFileCase{"ExactSourceIsASecondNameOfTheImage", {"rom1", "-a1", "-x"}, "rom1.src", "rom1", false,
                     "Error: rom1.src is the same file as the image rom1\r\nError replacing rom1.src\r\n"},
        SameFileCase{"CrossReferenceLinksToTheImage", {"rom1", "-a1", "--xref"}, "rom1.xrf", "rom1", true,
                     "Error: rom1.xrf is the same file as the image rom1\r\nError replacing rom1.xrf\r\n"},
        SameFileCase{"ListingLinksToTheGlobalsFile", {"rom1", "-a1", "--globals", "g.txt"}, "rom1.lst",
                     "g.txt", true,
                     "Error: rom1.lst is the same file as the globals file g.txt\r\nError replacing rom1.lst\r\n"},
        SameFileCase{"CrossReferenceIsTheCurrentFoldersGlobals", {"rom1", "-a1", "--xref"}, "rom1.xrf",
                     "globals85.txt", false,
                     "Error: rom1.xrf is the same file as the globals file globals85.txt\r\n"
                     "Error replacing rom1.xrf\r\n"},
        SameFileCase{"SourceLinksToTheListing", {"rom1", "-a1", "-s"}, "rom1.src", "rom1.lst", true,
                     "Error: rom1.src is the same file as the listing rom1.lst\r\nError replacing rom1.src\r\n"}),
    [](const testing::TestParamInfo<SameFileCase>& info) { return std::string(info.param.what); });

// A process id that no running process has: a run that has ended.
long endedProcessId(const ScratchDir& dir) {
    ToolResult ended = runTool(dir, {"--version"});
    EXPECT_EQ(ended.status, 0);
    return ended.processId;
}

struct LeftFilesCase {
    const char* what;
    std::string folder; // where the listing's links end ("": the run's folder)
    std::vector<std::string> args;
};

class LeftTemporaryFiles : public testing::TestWithParam<LeftFilesCase> {};

// A run killed between its two exchanges can leave an edit only in its temporary file:
// each later run names every such file of a run no longer alive, once, and leaves it be.
TEST_P(LeftTemporaryFiles, AreNamedAndKept) {
    const LeftFilesCase& c = GetParam();
    ScratchDir dir;
    dir.write("rom1", IMAGE);
    if (!c.folder.empty()) {
        fs::create_directory(dir.path() / c.folder);
        dir.write(c.folder + "rom1.lst", std::string("! old\r\n"));
        if (!makeSymlink(c.folder + "rom1.lst", dir.path() / "rom1.lst")) GTEST_SKIP() << NO_SYMLINKS;
    }
    const std::string ended = std::to_string(endedProcessId(dir));
    const std::string alive = std::to_string(testProcessId());
    const std::vector<std::string> left = {"_tmp." + ended + ".LST", "_tmp." + ended + ".3.LST"};
    // Names of the pattern of a live process, and names of other patterns.
    const std::vector<std::string> others = {"_tmp." + alive + ".LST", "_tmp." + ended + ".LST.bak",
                                             "_tmp.x" + ended + ".LST", "_tmp..LST"};
    for (const std::string& name : left) dir.write(c.folder + name, "! an edit in " + name + "\r\n");
    for (const std::string& name : others) dir.write(c.folder + name, std::string("! other\r\n"));

    for (int run = 0; run < 2; ++run) {
        ToolResult result = runTool(dir, c.args);
        EXPECT_EQ(result.status, 0);
        std::string warnings;
        // In order of their names: ".3.LST" before ".LST".
        for (const std::string& name : {left[1], left[0]})
            warnings += "WARNING: " + c.folder + name +
                        " was left by a run that did not finish and may hold an edit\r\n";
        EXPECT_EQ(result.output, warnings);
        for (const std::string& name : left) EXPECT_EQ(dir.read(c.folder + name), "! an edit in " + name + "\r\n");
        for (const std::string& name : others) EXPECT_EQ(dir.read(c.folder + name), "! other\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replace, LeftTemporaryFiles,
    testing::Values(LeftFilesCase{"BesideTheListing", "", {"rom1", "-a1"}},
                    LeftFilesCase{"WhereTheListingsLinkEnds", "keep/", {"rom1", "-a1"}},
                    LeftFilesCase{"BesideASourceRunsListing", "", {"rom1", "-a1", "-s"}},
                    // -q silences the warnings about the listing; this one is not.
                    LeftFilesCase{"Quiet", "", {"rom1", "-a1", "-q"}}),
    [](const testing::TestParamInfo<LeftFilesCase>& info) { return std::string(info.param.what); });

// A listing put in place and a cross-reference that could not follow it no longer go
// together: the run says so plainly.
TEST(Replace, ACrossReferenceLeftBehindTheNewListingIsNamed) {
    ScratchDir dir;
    dir.write("rom1", IMAGE);
    dir.write("rom1.lst", std::string("! old\r\n"));
    // The cross-reference's link ends in a folder that is not there.
    if (!makeSymlink(fs::path("gone") / "rom1.xrf", dir.path() / "rom1.xrf")) GTEST_SKIP() << NO_SYMLINKS;
    ToolResult result = runTool(dir, {"rom1", "-a1", "--xref"});
    EXPECT_EQ(result.status, 9);
    const std::string temporary = (fs::path("gone") / ("_tmp." + std::to_string(result.processId) + ".LST")).string();
    EXPECT_EQ(result.output, "Error: the folder does not exist\r\n"
                             "Error: rom1.lst was replaced, but rom1.xrf is still as it was before this run\r\n"
                             "Error creating temp .XRF file " + temporary);
    EXPECT_NE(dir.read("rom1.lst").find(".com 0 0 old"), std::string::npos);
}

} // namespace
