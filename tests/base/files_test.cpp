// The replace step in-process: a file that changes between the run's read and its swap is
// left as the other writer made it, also when the change comes at the very moment of the
// swap, and the run's temporary files never take another's.
#include "base/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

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
// into the run's temporary file. end() is the end of the run, which lets go of the locks
// (and removes the listing's lock file beside it).
struct RunUpToTheSwap {
    FileBytes text;
    FileStamp seen;
    std::unique_ptr<FileLock> lock = std::make_unique<FileLock>();
    TemporaryFile temporary;
    ReadResult read = READ_UNREADABLE;
    bool written = false;

    explicit RunUpToTheSwap(const fs::path& listing) {
        read = readLockedFile(listing.string(), text, seen, *lock);
        written = createTemporaryFile(listing.string(), temporary) &&
                  writeAndClose(temporary, NEW_RUN);
    }
    void end() { lock.reset(); }
};


// When the change comes: before the replace step begins, or at the moment of the swap
// itself (the seam), where a check followed by a rename would miss it. On a file system
// that cannot exchange two files the run takes the check and the rename, where only a
// change before the step can be caught.
enum ChangeMoment { BEFORE_THE_STEP, AT_THE_SWAP, BEFORE_THE_CHECK_AND_RENAME };
const char* const MOMENTS[] = {"BeforeTheStep", "AtTheSwap", "BeforeTheCheckAndRename"};

// The change the seam makes, once.
void (*pendingChange)(const fs::path&) = nullptr;

void changeAtTheSwap(const std::string& target, bool) {
    if (pendingChange) pendingChange(target);
    pendingChange = nullptr;
}

// Sets the seams for one test and clears them after.
struct SeamsSet {
    SeamsSet(void (*change)(const fs::path&), bool cannotExchange) {
        pendingChange = change;
        replaceSeams.atSwap = change ? changeAtTheSwap : nullptr;
        replaceSeams.cannotExchange = cannotExchange;
    }
    ~SeamsSet() {
        pendingChange = nullptr;
        replaceSeams = ReplaceSeams();
    }
};

const ChangeCase CHANGES[] = {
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
                   "! first\r\n"}};

class ChangesDuringTheRun
    : public testing::TestWithParam<std::tuple<ChangeCase, ChangeMoment>> {};

TEST_P(ChangesDuringTheRun, LeaveTheFileToTheOtherWriter) {
    const ChangeCase& c = std::get<0>(GetParam());
    const ChangeMoment moment = std::get<1>(GetParam());
    ScratchDir dir;
    fs::path listing = dir.path() / "rom1.lst";
    if (c.existed) dir.write("rom1.lst", OLD);

    RunUpToTheSwap run(listing);
    ASSERT_EQ(run.read, c.existed ? READ_OK : READ_MISSING);
    ASSERT_TRUE(run.written);

    if (moment != AT_THE_SWAP) c.change(listing);
    SeamsSet seams(moment == AT_THE_SWAP ? c.change : nullptr,
                   moment == BEFORE_THE_CHECK_AND_RENAME);
    Failure failure;
    EXPECT_FALSE(replaceIfUnchanged(run.temporary, listing.string(), run.seen, "rom1.lst", failure));
    EXPECT_EQ(pendingChange, nullptr) << "the seam was never reached";
    EXPECT_EQ(failure.status, 9);
    EXPECT_EQ(failure.message, "Error: rom1.lst changed during this run, so it is left as it is\r\n"
                               "Error replacing rom1.lst\r\n");
    EXPECT_EQ(dir.read("rom1.lst"), c.left);
    EXPECT_EQ(dir.exists("rom1.lst"), !c.left.empty());
    run.end();
    EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChangesDuringTheRun,
    testing::Combine(testing::ValuesIn(CHANGES),
                     testing::Values(BEFORE_THE_STEP, AT_THE_SWAP, BEFORE_THE_CHECK_AND_RENAME)),
    [](const testing::TestParamInfo<std::tuple<ChangeCase, ChangeMoment>>& info) {
        return std::string(std::get<0>(info.param).what) + "_" + MOMENTS[std::get<1>(info.param)];
    });

// What another writer does at the moment the run undoes its exchange (the seam), after an
// edit was saved before the run's replace step: whatever the exchange back brings out of
// the listing's place that is not the run's own new file goes back in place, and the edit
// that came out of the first exchange is then never removed: it stays under the run's
// temporary name, which the message names.
struct SwapBackCase {
    const char* what;
    void (*change)(const fs::path& listing);
    std::string inPlace; // what the listing holds afterwards
    std::string kept;    // what the run's temporary file keeps ("": none is left)
};

const std::string EDIT = "! the user's edit\r\n";
const std::string OTHER_RUN = "! another run's listing\r\n";

// The seam's change, once.
void (*pendingSwapBack)(const fs::path&) = nullptr;

void changeAtTheSwapBack(const std::string& target) {
    if (pendingSwapBack) pendingSwapBack(target);
    pendingSwapBack = nullptr;
}

