// The replace step in-process: a file that changes between the run's read and its swap is
// left as the other writer made it, and the run's temporary files never take another's.
#include "base/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/tool_runner.h"

namespace {

namespace fs = std::filesystem;

const std::string OLD = "! old listing\r\n";
const std::string NEW_RUN = "! what this run wrote\r\n";

struct ChangeCase {
    const char* what;
    bool existed;                    // was there a listing when the run read it?
    void (*change)(const fs::path&); // what another program does meanwhile
    std::string left;                // what the file holds afterwards ("": gone)
};

// Saved as editors often do: a new file written beside the old one, renamed over it.
void saveByRename(const fs::path& path, const std::string& text) {
    fs::path next = path;
    next += ".new";
    ScratchDir::writeFile(next, text);
    fs::rename(next, path);
}

// A run up to its swap: the listing read (and locked) and stamped, the new text written
// into the run's temporary file.
struct RunUpToTheSwap {
    FileBytes text;
    FileStamp seen;
    FileLock lock;
    TemporaryFile temporary;
    ReadResult read = READ_UNREADABLE;
    bool written = false;

    explicit RunUpToTheSwap(const fs::path& listing) {
        read = readLockedFile(listing.string(), text, seen, lock);
        written = createTemporaryFile(listing.string(), temporary) &&
                  writeAndClose(temporary, NEW_RUN);
    }
};

class ChangesDuringTheRun : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangesDuringTheRun, LeaveTheFileToTheOtherWriter) {
    const ChangeCase& c = GetParam();
    ScratchDir dir;
    fs::path listing = dir.path() / "rom1.lst";
    if (c.existed) dir.write("rom1.lst", OLD);

    RunUpToTheSwap run(listing);
    ASSERT_EQ(run.read, c.existed ? READ_OK : READ_MISSING);
    ASSERT_TRUE(run.written);

    c.change(listing);
    Failure failure;
    EXPECT_FALSE(replaceIfUnchanged(run.temporary, listing.string(), run.seen, "rom1.lst", failure));
    EXPECT_EQ(failure.status, 9);
    EXPECT_EQ(failure.message, "Error: rom1.lst changed during this run, so it is left as it is\r\n"
                               "Error replacing rom1.lst\r\n");
    EXPECT_EQ(dir.read("rom1.lst"), c.left);
    EXPECT_EQ(dir.exists("rom1.lst"), !c.left.empty());
    EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChangesDuringTheRun,
    testing::Values(
        ChangeCase{"EditedInPlace", true,
                   [](const fs::path& p) { ScratchDir::writeFile(p, "! a longer listing\r\n"); },
                   "! a longer listing\r\n"},
        // Same size and the old time put back: only the contents tell.
        ChangeCase{"EditedKeepingSizeAndTime", true,
                   [](const fs::path& p) {
                       auto time = fs::last_write_time(p);
                       ScratchDir::writeFile(p, "! OLD LISTING\r\n");
                       fs::last_write_time(p, time);
                   },
                   "! OLD LISTING\r\n"},
        ChangeCase{"SavedAsANewFile", true,
                   [](const fs::path& p) { saveByRename(p, "! saved\r\n"); }, "! saved\r\n"},
        ChangeCase{"TouchedOnly", true,
                   [](const fs::path& p) {
                       fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(2));
                   },
                   OLD},
        ChangeCase{"Deleted", true, [](const fs::path& p) { fs::remove(p); }, ""},
        ChangeCase{"WrittenWhereThereWasNone", false,
                   [](const fs::path& p) { ScratchDir::writeFile(p, "! first\r\n"); },
                   "! first\r\n"}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.what); });

class UnchangedFiles : public testing::TestWithParam<size_t> {};

// The hash of what was read whole and of the file read again in pieces must agree, for
// listings of any length (a piece is 64 KB).
TEST_P(UnchangedFiles, AreReplaced) {
    std::string old(GetParam(), '!');
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>('A' + i % 23);
    ScratchDir dir;
    fs::path listing = dir.path() / "rom1.lst";
    dir.write("rom1.lst", old);
    RunUpToTheSwap run(listing);
    ASSERT_EQ(run.read, READ_OK);
    EXPECT_EQ(std::string(run.text.data.get(), run.text.length), old);
    ASSERT_TRUE(run.written);
    Failure failure;
    EXPECT_TRUE(replaceIfUnchanged(run.temporary, listing.string(), run.seen, "rom1.lst", failure))
        << failure.message;
    EXPECT_EQ(dir.read("rom1.lst"), NEW_RUN);
    EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
}

INSTANTIATE_TEST_SUITE_P(Files, UnchangedFiles,
                         testing::Values(0, 7, 65536, 65537, 3 * 65536 + 5),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return "Bytes" + std::to_string(info.param);
                         });

TEST(Files, TemporaryFileNeverOpensOneThatExists) {
    ScratchDir dir;
    // Another process's file that happens to have this run's first name.
    std::string taken = "_tmp." + std::to_string(testProcessId()) + ".LST";
    dir.write(taken, std::string("not mine"));
    TemporaryFile temporary;
    ASSERT_TRUE(createTemporaryFile((dir.path() / "rom1.lst").string(), temporary));
    EXPECT_EQ(fs::path(temporary.name).filename().string(),
              "_tmp." + std::to_string(testProcessId()) + ".1.LST");
    EXPECT_EQ(fs::path(temporary.name).parent_path(), dir.path());
    ASSERT_TRUE(writeAndClose(temporary, NEW_RUN));
    EXPECT_EQ(dir.read(taken), "not mine");
    removeTemporaryFile(temporary);
    EXPECT_EQ(filesStartingWith(dir.path(), "_tmp"), std::vector<std::string>{taken});
}

TEST(Files, LinksThatLoopAreNotFollowedForever) {
    ScratchDir dir;
    if (!makeSymlink("b.lst", dir.path() / "a.lst")) GTEST_SKIP() << NO_SYMLINKS;
    ASSERT_TRUE(makeSymlink("a.lst", dir.path() / "b.lst"));
    std::string name = (dir.path() / "a.lst").string();
    EXPECT_EQ(followLinks(name), name);
}

} // namespace
