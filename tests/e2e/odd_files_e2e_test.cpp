// Runs on a listing, image, source or cross-reference file that is no regular file: a FIFO without a writer,
// a device that reads without end, one that reads empty, directly or through a link. Each
// run ends at once with its read or replace error and leaves every file as it was: no
// device is replaced, none is read, and no temporary file stays behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include "support/tool_runner.h"

namespace {

namespace fs = std::filesystem;

enum OddKind {
    FIFO,
    ENDLESS_DEVICE, // what /dev/zero is
    EMPTY_DEVICE,   // what /dev/null is
};

struct OddCase {
    const char* what;
    std::string name; // the file made odd
    OddKind kind;
    bool throughLink; // `name` is a link to the odd file, "node", beside it
    std::vector<std::string> args;
    std::string output;
    int status;
};

#ifndef _WIN32

// What a folder holds, entry by entry: a regular file's contents, a link's target, and
// the kind (and device number) of anything else.
std::map<std::string, std::string> folderContents(const ScratchDir& dir) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        std::string name = entry.path().filename().string();
        struct stat status;
        lstat(entry.path().c_str(), &status);
        if (S_ISLNK(status.st_mode))
            contents[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (S_ISREG(status.st_mode))
            contents[name] = "file: " + dir.read(name);
        else if (S_ISFIFO(status.st_mode))
            contents[name] = "fifo";
        else if (S_ISCHR(status.st_mode))
            contents[name] = "device " + std::to_string(major(status.st_rdev)) + "," +
                             std::to_string(minor(status.st_rdev));
        else
            contents[name] = "other";
    }
    return contents;
}

// Makes the odd file; "" when made, else why it cannot be made here.
std::string makeOdd(const fs::path& path, OddKind kind) {
    if (kind == FIFO) return mkfifo(path.c_str(), 0644) == 0 ? "" : "no FIFO can be made here";
    if (geteuid() != 0) return "only root makes device nodes";
    dev_t device = kind == ENDLESS_DEVICE ? makedev(1, 5) : makedev(1, 3);
    if (mknod(path.c_str(), S_IFCHR | 0666, device) != 0)
        return std::string("this system makes no device node here: ") + std::strerror(errno);
    return "";
}

#endif

class OddFiles : public testing::TestWithParam<OddCase> {};

TEST_P(OddFiles, EndTheRunAtOnceAndAreLeftAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs or device nodes in a folder";
#else
    const OddCase& c = GetParam();
    ScratchDir dir;
    if (c.name != "rom1") dir.write("rom1", std::vector<uint8_t>(8, 0));
    if (c.name != "rom1.lst") dir.write("rom1.lst", std::string("! old\r\n"));
    std::string why = makeOdd(dir.path() / (c.throughLink ? "node" : c.name), c.kind);
    if (!why.empty()) GTEST_SKIP() << why;
    if (c.throughLink) fs::create_symlink("node", dir.path() / c.name);
    std::map<std::string, std::string> before = folderContents(dir);

    // A run that waits for ever is stopped after a while, so that it fails here rather
    // than holding up every test after it.
    ToolResult result = runTool(dir, c.args, [] { alarm(60); });
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(folderContents(dir), before);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Run, OddFiles,
    testing::Values(
        OddCase{"FifoListing", "rom1.lst", FIFO, false, {"rom1", "-a1"},
                "Error: rom1.lst is not a regular file\r\nError reading rom1.lst\r\n", 5},
        OddCase{"FifoImage", "rom1", FIFO, false, {"rom1", "-a1"}, "Error: rom1 is not a regular file\r\nError reading rom1\r\n", 5},
        OddCase{"FifoSource", "rom1.src", FIFO, false, {"rom1", "-a1", "-s"},
                "Error replacing rom1.src\r\n", 9},
        OddCase{"ListingLinkToEndlessDevice", "rom1.lst", ENDLESS_DEVICE, true, {"rom1", "-a1"},
                "Error: rom1.lst is not a regular file\r\nError reading rom1.lst\r\n", 5},
        OddCase{"ListingLinkToEmptyDevice", "rom1.lst", EMPTY_DEVICE, true, {"rom1", "-a1"},
                "Error: rom1.lst is not a regular file\r\nError reading rom1.lst\r\n", 5},
        OddCase{"ListingIsAnEmptyDevice", "rom1.lst", EMPTY_DEVICE, false, {"rom1", "-a1"},
                "Error: rom1.lst is not a regular file\r\nError reading rom1.lst\r\n", 5},
        OddCase{"ImageLinkToEndlessDevice", "rom1", ENDLESS_DEVICE, true, {"rom1", "-a1"},
                "Error: rom1 is not a regular file\r\nError reading rom1\r\n", 5},
        OddCase{"ImageLinkToEmptyDevice", "rom1", EMPTY_DEVICE, true, {"rom1", "-a1"},
                "Error: rom1 is not a regular file\r\nError reading rom1\r\n", 5},
        OddCase{"SourceLinkToEndlessDevice", "rom1.src", ENDLESS_DEVICE, true,
                {"rom1", "-a1", "-s"}, "Error replacing rom1.src\r\n", 9},
        OddCase{"SourceLinkToEmptyDevice", "rom1.src", EMPTY_DEVICE, true, {"rom1", "-a1", "-s"},
                "Error replacing rom1.src\r\n", 9},
        // The cross-reference is checked before anything is written: the listing stays.
        OddCase{"FifoCrossReference", "rom1.xrf", FIFO, false, {"rom1", "-a1", "--xref"},
                "Error replacing rom1.xrf\r\n", 9},
        OddCase{"CrossReferenceLinkToEmptyDevice", "rom1.xrf", EMPTY_DEVICE, true,
                {"rom1", "-a1", "-s", "--xref"}, "Error replacing rom1.xrf\r\n", 9}),
    [](const testing::TestParamInfo<OddCase>& info) { return std::string(info.param.what); });

} // namespace
