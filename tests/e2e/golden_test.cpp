// Golden listings: whole outputs of the tool over a few images (the bundled demo ROM, a
// small ROM, a binary program of each model), compared byte for byte with the files in
// tests/golden/: the listing or source file a run writes (CR LF kept, the title's date
// and time masked as maskTimestamp does) and what the run prints.
//
// After an intended change of the output, run tests/golden/refresh.sh [build folder]. It
// runs this test with KORVAND_GOLDEN_REFRESH=1, which makes it write the golden files from
// the current build instead of comparing them; review the change with `git diff
// tests/golden` and commit it together with the change that caused it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/reference_checks.h"
#include "support/assembler.h"
#include "support/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const fs::path SOURCE = KORVAND_SOURCE_DIR;
const fs::path GOLDEN = SOURCE / "tests/golden";

// Files in tests/golden that are no golden outputs.
const std::set<std::string> GOLDEN_TOOLS = {"refresh.sh", ".gitattributes"};

bool refreshing() {
    const char* asked = std::getenv("KORVAND_GOLDEN_REFRESH");
    return asked && std::string(asked) == "1";
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The name with its extension (from the last '.') replaced.
std::string withExtension(const std::string& name, const std::string& extension) {
    return name.substr(0, name.rfind('.')) + extension;
}

// ---------------------------------------------------------------------------------------
// Images and the listings the tests supply

// The demo ROM and its globals file, as examples/demo/make_demo.py writes them.
const std::string DEMO = "examples/demo/";

// A ROM for the 20000 window (-a2): a routine with literals, a JSB to a label and to a
// system routine, a store to an I/O address, jumps back and forward, an indexed JSB, a
// GTO, then a message, a string with its end marked, a table of routine addresses, bytes
// and zeros.
const Bytes SMALL_ROM = {
    0136, 0250, 0012,       // 20000 START: LDB R36,=12
    0126, 0251, 0047, 0040, // 20003 LDM R26,=MSG
    0316, 0035, 0040,       // 20007 JSB =SHOW
    0136, 0262, 0000, 0377, // 20012 STBD R36,=PORT
    0366, 0360,             // 20016 JNZ START
    0372, 0011,             // 20020 JNC DONE
    0022, 0306, 0057, 0040, // 20022 JSB X22,TABLE
    0140, 0012, 0345,       // 20026 PUMD R40,+R12
    0360, 0000,             // 20031 JMP DONE
    0236,                   // 20033 DONE: RTN
    0241,                   // 20034 attribute byte
    0235,                   // 20035 SHOW: CLE
    0316, 0052, 0072,       // 20036 JSB =OUTSTR
    0104, 0251, 0045, 0040, // 20041 GTO LEAVE
    0234,                   // 20045 ICE
    0236,                   // 20046 LEAVE: RTN
    'H', 'E', 'L', 'L', 'O', // 20047 MSG: ASC "HELLO"
    'B', 'Y', 'E' | 0200,   // 20054 ASP "BYE"
    0035, 0040, 0033, 0040, // 20057 TABLE: DEF SHOW, DEF DONE
    0001, 0002, 0003,       // 20063 BYT 1,2,3
    0000, 0000, 0000, 0000, // 20066 BSZ 4
    0236,                   // 20072 RTN
};

// The listing a user has written for it: a full-line comment, symbol lines, a code line
// with a label and a comment, and dot commands for the rest.
const std::string SMALL_ROM_LISTING = crlfLines({
    "! A small ROM for the 20000 window: prints its message through SHOW.",
    ": PORT DAD 177400:0 ! the output port",
    ": COUNT EQU 12",
    "020000  136 250 012    :START    LDB  R36,=12   ! characters to show",
    ".fda 20012 PORT",
    ".lab 20033 DONE",
    ".eol 20033 back to the caller",
    ".byt 20034 1",
    ".cod 20035",
    ".lab 20035 SHOW",
    ".com 20035 0 SHOW: print, then leave through the GTO",
    ".gto 20041",
    ".lab 20046 LEAVE",
    ".lab 20047 MSG",
    ".asc 20047 5",
    ".asp 20054",
    ".lab 20057 TABLE",
    ".def 20057 0",
    ".byt 20063 3",
    ".bsz 20066 4",
    ".cod 20072",
});

const std::string GLOBALS85 = crlfLines({
    "ROMJSB  DAD 4776",
    "ERROR+  DAD 6611",
    "OUTSTR  DAD 35052",
    "GET1N   DAD 14337",
});

// An HP-85 binary program based at 0 with two keywords: the header's table pointers, the
// runtime, parse and keyword tables and an error message for the first run to seed from,
// a function and a statement behind their attribute bytes, calls of ERROR+ and ROMJSB with
// their parameter bytes, and a text the user marks on the second run.
const Bytes BPGM85 = {
    'T', 'O', 'O', 'L', 'S', ' ', // 00 name
    2,                           // 06 type
    0, 0, 0, 0, 0, 0, 0, 0, 0,   // 07 check bytes: their sum is 0 on an HP-85
    0, 0, 0, 0, 0, 0, 0, 0,      // 20
    0, 0,                        // 30 base 0
    0044, 0, 0060, 0, 0052, 0,   // 32 runtime, keyword and parse tables
    0074, 0, 0105, 0,            // 40 messages, initialization
    0, 0, 0110, 0, 0121, 0,      // 44 RUNTIM: DEF 0, DOUBL., SHOUT.
    0, 0, 0, 0, 0145, 0,         // 52 PARSE: DEF 0, 0, SHOUTP
    'D', 'O', 'U', 'B', 'L', 'E' | 0200, // 60 TOKENS: ASP "DOUBLE"
    'S', 'H', 'O', 'U', 'T' | 0200,     // 66 ASP "SHOUT"
    0377,                                // 73 end of the keywords
    'T', 'O', 'O', ' ', 'L', 'O', 'N', 'G' | 0200, // 74 ERMSGS: ASP "TOO LONG"
    0377,                   // 104 end of the messages
    0236,                   // 105 INIT: RTN
    0020, 0055,             // 106 attribute bytes of a function
    0140, 0012, 0343,       // 110 DOUBL.: POMD R40,-R12
    0040, 0303,             // 113 ADM R40,R40
    0012, 0345,             // 115 PUMD R40,+R12
    0236,                   // 117 RTN
    0241,                   // 120 attribute byte of a statement
    0126, 0251, 0154, 0000, // 121 SHOUT.: LDM R26,=LOUD
    0136, 0250, 0005,       // 125 LDB R36,=5
    0310, 0010,             // 130 CMB R36,=10
    0373, 0004,             // 132 JCY TOOLNG
    0316, 0052, 0072,       // 134 JSB =OUTSTR
    0236,                   // 137 RTN
    0316, 0211, 0015,       // 140 TOOLNG: JSB =ERROR+
    0001,                   // 143 error number
    0236,                   // 144 RTN
    0316, 0376, 0011,       // 145 SHOUTP: JSB =ROMJSB
    0337, 0030, 0000,       // 150 GET1N of ROM 0
    0236,                   // 153 RTN
    'L', 'O', 'U', 'D', '!', // 154 LOUD: ASC "LOUD!"
    0236,                   // 161 RTN
};

// An HP-87 binary program based at 110000 whose file runs on past the length in its
// header: a loop over the display's registers, an indexed load, a message, a table and
// reserved bytes.
Bytes bpgm87() {
    Bytes bytes = {
        'P', 'L', 'O', 'T',     // 110000 name
        0114, 0000,             // 110004 the program's length
        2,                      // 110006 type
        012,                    // 110007 program number: the check bytes' sum is not 0
        0, 0, 0, 0, 0, 0, 0, 0, // 110010 check bytes
        0, 0, 0, 0, 0, 0, 0, 0, // 110020
        0000, 0220,             // 110030 base 110000
        0136, 0250, 0007,       // 110032 PLOTLINE: LDB R36,=7
        0126, 0251, 0072, 0220, // 110035 LDM R26,=BANNER
        0132, 0270, 0310, 0377, // 110041 NEXTCHAR: LDBI R32,=PTR1
        0262, 0007, 0377,       // 110045 STBD R32,=CRTDAT
        0133, 0260, 0004, 0377, // 110050 WAITCRT: LDBD R33,=CRTBYT
        0363, 0372,             // 110054 JEV WAITCRT
        0136, 0212,             // 110056 DCB R36
        0366, 0357,             // 110060 JNZ NEXTCHAR
        0140, 0020, 0265, 0101, 0220, // 110062 LDMD R40,X20,STEPS
        0012, 0346,             // 110067 PUBD R40,-R12
        0236,                   // 110071 RTN
        'P', 'L', 'O', 'T', ' ', '8', '7', // 110072 BANNER: ASC "PLOT 87"
        0032, 0220, 0050, 0220, // 110101 STEPS: DEF PLOTLINE, DEF WAITCRT
        0, 0, 0, 0, 0, 0,       // 110105 SCRATCH: BSZ 6
        0236,                   // 110113 RTN
    };
    bytes.resize(bytes.size() + 40, 0377); // past the length: never shown
    return bytes;
}

const std::string BPGM87_LISTING = crlfLines({
    "! Copies the banner to the display, one character each time the CRT is ready.",
    ": BANLEN EQU 7 ! characters in the banner",
    "110032  136 250 007    :PLOTLINE LDB  R36,=7   ! characters to copy",
    ".lab 110041 NEXTCHAR",
    ".lab 110050 WAITCRT",
    ".eol 110050 wait for the display",
    ".com 110056 0 one character less",
    ".asc 110072 7",
    ".lab 110072 BANNER",
    ".def 110101 0",
    ".lab 110101 STEPS",
    ".bsz 110105 6",
    ".lab 110105 SCRATCH",
    ".cod 110113",
});

const std::string GLOBALS87 = crlfLines({
    "CRTBYT  DAD 177404",
    "CRTDAT  DAD 177407",
    "PTR1    DAD 177710",
});

// ---------------------------------------------------------------------------------------
// The table

struct InputFile {
    std::string name;
    std::string bytes;
    std::string fromSource = ""; // or a file of the source tree, copied as it is
};

// What happens before the compared run: an earlier run, and the user's edit of the listing
// it wrote (another row compares that run's own output).
struct Edit {
    std::vector<std::string> firstRun; // none: no earlier run, no edit
    std::string listing;
    std::vector<std::pair<std::string, std::string>> replaced; // each text replaced once
    std::vector<std::string> added;                            // lines added at the end
};

struct GoldenCase {
    const char* what;
    std::vector<InputFile> inputs;
    Edit edit;
    std::vector<std::string> args;
    std::string written; // the file the run writes, compared with ...
    std::string golden;  // ... this golden file
    std::string console; // the golden file of what the run prints
    std::string crossReference = ""; // the golden cross-reference, for a run with --xref
};

// The README's edit of the demo's first listing.
const Edit README_EDIT = {
    {"demo.rom"},
    "demo.lst",
    {{"060103  316 113 134    :         JSB  =ONEB\r\n",
      "060103  316 113 134    :BEEP.    JSB  =ONEB       ! tone number into R36\r\n"},
     {"060120  262 320 201    :         STBD", "060120  262 320 201    :BEEPOK   STBD"}},
    {".lab 60173 HELMSG", ".asc 60173 13", ".cod 60206"},
};

const Edit BPGM85_EDIT = {
    {"-85", "-b", "bpgm85.bin"},
    "bpgm85.lst",
    {{"000110  140 012 343    :", "! DOUBLE(x) is x+x\r\n000110  140 012 343    :"},
     {"ADM  R40,R40\r\n", "ADM  R40,R40 ! the sum\r\n"}},
    {".lab 110 DOUBL.", ".lab 121 SHOUT.", ".eol 121 the text to show", ".lab 140 TOOLNG",
     ".lab 145 SHOUTP", ".lab 154 LOUD", ".asc 154 5", ".cod 161"},
};

const std::vector<InputFile> DEMO_INPUTS = {{"demo.rom", "", DEMO + "demo.rom"},
                                            {"globals85.txt", "", DEMO + "globals85.txt"}};
const std::vector<InputFile> SMALL_ROM_INPUTS = {{"small_rom.bin", text(SMALL_ROM)},
                                                 {"small_rom.lst", SMALL_ROM_LISTING},
                                                 {"globals85.txt", GLOBALS85}};
const std::vector<InputFile> BPGM85_INPUTS = {{"bpgm85.bin", text(BPGM85)},
                                              {"globals85.txt", GLOBALS85}};
const std::vector<InputFile> BPGM87_INPUTS = {{"bpgm87.bin", text(bpgm87())},
                                              {"bpgm87.lst", BPGM87_LISTING},
                                              {"globals87.txt", GLOBALS87}};

std::vector<GoldenCase> goldenCases() {
    return {
        {"DemoFirstRun", DEMO_INPUTS, {}, {"demo.rom"}, "demo.lst", "demo.lst", "demo.console.txt"},
        {"DemoAfterReadmeEdit", DEMO_INPUTS, README_EDIT, {"demo.rom"}, "demo.lst",
         "demo_edited.lst", "demo_edited.console.txt"},
        {"DemoSourceAfterReadmeEdit", DEMO_INPUTS, README_EDIT, {"demo.rom", "-s"}, "demo.src",
         "demo_edited.src", "demo_edited_src.console.txt"},
        {"SmallRom", SMALL_ROM_INPUTS, {}, {"small_rom.bin", "-a2"}, "small_rom.lst",
         "small_rom.lst", "small_rom.console.txt"},
        {"SmallRomSource", SMALL_ROM_INPUTS, {}, {"small_rom.bin", "-a2", "-s"}, "small_rom.src",
         "small_rom.src", "small_rom_src.console.txt"},
        {"Bpgm85FirstRun", BPGM85_INPUTS, {}, {"-85", "-b", "bpgm85.bin"}, "bpgm85.lst",
         "bpgm85.lst", "bpgm85.console.txt"},
        // Without a model option: the HP-85 is the default.
        {"Bpgm85AfterEdit", BPGM85_INPUTS, BPGM85_EDIT, {"-b", "bpgm85.bin"}, "bpgm85.lst",
         "bpgm85_edited.lst", "bpgm85_edited.console.txt"},
        {"Bpgm87", BPGM87_INPUTS, {}, {"-87", "-b", "bpgm87.bin"}, "bpgm87.lst", "bpgm87.lst",
         "bpgm87.console.txt"},
        // Every target labelled, and the cross-reference beside the listing.
        {"DemoLabelTargets", DEMO_INPUTS, {}, {"demo.rom", "--label-targets", "--xref"}, "demo.lst",
         "demo_targets.lst", "demo_targets.console.txt", "demo_targets.xrf"},
        {"Bpgm85LabelTargets", BPGM85_INPUTS, {}, {"-b", "bpgm85.bin", "--xref", "--label-targets"},
         "bpgm85.lst", "bpgm85_targets.lst", "bpgm85_targets.console.txt", "bpgm85_targets.xrf"},
        {"Bpgm87LabelTargets", BPGM87_INPUTS, {}, {"-87", "-b", "bpgm87.bin", "--label-targets", "--xref"},
         "bpgm87.lst", "bpgm87_targets.lst", "bpgm87_targets.console.txt", "bpgm87_targets.xrf"},
        {"SmallRomSourceLabelTargets", SMALL_ROM_INPUTS, {}, {"small_rom.bin", "-a2", "-s", "--label-targets", "--xref"},
         "small_rom.src", "small_rom_targets.src", "small_rom_targets_src.console.txt",
         "small_rom_targets.xrf"},
        {"DemoExactSourceAfterReadmeEdit", DEMO_INPUTS, README_EDIT, {"demo.rom", "-x"}, "demo.src",
         "demo_edited_exact.src", "demo_edited_exact.console.txt"},
        {"SmallRomExactSource", SMALL_ROM_INPUTS, {}, {"small_rom.bin", "-a2", "-x"}, "small_rom.src",
         "small_rom_exact.src", "small_rom_exact.console.txt"},
    };
}

// The exact sources (-x) of the same images, each assembled: the bytes must be the image's,
// all of it (for a binary program the header too, up to the length its header gives).
struct ExactCase {
    const char* what;
    std::vector<InputFile> inputs;
    Edit edit;
    std::vector<std::string> args;
    std::string source;
    std::string imageFile; // the image's bytes: this input ...
    size_t imageLength;    // ... up to here
};

std::vector<ExactCase> exactCases() {
    constexpr size_t WHOLE = std::string::npos;
    return {
        {"DemoFirstRun", DEMO_INPUTS, {}, {"demo.rom", "-x"}, "demo.src", "demo.rom", WHOLE},
        {"DemoAfterReadmeEdit", DEMO_INPUTS, README_EDIT, {"demo.rom", "-x"}, "demo.src", "demo.rom", WHOLE},
        {"SmallRom", SMALL_ROM_INPUTS, {}, {"small_rom.bin", "-a2", "-x"}, "small_rom.src", "small_rom.bin", WHOLE},
        {"Bpgm85FirstRun", BPGM85_INPUTS, {}, {"-85", "-b", "-x", "bpgm85.bin"}, "bpgm85.src", "bpgm85.bin", WHOLE},
        {"Bpgm85AfterEdit", BPGM85_INPUTS, BPGM85_EDIT, {"-b", "-x", "bpgm85.bin"}, "bpgm85.src", "bpgm85.bin",
         WHOLE},
        {"Bpgm87", BPGM87_INPUTS, {}, {"-87", "-b", "-x", "bpgm87.bin"}, "bpgm87.src", "bpgm87.bin", 0114},
    };
}

// ---------------------------------------------------------------------------------------

void applyEdit(const ScratchDir& dir, const Edit& edit) {
    if (edit.firstRun.empty()) return;
    ToolResult first = runTool(dir, edit.firstRun);
    ASSERT_EQ(first.status, 0) << first.output;
    std::string listing = dir.read(edit.listing);
    for (const auto& [from, to] : edit.replaced) {
        size_t at = listing.find(from);
        ASSERT_NE(at, std::string::npos) << "the edit finds no \"" << from << "\"";
        listing.replace(at, from.size(), to);
    }
    listing += crlfLines(edit.added);
    dir.write(edit.listing, listing);
}

// "" when the texts are equal, else the first line where they part (a CR that only one of
// them has at a line's end shows as <CR>).
std::string firstDifference(const std::string& got, const std::string& want) {
    if (got == want) return "";
    auto lines = [](const std::string& text) {
        std::vector<std::string> all;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = std::min(text.find('\n', start), text.size());
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.replace(line.size() - 1, 1, "<CR>");
            all.push_back(line);
            start = end + 1;
        }
        return all;
    };
    std::vector<std::string> gotLines = lines(got);
    std::vector<std::string> wantLines = lines(want);
    size_t line = 0;
    while (line < gotLines.size() && line < wantLines.size() && gotLines[line] == wantLines[line]) ++line;
    auto lineOf = [line](const std::vector<std::string>& all) {
        return line < all.size() ? "\"" + all[line] + "\"" : std::string("<end>");
    };
    if (lineOf(gotLines) == lineOf(wantLines)) // a line end missing after the last line
        return "the ends differ: " + std::to_string(got.size()) + " bytes, golden " +
               std::to_string(want.size());
    return "line " + std::to_string(line + 1) + ": got " + lineOf(gotLines) + ", golden has " +
           lineOf(wantLines);
}

