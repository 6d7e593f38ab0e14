// Where a run takes its system names from: --system-globals (the built-in table of the
// model), --globals FILE, both, or the current folder's globals file; run from a folder
// other than the image's, on the demo ROM and on images of random bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/tool_runner.h"

namespace {

const std::filesystem::path SOURCE = KORVAND_SOURCE_DIR;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

size_t countOf(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

// The names of a globals file's statements.
std::set<std::string> globalNames(const std::string& text) {
    std::set<std::string> names;
    std::istringstream lines(text);
    for (std::string name, word, rest; lines >> name >> word && std::getline(lines, rest);) {
        if (word == "DAD" || word == "EQU") names.insert(name);
    }
    return names;
}

// How many operands of the listing's body are one of the names: the words of the text
// column (up to the comment) between blanks, commas and '='.
size_t operandsNamed(const std::string& listing, const std::set<std::string>& names) {
    constexpr size_t TEXT_COLUMN = 33;
    size_t count = 0;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] < '0' || line[0] > '9' || line.size() <= TEXT_COLUMN) continue;
        std::string text = line.substr(TEXT_COLUMN, line.find(" !") - TEXT_COLUMN);
        for (char& c : text) {
            if (c == ',' || c == '=' || c == '\r') c = ' ';
        }
        std::istringstream words(text);
        words.ignore(text.size(), ' '); // the mnemonic
        for (std::string word; words >> word;) count += names.count(word);
    }
    return count;
}

// The demo's lines that system names change (the demo's own globals file names them too).
const std::string CALL_ONEB = "060103  316 113 134    :         JSB  =ONEB\r\n";
const std::string CALL_ERROR = "060113  316 211 015    :         JSB  =ERROR+\r\n";
const std::string ERROR_NUMBER = "060116  001            :         BYT  1\r\n"; // seeded behind ERROR+
const std::string CALL_ROMJSB = "060123  316 376 011    :         JSB  =ROMJSB\r\n";
const std::string CALL_GET1N = "060206  316 337 030    :         JSB  =GET1N\r\n";
const std::string TONE_NAMED = "STBD R#,=TONE"; // only the demo's own file names TONE
const std::string ONEB_AS_MINE = "060103  316 113 134    :         JSB  =MINE\r\n";

