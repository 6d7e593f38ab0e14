// Inputs that cannot be read: the image, the listing and a globals file named with
// --globals. Each run says why in a line of its own, then gives its "Error reading" line
// and ends with status 5, having written nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tool_runner.h"

namespace {

struct ReadCase {
    const char* what;
    std::vector<std::string> folders; // made in the scratch folder before the run
    std::vector<std::string> args;
    std::string output;
};

class ReadErrors : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadErrors, SayWhyBeforeTheirMessage) {
    const ReadCase& c = GetParam();
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>{0316, 0000, 0377, 0236});
    for (const std::string& folder : c.folders) std::filesystem::create_directory(dir.path() / folder);

    auto entries = [&dir] {
        std::vector<std::string> names = filesStartingWith(dir.path(), "");
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entries();

    ToolResult result = runTool(dir, c.args);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(entries(), before);
}

const std::string MISSING = "Error: no such file or directory\r\n";

INSTANTIATE_TEST_SUITE_P(
    Run, ReadErrors,
    testing::Values(
        ReadCase{"MissingImage", {}, {"rom2"}, MISSING + "Error reading rom2\r\n"},
        ReadCase{"ImageInAMissingFolder", {}, {"roms/rom1"}, MISSING + "Error reading roms/rom1\r\n"},
        ReadCase{"ImageIsAFolder", {"roms"}, {"roms", "-a2"},
                 "Error: roms is a folder\r\nError reading roms\r\n"},
        // The listing is read only when it is there: a folder in its place ends the run.
        ReadCase{"ListingIsAFolder", {"rom1.lst"}, {"rom1", "-a2", "-s"},
                 "Error: rom1.lst is a folder\r\nError reading rom1.lst\r\n"},
        ReadCase{"NamedGlobalsMissing", {}, {"rom1", "--globals", "mine.txt"},
                 MISSING + "Error reading mine.txt\r\n"},
        ReadCase{"NamedGlobalsIsAFolder", {"mine"}, {"rom1", "-87", "--globals=mine"},
                 "Error: mine is a folder\r\nError reading mine\r\n"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.what); });

} // namespace