void expectGolden(const std::string& got, const std::string& goldenName) {
    const fs::path path = GOLDEN / goldenName;
    if (refreshing()) {
        ScratchDir::writeFile(path, got);
        return;
    }
    ASSERT_TRUE(fs::exists(path)) << "no golden file " << path
                                  << "; tests/golden/refresh.sh writes it";
    EXPECT_EQ(firstDifference(got, readFile(path)), "")
        << goldenName << " (after an intended change: tests/golden/refresh.sh, then git diff)";
}

// Failure messages name the case, not its bytes.
void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.what; }

class GoldenListings : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenListings, MatchTheGoldenFiles) {
    const GoldenCase& c = GetParam();
    ScratchDir dir;
    for (const InputFile& input : c.inputs) {
        std::string bytes =
            input.fromSource.empty() ? input.bytes : readFile(SOURCE / input.fromSource);
        ASSERT_FALSE(bytes.empty()) << input.name;
        dir.write(input.name, bytes);
    }
    applyEdit(dir, c.edit);
    if (HasFatalFailure()) return;

    ToolResult result = runTool(dir, c.args);
    ASSERT_EQ(result.status, 0) << result.output;
    ASSERT_TRUE(dir.exists(c.written));
    expectGolden(maskTimestamp(dir.read(c.written)), c.golden);
    expectGolden(result.output, c.console);
    std::string xref = withExtension(c.written, ".xrf");
    if (c.crossReference.empty()) {
        EXPECT_FALSE(dir.exists(xref)) << "a cross-reference without --xref";
    } else {
        ASSERT_TRUE(dir.exists(xref));
        expectGolden(dir.read(xref), c.crossReference);
    }
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenListings, testing::ValuesIn(goldenCases()),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             return std::string(info.param.what);
                         });