struct SourceCase {
    const char* what;
    std::vector<std::string> options;
    std::string currentFolderGlobals; // globals85.txt in the folder the tool runs in
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// The tool runs in the scratch folder; the ROM lies in roms/, and the demo's own globals
// file (for --globals) in files/.
TEST(SystemGlobals, ChooseWhereTheNamesComeFrom) {
    const SourceCase cases[] = {
        {"built-in table from another folder", {"--system-globals"}, "",
         {CALL_ONEB, CALL_ERROR, ERROR_NUMBER, CALL_ROMJSB, CALL_GET1N}, {TONE_NAMED}},
        {"no option and no file: no names", {}, "",
         {}, {CALL_ONEB, CALL_ERROR, ERROR_NUMBER, CALL_ROMJSB, CALL_GET1N}},
        {"the file named with --globals", {"--globals", "files/globals85.txt"}, "",
         {CALL_ONEB, CALL_ERROR, ERROR_NUMBER, CALL_ROMJSB, TONE_NAMED}, {}},
        {"--globals=FILE", {"--globals=files/globals85.txt"}, "", {CALL_ROMJSB, TONE_NAMED}, {}},
        {"the current folder's file without options", {}, "MINE DAD 56113\r\n",
         {ONEB_AS_MINE}, {CALL_ONEB, CALL_ROMJSB}},
        {"--system-globals instead of the current folder's file", {"--system-globals"},
         "MINE DAD 56113\r\n", {CALL_ONEB, CALL_ROMJSB}, {ONEB_AS_MINE}},
        {"--globals instead of the current folder's file", {"--globals", "files/globals85.txt"},
         "MINE DAD 56113\r\n", {CALL_ONEB, TONE_NAMED}, {ONEB_AS_MINE}},
        {"both: the file's names first, then the system's", {"--globals", "files/mine.txt", "--system-globals"},
         "", {ONEB_AS_MINE, CALL_ERROR, CALL_ROMJSB, CALL_GET1N}, {CALL_ONEB}},
        // (--analyze labels the line of the call of ONEB, so only its operand is looked for.)
        {"--analyze without a file: the built-in table", {"--analyze"}, "",
         {CALL_ERROR, ERROR_NUMBER, CALL_ROMJSB}, {TONE_NAMED}},
        {"--analyze: the current folder's file wins", {"--analyze"}, "MINE DAD 56113\r\n",
         {"JSB  =MINE\r\n"}, {CALL_ERROR, CALL_ROMJSB}},
        {"--analyze: the file named with --globals wins", {"--analyze", "--globals", "files/mine.txt"},
         "", {"JSB  =MINE\r\n"}, {CALL_ERROR, CALL_ROMJSB}},
        {"--analyze with --system-globals: the built-in table", {"--analyze", "--system-globals"},
         "MINE DAD 56113\r\n", {CALL_ERROR, CALL_ROMJSB}, {"JSB  =MINE\r\n"}},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::filesystem::create_directory(dir.path() / "roms");
        std::filesystem::create_directory(dir.path() / "files");
        std::filesystem::copy_file(SOURCE / "examples/demo/demo.rom", dir.path() / "roms/demo.rom");
        std::filesystem::copy_file(SOURCE / "examples/demo/globals85.txt", dir.path() / "files/globals85.txt");
        dir.write("files/mine.txt", std::string("MINE DAD 56113\r\n"));
        if (!c.currentFolderGlobals.empty()) dir.write("globals85.txt", c.currentFolderGlobals);

        std::vector<std::string> args = {"roms/demo.rom"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolResult result = runTool(dir, args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
        std::string listing = dir.read("roms/demo.lst");
        for (const std::string& line : c.present) EXPECT_NE(listing.find(line), std::string::npos) << line;
        for (const std::string& line : c.absent) EXPECT_EQ(listing.find(line), std::string::npos) << line;
    }
}

// The listing records --analyze, not where its names came from: a later run without
// options takes the built-in table again where no file is found, and a file that turns up
// in the current folder later names what it names, as it would for the first run.
TEST(SystemGlobals, AnalyzedListingKeepsItsNamesOnLaterRuns) {
    ScratchDir dir;
    std::filesystem::copy_file(SOURCE / "examples/demo/demo.rom", dir.path() / "demo.rom");
    ASSERT_EQ(runTool(dir, {"demo.rom", "--analyze", "-q"}).status, 0);
    const std::string first = maskTimestamp(dir.read("demo.lst"));
    ASSERT_NE(first.find(CALL_ROMJSB), std::string::npos) << first;
    ToolResult again = runTool(dir, {"demo.rom"});
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(maskTimestamp(dir.read("demo.lst")), first);

    dir.write("globals85.txt", std::string("MINE DAD 56113\r\n"));
    ASSERT_EQ(runTool(dir, {"demo.rom", "-q"}).status, 0);
    const std::string withFile = dir.read("demo.lst");
    EXPECT_NE(withFile.find("JSB  =MINE\r\n"), std::string::npos) << withFile;
    EXPECT_EQ(withFile.find(CALL_ROMJSB), std::string::npos) << withFile;
}

// A globals file asked for by name must be there: the run ends before anything is written.
TEST(SystemGlobals, UnreadableGlobalsFileNamedEndsTheRun) {
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>{0316, 0000, 0377, 0236});
    std::filesystem::create_directory(dir.path() / "folder.txt");
    dir.write("globals85.txt", std::string("CRT DAD 177400\r\n"));
    const std::pair<const char*, std::string> cases[] = {
        {"missing.txt", "Error: no such file or directory\r\n"},
        {"folder.txt", "Error: folder.txt is a folder\r\n"},
    };
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        ToolResult result = runTool(dir, {"rom1", "-a2", "--system-globals", "--globals", name});
        EXPECT_EQ(result.status, 5);
        EXPECT_EQ(result.output, why + "Error reading " + name + "\r\n");
        EXPECT_FALSE(dir.exists("rom1.lst"));
    }
}

std::vector<uint8_t> randomImage(uint32_t seed, size_t size) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(rng());
    return bytes;
}

struct ModelCase {
    const char* what;
    std::vector<std::string> options;
    const char* globalsFile;
};

// On images of random bytes the built-in table names what the installed file names, byte
// for byte, and names system addresses that a run without globals leaves as numbers.
TEST(SystemGlobals, BuiltInTablesNameWhatTheFilesName) {
    const ModelCase cases[] = {
        {"HP-85 ROM", {}, "globals85.txt"},
        {"HP-87 ROM", {"-87"}, "globals87.txt"},
        {"HP-85 ROM at 0", {"-a1"}, "globals85.txt"},
        {"HP-87 ROM at 0", {"-87", "-a1"}, "globals87.txt"},
    };
    uint32_t seed = 85;
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("rom", randomImage(seed++, 020000));
        auto run = [&](const std::vector<std::string>& globals) {
            std::filesystem::remove(dir.path() / "rom.lst");
            std::vector<std::string> args = {"rom"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.insert(args.end(), globals.begin(), globals.end());
            ToolResult result = runTool(dir, args);
            EXPECT_EQ(result.status, 0);
            return std::make_pair(result.output, withoutRecordLine(maskTimestamp(dir.read("rom.lst"))));
        };
        auto builtIn = run({"--system-globals"});
        auto fromFile = run({"--globals", (SOURCE / "globals" / c.globalsFile).string()});
        auto without = run({});

        EXPECT_EQ(builtIn.first, fromFile.first);
        EXPECT_TRUE(builtIn.second == fromFile.second) << "the listings differ";
        EXPECT_EQ(builtIn.first.find("ERROR"), std::string::npos);
        // System names in use: named calls, and fewer warnings about numbers left.
        std::set<std::string> names = globalNames(readFile(SOURCE / "globals" / c.globalsFile));
        EXPECT_GT(operandsNamed(builtIn.second, names), operandsNamed(without.second, names) + 4);
        EXPECT_LT(countOf(builtIn.first, "WARNING"), countOf(without.first, "WARNING"));
    }
}

} // namespace
