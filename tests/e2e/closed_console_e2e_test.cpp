// A run whose console is closed early, as by a pager quit early or `| head`: the run goes
// on to its end, writes and puts in place its files, leaves no temporary file behind and
// ends with the status it has when its console is read.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/tool_runner.h"

namespace {

namespace fs = std::filesystem;

// 8 KB of "JMP +0" in the window at 0: no jump target has a label, and each line's warning
// says so, some 180 KB of warnings, far more than a pipe holds.
std::vector<uint8_t> warningImage() {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 4096; ++i) {
        bytes.push_back(0360);
        bytes.push_back(0);
    }
    return bytes;
}

// How much the closed console reads before it closes.
constexpr size_t READ_BEFORE_CLOSING = 100;

struct ClosedConsoleCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    bool crossReferenceInAMissingFolder; // rom.xrf a link into a folder that is not there
};

// The names of the files in which the two folders differ (the listing's time masked): ""
// where they hold the same files, the same in each.
std::string differingFiles(const ScratchDir& a, const ScratchDir& b) {
    std::map<std::string, int> names;
    for (const ScratchDir* dir : {&a, &b}) {
        for (const auto& entry : fs::directory_iterator(dir->path()))
            names[entry.path().filename().string()]++;
    }
    std::string differing;
    for (const auto& [name, folders] : names) {
        const bool same = folders == 2 &&
                          fs::is_regular_file(a.path() / name) == fs::is_regular_file(b.path() / name) &&
                          maskTimestamp(a.read(name)) == maskTimestamp(b.read(name));
        if (!same) differing += name + " ";
    }
    return differing;
}

class ClosedConsoles : public testing::TestWithParam<ClosedConsoleCase> {};

TEST_P(ClosedConsoles, LeaveTheRunAsIfTheConsoleWasRead) {
    const ClosedConsoleCase& c = GetParam();
    ScratchDir read, closed;
    for (const ScratchDir* dir : {&read, &closed}) {
        dir->write("rom", warningImage());
        dir->write("rom.lst", std::string("! old\r\n"));
        if (c.crossReferenceInAMissingFolder &&
            !makeSymlink(fs::path("gone") / "rom.xrf", dir->path() / "rom.xrf"))
            GTEST_SKIP() << NO_SYMLINKS;
    }
    const ToolResult whole = runTool(read, c.args);
    ASSERT_EQ(whole.status, c.status);
    ASSERT_GT(whole.output.size(), 100000u) << "the run prints less than a pipe may hold";

    // A shell starts the commands of a pipeline with the signal of a closed pipe as it
    // comes by default, which ends a process.
    std::function<void()> asInAPipeline = nullptr;
#ifndef _WIN32
    asInAPipeline = [] { std::signal(SIGPIPE, SIG_DFL); };
#endif
    ToolProcess process = startTool(closed, c.args, asInAPipeline);
    const ToolResult cut = finishToolClosingOutput(process, READ_BEFORE_CLOSING);
    EXPECT_EQ(cut.status, c.status);
    EXPECT_EQ(cut.output, whole.output.substr(0, cut.output.size()));
    EXPECT_EQ(differingFiles(closed, read), "");
    EXPECT_EQ(filesStartingWith(closed.path(), "_tmp"), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Run, ClosedConsoles,
    testing::Values(ClosedConsoleCase{"Listing", {"rom", "-a1"}, 0, false},
                    ClosedConsoleCase{"SourceFile", {"rom", "-a1", "-s"}, 0, false},
                    ClosedConsoleCase{"CrossReference", {"rom", "-a1", "--xref"}, 0, false},
                    // The listing is put in place, then the cross-reference cannot follow it.
                    ClosedConsoleCase{"CrossReferenceThatCannotFollow", {"rom", "-a1", "--xref"}, 9, true}),
    [](const testing::TestParamInfo<ClosedConsoleCase>& info) { return std::string(info.param.what); });

} // namespace