bool labelsTargets(const GoldenCase& c) {
    return std::find(c.args.begin(), c.args.end(), "--label-targets") != c.args.end();
}

// The runs with --label-targets: checked against their own written lines (no line start
// left as a number, the cross-reference lists every line that names a label, and no line
// that does not), and a second run with the same options writes the same files.
TEST(GoldenLabelTargets, LabelEveryLineStartAndHoldOnTheNextRun) {
    for (const GoldenCase& c : goldenCases()) {
        if (!labelsTargets(c)) continue;
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        for (const InputFile& input : c.inputs)
            dir.write(input.name, input.fromSource.empty() ? input.bytes : readFile(SOURCE / input.fromSource));
        ToolResult first = runTool(dir, c.args);
        ASSERT_EQ(first.status, 0) << first.output;
        const std::string xrefName = withExtension(c.written, ".xrf");
        std::string written = maskTimestamp(dir.read(c.written));
        std::string xref = dir.read(xrefName);
        // A source file shows the body as the listing does, behind its line numbers.
        std::string listing = written;
        if (c.written.size() > 4 && c.written.substr(c.written.size() - 4) == ".src") {
            ToolResult listed = runTool(dir, {c.args[0], c.args[1], "--label-targets"});
            ASSERT_EQ(listed.status, 0) << listed.output;
            listing = dir.read(withExtension(c.written, ".lst"));
        }
        std::set<unsigned> forced;
        for (const InputFile& input : c.inputs) {
            if (input.name.find(".lst") != std::string::npos) addForcedAddresses(input.bytes, forced);
        }
        for (const std::string& problem : labelledListingProblems(listing, first.output, xref, forced, {})) {
            ADD_FAILURE() << problem;
        }

        ToolResult second = runTool(dir, c.args);
        ASSERT_EQ(second.status, 0) << second.output;
        EXPECT_EQ(firstDifference(maskTimestamp(dir.read(c.written)), written), "");
        EXPECT_EQ(firstDifference(dir.read(xrefName), xref), "");
    }
}