const SwapBackCase SWAP_BACKS[] = {
    // Another run (one that read the edit, where runs do not take turns) exchanges its new
    // file in: this run's new file goes to that run's temporary name.
    {"AnotherRunsExchange",
     [](const fs::path& p) {
         fs::rename(p, p.parent_path() / "other.out");
         ScratchDir::writeFile(p.parent_path() / "other.new", OTHER_RUN);
         fs::rename(p.parent_path() / "other.new", p);
     },
     OTHER_RUN, EDIT},
    {"ASecondSave", [](const fs::path& p) { saveByRename(p, "! saved again\r\n"); },
     "! saved again\r\n", EDIT},
    {"TheListingRemoved", [](const fs::path& p) { fs::remove(p); }, EDIT, ""},
    {"NothingMeanwhile", [](const fs::path&) {}, EDIT, ""}};

class ExchangesBack : public testing::TestWithParam<SwapBackCase> {};

TEST_P(ExchangesBack, NeverRemoveAFileThatIsNotTheRunsOwn) {
    const SwapBackCase& c = GetParam();
    ScratchDir dir;
    fs::path listing = dir.path() / "rom1.lst";
    dir.write("rom1.lst", OLD);
    RunUpToTheSwap run(listing);
    ASSERT_TRUE(run.written);
    saveByRename(listing, EDIT);

    SeamsSet seams(nullptr, false);
    pendingSwapBack = c.change;
    replaceSeams.atSwapBack = changeAtTheSwapBack;
    Failure failure;
    EXPECT_FALSE(replaceIfUnchanged(run.temporary, listing.string(), run.seen, "rom1.lst", failure));
    EXPECT_EQ(pendingSwapBack, nullptr) << "the seam was never reached";
    pendingSwapBack = nullptr;
    EXPECT_EQ(failure.status, 9);
    EXPECT_EQ(dir.read("rom1.lst"), c.inPlace);
    const std::string kept = fs::path(run.temporary.name).filename().string();
    run.end();
    if (c.kept.empty()) {
        EXPECT_EQ(failure.message, "Error: rom1.lst changed during this run, so it is left as it is\r\n"
                                   "Error replacing rom1.lst\r\n");
        EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
    } else {
        EXPECT_EQ(failure.message, "Error: rom1.lst changed during this run; the changed file is kept as " +
                                       run.temporary.name + "\r\nError replacing rom1.lst\r\n");
        EXPECT_EQ(dir.read(kept), c.kept);
        EXPECT_EQ(filesStartingWith(dir.path(), "_tmp"), std::vector<std::string>{kept});
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ExchangesBack, testing::ValuesIn(SWAP_BACKS),
                         [](const testing::TestParamInfo<SwapBackCase>& info) {
                             return std::string(info.param.what);
                         });

void replaceByAFolder(const fs::path& p) {
    fs::remove(p);
    fs::create_directory(p);
    ScratchDir::writeFile(p / "notes", "mine");
}

// A folder put in the file's place, at each moment: the swap never takes it out of there.
TEST(Files, AFolderPutInTheFilesPlaceStaysThere) {
    for (ChangeMoment moment : {BEFORE_THE_STEP, AT_THE_SWAP, BEFORE_THE_CHECK_AND_RENAME}) {
        SCOPED_TRACE(MOMENTS[moment]);
        ScratchDir dir;
        fs::path listing = dir.path() / "rom1.lst";
        dir.write("rom1.lst", OLD);
        RunUpToTheSwap run(listing);
        ASSERT_TRUE(run.written);
        if (moment != AT_THE_SWAP) replaceByAFolder(listing);
        SeamsSet seams(moment == AT_THE_SWAP ? replaceByAFolder : nullptr,
                       moment == BEFORE_THE_CHECK_AND_RENAME);
        Failure failure;
        EXPECT_FALSE(
            replaceIfUnchanged(run.temporary, listing.string(), run.seen, "rom1.lst", failure));
        EXPECT_EQ(failure.status, 9);
        EXPECT_EQ(dir.read("rom1.lst/notes"), "mine");
        run.end();
        EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
    }
}

class UnchangedFiles : public testing::TestWithParam<std::tuple<size_t, bool>> {};

// The hash of what was read whole and of the file read again in pieces must agree, for
// listings of any length (a piece is 64 KB), whether the file that came out of the
// exchange is compared or the file in place is checked before the rename.
TEST_P(UnchangedFiles, AreReplaced) {
    SeamsSet seams(nullptr, std::get<1>(GetParam()));
    std::string old(std::get<0>(GetParam()), '!');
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
    run.end();
    EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
}

INSTANTIATE_TEST_SUITE_P(Files, UnchangedFiles,
                         testing::Combine(testing::Values(0, 7, 65536, 65537, 3 * 65536 + 5),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
                             return "Bytes" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_CheckAndRename" : "_Exchange");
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
