// How a run puts its new file in place when other things happen to the same folder: runs
// over other ROMs at the same moment, runs over the same listing, listings kept behind
// symbolic links, and listings with permission bits of their own.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h> // umask
#include <unistd.h>   // setuid, geteuid
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "base/platform.h"
#include "support/tool_runner.h"

namespace {

namespace fs = std::filesystem;

// Rounds of the stress tests; KORVAND_STRESS_ROUNDS asks for more (say 100) by hand.
int stressRounds() {
    const char* asked = std::getenv("KORVAND_STRESS_ROUNDS");
    int rounds = asked ? std::atoi(asked) : 0;
    return rounds > 0 ? rounds : 5;
}

// A ROM for the 60000 window, different for every seed: a header that seeding follows,
// then bytes of all kinds.
std::vector<uint8_t> romImage(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(4096);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(rng());
    bytes[0] = static_cast<uint8_t>(seed);
    bytes[1] = static_cast<uint8_t>(~seed);
    return bytes;
}

std::string romName(int i) {
    return "rom" + std::to_string(i);
}

// What a single run on the ROM, alone in its folder, prints and writes (time masked; ""
// for a file it does not write).
struct SingleRun {
    std::string output;
    std::string listing;
    std::string source;
    std::string crossReference;
};

// What the folder holds of the run's files.
SingleRun filesOf(const ScratchDir& dir, const std::string& image, const std::string& output) {
    return {output, maskTimestamp(dir.read(image + ".lst")), dir.read(image + ".src"),
            dir.read(image + ".xrf")};
}

SingleRun singleRun(const std::vector<uint8_t>& image, const std::vector<std::string>& args) {
    ScratchDir alone;
    alone.write(args[0], image);
    ToolResult result = runTool(alone, args);
    EXPECT_EQ(result.status, 0);
    return filesOf(alone, args[0], result.output);
}

// "" when the texts are equal, else the first line where they part.
std::string firstDifference(const std::string& got, const std::string& want) {
    if (got == want) return "";
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    size_t start = got.rfind('\n', at == 0 ? 0 : at - 1);
    start = start == std::string::npos ? 0 : start + 1;
    auto lineAt = [start](const std::string& text) {
        return start >= text.size() ? std::string("<end>") : text.substr(start, text.find('\r', start) - start);
    };
    return "got \"" + lineAt(got) + "\", want \"" + lineAt(want) + "\"";
}

TEST(Replace, RunsAtOnceOverDifferentRomsEachWriteTheirOwnListing) {
    const int roms = 4;
    ScratchDir shared;
    std::vector<SingleRun> expected;
    for (int i = 0; i < roms; ++i) {
        std::vector<uint8_t> image = romImage(100 + i);
        expected.push_back(singleRun(image, {romName(i)}));
        shared.write(romName(i), image);
    }
    // The first round writes first listings, every later round reads and replaces them.
    for (int round = 0; round < stressRounds(); ++round) {
        std::vector<ToolProcess> running;
        for (int i = 0; i < roms; ++i) running.push_back(startTool(shared, {romName(i)}));
        std::vector<ToolResult> results = finishTools(running);
        for (int i = 0; i < roms; ++i) {
            const ToolResult& result = results[i];
            EXPECT_EQ(result.status, 0) << "round " << round << ", " << romName(i);
            EXPECT_EQ(firstDifference(result.output, expected[i].output), "")
                << "round " << round << ", " << romName(i);
        }
        for (int i = 0; i < roms; ++i) {
            ASSERT_EQ(firstDifference(maskTimestamp(shared.read(romName(i) + ".lst")),
                                      expected[i].listing),
                      "")
                << "round " << round << ", " << romName(i);
        }
        ASSERT_EQ(filesStartingWith(shared.path(), "_tmp"), std::vector<std::string>());
    }
}

class RunsAtOnceOnOneListing : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(RunsAtOnceOnOneListing, TakeTurns) {
    // Each run holds the listing until it has written all its files (the new listing, the
    // source file, the cross-reference), so every run reads a whole listing and writes its
    // files; none finds one of them changed under it.
    const std::vector<std::string>& args = GetParam();
    std::vector<uint8_t> image = romImage(7);
    ScratchDir dir;
    dir.write("rom", image);
    ASSERT_EQ(runTool(dir, {"rom"}).status, 0);
    SingleRun expected = singleRun(image, args);
    if (args.size() > 1) {
        // The files a run writes after a first one, as they are where a listing exists.
        ASSERT_EQ(runTool(dir, args).status, 0);
        expected = filesOf(dir, "rom", expected.output);
    }
    for (int round = 0; round < stressRounds(); ++round) {
        std::vector<ToolProcess> running;
        for (int i = 0; i < 4; ++i) running.push_back(startTool(dir, args));
        for (const ToolResult& result : finishTools(running)) {
            EXPECT_EQ(result.status, 0) << "round " << round;
            EXPECT_EQ(firstDifference(result.output, expected.output), "") << "round " << round;
        }
        SingleRun got = filesOf(dir, "rom", "");
        ASSERT_EQ(firstDifference(got.listing, expected.listing), "") << "round " << round;
        ASSERT_EQ(firstDifference(got.source, expected.source), "") << "round " << round;
        ASSERT_EQ(firstDifference(got.crossReference, expected.crossReference), "") << "round " << round;
        ASSERT_EQ(filesStartingWith(dir.path(), "_tmp"), std::vector<std::string>());
    }
}

INSTANTIATE_TEST_SUITE_P(Replace, RunsAtOnceOnOneListing,
                         testing::Values(std::vector<std::string>{"rom"},
                                         std::vector<std::string>{"rom", "--xref"},
                                         std::vector<std::string>{"rom", "-s", "--xref"},
                                         std::vector<std::string>{"rom", "-x"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                             std::string name = "Plain";
                             for (size_t i = 1; i < info.param.size(); ++i) {
                                 for (char c : info.param[i])
                                     if (std::isalpha(static_cast<unsigned char>(c))) name += c;
                             }
                             return name;
                         });

TEST(Replace, ARunWaitsWhileTheListingIsLockedAndThenReadsTheNewOne) {
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>(8, 0));
    dir.write("rom1.lst", std::string("! old\r\n"));
    ToolProcess waiting;
    {
        // Another run holds the listing, as every run does from its read to its swap.
        FileBytes text;
        FileStamp stamp;
        FileLock held;
        ASSERT_EQ(readLockedFile((dir.path() / "rom1.lst").string(), text, stamp, held), READ_OK);
        waiting = startTool(dir, {"rom1", "-a1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(dir.read("rom1.lst"), "! old\r\n");
        // ... and puts its new listing in place before it lets go.
        dir.write("rom1.lst.next", std::string("! new\r\n"));
        fs::rename(dir.path() / "rom1.lst.next", dir.path() / "rom1.lst");
    }
    ToolResult result = finishTool(waiting);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    std::string listing = dir.read("rom1.lst");
    EXPECT_NE(listing.find("\r\n.com 0 0 new\r\n"), std::string::npos) << listing;
}

// A save puts a new file in the listing's place while a run still works from the old one:
// a run started then waits all the same, on the listing's name, until the first has
// written all its files and ended, and then reads the saved listing.
TEST(Replace, ARunStartedAfterASaveWaitsForTheRunThatReadTheOldFile) {
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>(8, 0));
    dir.write("rom1.lst", std::string("! old\r\n"));
    ToolProcess waiting;
    {
        FileBytes text;
        FileStamp stamp;
        FileLock held;
        ASSERT_EQ(readLockedFile((dir.path() / "rom1.lst").string(), text, stamp, held), READ_OK);
        dir.write("rom1.lst.new", std::string("! saved\r\n"));
        fs::rename(dir.path() / "rom1.lst.new", dir.path() / "rom1.lst");
        waiting = startTool(dir, {"rom1", "-a1", "-s"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(dir.exists("rom1.src")) << "the tool wrote its source file meanwhile";
    }
    ToolResult result = finishTool(waiting);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_NE(dir.read("rom1.src").find("! saved"), std::string::npos) << dir.read("rom1.src");
    EXPECT_EQ(filesStartingWith(dir.path(), "_tmp"), std::vector<std::string>());
}

// The swap step in a folder where runs may write but not read (mode 333; the tool then
// runs as a user the folder does not belong to, where the tests run as root).
enum SwapFolder { READABLE_FOLDER, FOLDER_WITHOUT_READ };

// The moment of the seam: the run in this process holds its swap step there while the tool
// reaches its own.
struct SwapStepWatch {
    const ScratchDir* dir = nullptr;
    SwapFolder folder = READABLE_FOLDER;
    ToolProcess tool;
    std::string listingMeanwhile; // what the listing held while this process swapped
    // The tool as the other user starts it: a copy in a folder anyone may enter, since the
    // build may lie in one that only its owner can (a checkout in a private folder).
    std::unique_ptr<ScratchDir> toolCopy;
};
SwapStepWatch* swapStepWatch = nullptr;

void startToolDuringTheSwap(const std::string&, bool) {
    SwapStepWatch& watch = *swapStepWatch;
    std::function<void()> asAnotherUser = nullptr;
#ifndef _WIN32
    if (watch.folder == FOLDER_WITHOUT_READ && geteuid() == 0) {
        asAnotherUser = [] {
            const unsigned nobody = 65534;
            if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(126);
        };
    }
#endif
    std::string program = KORVAND_BINARY;
    if (asAnotherUser) {
        watch.toolCopy = std::make_unique<ScratchDir>();
        const fs::path copy = watch.toolCopy->path() / "korvand";
        fs::copy_file(program, copy);
        fs::permissions(watch.toolCopy->path(), static_cast<fs::perms>(0755));
        fs::permissions(copy, static_cast<fs::perms>(0755));
        program = copy.string();
    }
    watch.tool = startProgram(*watch.dir, program, {"rom1", "-a1"}, asAnotherUser);
    // The tool writes its temporary file just before its swap step (where a lock on the
    // listing's name holds it back sooner, as on Windows, none appears).
    const fs::path temporary = watch.dir->path() / ("_tmp." + std::to_string(watch.tool.processId) + ".LST");
    for (int look = 0; look < 200 && !fs::exists(temporary); ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    watch.listingMeanwhile = watch.dir->read("rom1.lst");
}

class SwapSteps : public testing::TestWithParam<SwapFolder> {};

// Two runs whose reads an edit came between (so that each holds the lock of another file,
// the first having no lock on the listing's name) still take turns in their swap steps,
// also where the folder cannot be read: the tool waits while this process swaps, and then
// takes the edit in.
TEST_P(SwapSteps, OfTwoRunsTakeTurns) {
    const SwapFolder folder = GetParam();
#ifdef _WIN32
    if (folder == FOLDER_WITHOUT_READ) GTEST_SKIP() << "Windows has no folders that may be written but not read";
#endif
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>(8, 0));
    ASSERT_EQ(runTool(dir, {"rom1", "-a1"}).status, 0);
    const fs::path listing = dir.path() / "rom1.lst";
    SwapStepWatch watch;
    watch.dir = &dir;
    watch.folder = folder;
    {
        // This process's run, which ends (and lets go of its lock) before the tool is
        // waited for.
        FileBytes text;
        FileStamp seen;
        FileLock lock;
        ASSERT_EQ(readLockedFile(listing.string(), text, seen, lock), READ_OK);
        // A run that could not have the lock on the name (no leave to make its lock file):
        // where runs lock the file too, that lock and the swap step are all that keep it
        // apart from the tool. (Where the name's lock is all, as on Windows, the tool
        // waits for that one.)
        if (LOCK_HOLDS_FILE) {
            unlockName(lock.nameFile, lock.name);
            lock.name = -1;
        }
        TemporaryFile temporary;
        ASSERT_TRUE(createTemporaryFile(listing.string(), temporary));
        ASSERT_TRUE(writeAndClose(temporary, "! this process's listing\r\n"));
        ScratchDir::writeFile(dir.path() / "rom1.lst.new", "! edit\r\n");
        fs::rename(dir.path() / "rom1.lst.new", listing);
        if (folder == FOLDER_WITHOUT_READ)
            fs::permissions(dir.path(), static_cast<fs::perms>(0333));

        swapStepWatch = &watch;
        replaceSeams.atSwap = startToolDuringTheSwap;
        Failure failure;
        EXPECT_FALSE(replaceIfUnchanged(temporary, listing.string(), seen, "rom1.lst", failure));
        replaceSeams = ReplaceSeams();
        swapStepWatch = nullptr;
        EXPECT_EQ(failure.message, "Error: rom1.lst changed during this run, so it is left as it is\r\n"
                                   "Error replacing rom1.lst\r\n");
        EXPECT_EQ(watch.listingMeanwhile, "! edit\r\n") << "the tool swapped meanwhile";
    }

    ToolResult result = finishTool(watch.tool);
    fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    std::string replaced = dir.read("rom1.lst");
    EXPECT_NE(replaced.find("\r\n.com 0 0 edit\r\n"), std::string::npos) << replaced;
    EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
}

INSTANTIATE_TEST_SUITE_P(Replace, SwapSteps, testing::Values(READABLE_FOLDER, FOLDER_WITHOUT_READ),
                         [](const testing::TestParamInfo<SwapFolder>& info) {
                             return std::string(info.param == READABLE_FOLDER ? "ReadableFolder"
                                                                               : "FolderWithoutRead");
                         });

// The number in the last "edit N" the listing holds; -1 when it holds none. Read as the
// tool reads it, sharing the file (on Windows) with any program that replaces it.
int editNumber(const fs::path& path) {
    FileBytes text;
    if (readWholeFile(path.string(), text) != READ_OK) return -1;
    std::string listing(text.data.get(), text.length);
    size_t at = listing.rfind("edit ");
    return at == std::string::npos ? -1 : std::atoi(listing.c_str() + at + 5);
}

// Runs at once on one listing while an editor saves over it (a new file renamed over the
// old) at random moments: no saved edit is ever lost. Each save holds only its own number,
// and a run writes the number it read, so a run that put its listing over a newer save
// would bring back an older number; the editor looks before each save that the listing
// holds its last one. (For a moment during a run's swap the run's new listing may stand in
// place before the edit is put back, so the editor looks again a few times before it calls
// an edit lost.) A run either replaces the listing or ends with status 9, the edit kept:
// in place, or, where a second save came between the run's exchange and its exchange
// back, the first under the run's temporary name, which it names (and later runs name
// again). Such a kept file holds an older edit than the one in place.
TEST(Replace, AnEditorSavingWhileRunsReplaceTheListingLosesNoEdit) {
    if (underWine())
        GTEST_SKIP() << "Wine's ReplaceFile moves the old file aside and the new one in as two "
                        "steps: a save between them can be lost";
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>(8, 0));
    const std::vector<std::string> args = {"rom1", "-a1"};
    ASSERT_EQ(runTool(dir, args).status, 0);
    const fs::path listing = dir.path() / "rom1.lst";
    const std::string changed = "Error: rom1.lst changed during this run, so it is left as it is\r\n"
                                "Error replacing rom1.lst\r\n";
    // The warnings of files kept by earlier runs come first; then the run's own outcome.
    const std::regex outcome("((WARNING: _tmp\\.\\d+\\.LST was left by a run that did not finish "
                             "and may hold an edit\r\n)*)"
                             "(Error: rom1\\.lst changed during this run; the changed file is kept as "
                             "(_tmp\\.\\d+\\.LST)\r\nError replacing rom1\\.lst\r\n)?([\\s\\S]*)");

    std::atomic<bool> saving{true};
    std::atomic<int> replaced{0}, keptEdits{0}, keptAside{0};
    std::vector<std::string> unexpected[3], kept[3];
    std::vector<std::thread> runners;
    for (int r = 0; r < 3; ++r) {
        runners.emplace_back([&, r] {
            // Runs take turns, and where most of a run is its start and its end (a
            // sanitizer's build, a loaded machine) every run may have read the listing
            // before the last save: then a few more runs follow it, which no save meets.
            for (int after = 0; saving || (replaced == 0 && after < 3); after += saving ? 0 : 1) {
                ToolResult result = runTool(dir, args);
                std::smatch parts;
                std::regex_match(result.output, parts, outcome);
                const std::string rest = parts[5];
                if (parts[3].matched && result.status == 9 && rest.empty()) {
                    ++keptAside;
                    kept[r].push_back(parts[4]);
                } else if (result.status == 0 && rest.empty()) {
                    ++replaced;
                } else if (result.status == 9 && rest == changed) {
                    ++keptEdits;
                } else {
                    unexpected[r].push_back(std::to_string(result.status) + ": " + result.output);
                }
            }
        });
    }

    std::mt19937 rng(19);
    const int saves = 8 * stressRounds();
    int lost = -1;
    for (int edit = 0; edit < saves && lost < 0; ++edit) {
        int held = editNumber(listing);
        for (int look = 0; look < 100 && held != edit - 1; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            held = editNumber(listing);
        }
        if (held != edit - 1) lost = edit - 1;
        ScratchDir::writeFile(dir.path() / "rom1.lst.new", "! edit " + std::to_string(edit) + "\r\n");
        // Windows refuses the rename while a run's swap holds the file; an editor tries again.
        std::error_code error;
        for (int attempt = 0; attempt < 200; ++attempt) {
            fs::rename(dir.path() / "rom1.lst.new", listing, error);
            if (!error) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (error) {
            ADD_FAILURE() << "edit " << edit << " could not be saved: " << error.message();
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
    }
    saving = false;
    for (std::thread& runner : runners) runner.join();

    EXPECT_EQ(lost, -1) << "edit " << lost << " was lost";
    EXPECT_EQ(editNumber(listing), saves - 1);
    for (const auto& list : unexpected) EXPECT_EQ(list, std::vector<std::string>());
    EXPECT_GT(replaced, 0);
    std::vector<std::string> named;
    for (const auto& list : kept) named.insert(named.end(), list.begin(), list.end());
    std::sort(named.begin(), named.end());
    std::vector<std::string> left = filesStartingWith(dir.path(), "_tmp");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, named);
    for (const std::string& name : named) {
        const int edit = editNumber(dir.path() / name);
        EXPECT_TRUE(edit >= 0 && edit < saves - 1) << name << " holds edit " << edit;
    }
    std::printf("%d saves: %d runs replaced the listing, %d kept an edit saved meanwhile in "
                "place, %d under their temporary name\n",
                saves, replaced.load(), keptEdits.load(), keptAside.load());
}

// Runs that write the cross-reference or a source file, looping on one listing while an
// editor saves over it (a new file renamed over the old): none of them finds a file that
// only another run writes (the .xrf, the .src) changed under it. A save puts a new file in
// the listing's place, and a run that starts then must still wait for the run that read
// the old one, until that has written all its files. Only a run that writes the listing
// may find it changed, and says so: the editor did change it (a second save between the
// run's exchange and its exchange back leaves the first under the run's temporary name,
// which the run names).
TEST(Replace, AnEditorSavingLeavesRunsOnOneListingTakingTurns) {
    ScratchDir dir;
    dir.write("rom", romImage(7));
    ASSERT_EQ(runTool(dir, {"rom", "-q"}).status, 0);
    const std::string saved = dir.read("rom.lst");
    const std::vector<std::vector<std::string>> args = {
        {"rom", "-q", "--xref"}, {"rom", "-q", "-s"}, {"rom", "-q", "-x"}};
    // What a run may print: the files kept by earlier runs, then for a run that writes the
    // listing, the editor's change.
    const std::regex outcome("(WARNING: _tmp\\.\\d+\\.LST was left by a run that did not finish "
                             "and may hold an edit\r\n)*"
                             "(Error: rom\\.lst changed during this run, so it is left as it is\r\n"
                             "|Error: rom\\.lst changed during this run; the changed file is kept as "
                             "(_tmp\\.\\d+\\.LST)\r\n)?"
                             "((Error replacing rom\\.lst\r\n)?)");

    const int saves = 40 * stressRounds();
    std::atomic<int> savesLeft{saves};
    std::atomic<int> runs{0}, listingChanged{0};
    std::vector<std::string> unexpected[6], kept[6];
    std::vector<std::thread> runners;
    for (int r = 0; r < 6; ++r) {
        runners.emplace_back([&, r] {
            const std::vector<std::string>& mine = args[r % args.size()];
            const bool writesListing = mine[2] == "--xref";
            while (savesLeft > 0) {
                ToolResult result = runTool(dir, mine);
                ++runs;
                std::smatch parts;
                const bool known = std::regex_match(result.output, parts, outcome);
                const bool changed = known && parts[2].matched && parts[4].length() > 0;
                if (known && !parts[2].matched && parts[4].length() == 0 && result.status == 0) continue;
                if (changed && writesListing && result.status == 9) {
                    ++listingChanged;
                    if (parts[3].matched) kept[r].push_back(parts[3]);
                    continue;
                }
                unexpected[r].push_back(mine[2] + ": status " + std::to_string(result.status) + ": " +
                                        result.output);
            }
        });
    }
    // The editor saves the listing as it was, each time as a new file renamed over the old.
    std::mt19937 rng(23);
    for (; savesLeft > 0; --savesLeft) {
        ScratchDir::writeFile(dir.path() / "rom.lst.new", saved);
        // Windows refuses the rename while a run's swap holds the file; an editor tries again.
        std::error_code error;
        for (int attempt = 0; attempt < 200; ++attempt) {
            fs::rename(dir.path() / "rom.lst.new", dir.path() / "rom.lst", error);
            if (!error) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (error) {
            ADD_FAILURE() << "the editor could not save: " << error.message();
            savesLeft = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 4000));
    }
    for (std::thread& runner : runners) runner.join();

    std::vector<std::string> all;
    for (const auto& list : unexpected) all.insert(all.end(), list.begin(), list.end());
    EXPECT_EQ(all.size(), 0u) << "of " << runs << " runs; the first: " << (all.empty() ? "" : all[0]);
    // Nothing else is left beside the listing: no lock file, no temporary file but those named.
    std::vector<std::string> named;
    for (const auto& list : kept) named.insert(named.end(), list.begin(), list.end());
    std::sort(named.begin(), named.end());
    std::vector<std::string> left = filesStartingWith(dir.path(), "_tmp");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, named);
    std::printf("%d saves, %d runs, %d found the listing changed\n", saves, runs.load(),
                listingChanged.load());
}

struct LinkCase {
    const char* what;
    std::vector<std::string> args;
    std::string file;            // the file the run replaces, as the user names it
    std::vector<std::string> links; // the chain from `file` to the real file in keep/ ('@':
                                    // an absolute link to the name after it)
    std::string marker;             // what the new file holds of the old one
};

class LinkedFiles : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkedFiles, AreReplacedWhereTheLinksEndAndStayLinks) {
    const LinkCase& c = GetParam();
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>(8, 0));
    fs::create_directory(dir.path() / "keep");
    dir.write("keep/real", std::string("! old comment\r\n"));
    // Each link names the next one relative to its own folder.
    fs::path name = c.file;
    for (const std::string& next : c.links) {
        bool absolute = next[0] == '@';
        fs::path to = absolute ? dir.path() / next.substr(1) : fs::path(next);
        if (!makeSymlink(to, dir.path() / name)) GTEST_SKIP() << NO_SYMLINKS;
        name = absolute ? fs::path(next.substr(1)) : (name.parent_path() / next).lexically_normal();
    }
    ASSERT_EQ(name, fs::path("keep") / "real");

    for (int run = 0; run < 2; ++run) {
        ToolResult result = runTool(dir, c.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(fs::is_symlink(dir.path() / c.file));
        std::string replaced = dir.read("keep/real");
        EXPECT_NE(replaced.find(c.marker), std::string::npos) << replaced;
        EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
        EXPECT_TRUE(filesStartingWith(dir.path() / "keep", "_tmp").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replace, LinkedFiles,
    testing::Values(
        LinkCase{"ListingLink", {"rom1", "-a1"}, "rom1.lst", {"keep/real"}, ".com 0 0 old comment"},
        LinkCase{"ListingThroughTwoLinks", {"rom1", "-a1"}, "rom1.lst",
                 {"alias.lst", "keep/real"}, ".com 0 0 old comment"},
        LinkCase{"AbsoluteLink", {"rom1", "-a1"}, "rom1.lst", {"@keep/real"}, ".com 0 0 old comment"},
        LinkCase{"SourceLink", {"rom1", "-a1", "-s"}, "rom1.src", {"keep/real"}, "     9          FIN\r\n"}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.what); });

struct ModeCase {
    const char* what;
    std::vector<std::string> args;
    std::string file;
    unsigned before; // 0: no such file before the run
    unsigned after;  // with the umask 027
};

// The permission bits as the file system tells them. Windows knows only whether a file is
// read-only: its bits are 0444 or 0666.
unsigned modeOf(const fs::path& path) {
    return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
}

class FileModes : public testing::TestWithParam<ModeCase> {};

TEST_P(FileModes, OfTheOldFileAreKept) {
    const ModeCase& c = GetParam();
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>(8, 0));
    if (c.before != 0) {
        dir.write(c.file, std::string("! old\r\n"));
        fs::permissions(dir.path() / c.file, static_cast<fs::perms>(c.before));
    }
#ifdef _WIN32
    ToolResult result = runTool(dir, c.args);
    unsigned expected = c.before != 0 && (c.before & 0200) == 0 ? 0444 : 0666;
#else
    ToolResult result = runTool(dir, c.args, [] { umask(027); });
    unsigned expected = c.after;
#endif
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(modeOf(dir.path() / c.file), expected);
    EXPECT_NE(dir.read(c.file), "! old\r\n");
    fs::permissions(dir.path() / c.file, fs::perms::owner_write, fs::perm_options::add);
}

INSTANTIATE_TEST_SUITE_P(
    Replace, FileModes,
    testing::Values(ModeCase{"GroupWritable", {"rom1", "-a1"}, "rom1.lst", 0664, 0664},
                    ModeCase{"ReadOnly", {"rom1", "-a1"}, "rom1.lst", 0444, 0444},
                    ModeCase{"Private", {"rom1", "-a1"}, "rom1.lst", 0600, 0600},
                    ModeCase{"Source", {"rom1", "-a1", "-s"}, "rom1.src", 0640, 0640},
                    ModeCase{"NewFileTakesTheUmask", {"rom1", "-a1"}, "rom1.lst", 0, 0640}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.what); });

} // namespace