void PrintTo(const ExactCase& c, std::ostream* out) { *out << c.what; }

class ExactSources : public testing::TestWithParam<ExactCase> {};

TEST_P(ExactSources, AssembleBackIntoTheImage) {
    if (!assemblerMissing().empty()) GTEST_SKIP() << assemblerMissing();
    const ExactCase& c = GetParam();
    ScratchDir dir;
    std::string image;
    for (const InputFile& input : c.inputs) {
        std::string bytes = input.fromSource.empty() ? input.bytes : readFile(SOURCE / input.fromSource);
        dir.write(input.name, bytes);
        if (input.name == c.imageFile) image = bytes.substr(0, c.imageLength);
    }
    applyEdit(dir, c.edit);
    if (HasFatalFailure()) return;

    ToolResult result = runTool(dir, c.args);
    ASSERT_EQ(result.status, 0) << result.output;
    ToolResult assembled = assemble(dir, c.source);
    ASSERT_TRUE(dir.exists(ASSEMBLED_NAME)) << assembled.output;
    EXPECT_TRUE(dir.read(ASSEMBLED_NAME) == image) << assembled.output;
}

INSTANTIATE_TEST_SUITE_P(Golden, ExactSources, testing::ValuesIn(exactCases()),
                         [](const testing::TestParamInfo<ExactCase>& info) {
                             return std::string(info.param.what);
                         });

// A golden file that no case compares any more would only look like a check.
TEST(GoldenFiles, EachIsComparedByACase) {
    std::set<std::string> compared;
    for (const GoldenCase& c : goldenCases()) {
        EXPECT_TRUE(compared.insert(c.golden).second) << c.golden << " compared twice";
        EXPECT_TRUE(compared.insert(c.console).second) << c.console << " compared twice";
        if (!c.crossReference.empty()) {
            EXPECT_TRUE(compared.insert(c.crossReference).second) << c.crossReference << " compared twice";
        }
    }
    for (const auto& entry : fs::directory_iterator(GOLDEN)) {
        std::string name = entry.path().filename().string();
        if (GOLDEN_TOOLS.count(name)) continue;
        EXPECT_TRUE(compared.count(name)) << name << " in tests/golden is compared by no case";
    }
}

} // namespace
