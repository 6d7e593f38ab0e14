// The run as a user sees it: command-line errors, load errors, and how the new file
// replaces the old one (or, when it cannot, leaves everything as it was).
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run/command_line.h"
#include "support/tool_runner.h"

namespace {

// The usage text, written out independently of the code that prints it.
const std::string USAGE =
    "\r\n"
    "KORVAND 2.2 (7 July 2016) - HP Series 80 - Disassemble, comment, label, repeat\r\n"
    "  KORVAND <Series_80_machine_code_file> [options]\r\n"
    "    options =\r\n"
    "       -85 | -87               select appropriate GLOBALS file\r\n"
    "       -a1 | -a2 | -a3 | -a4   for ROMs, select the address base\r\n"
    "       -r  | -b                force ROM or BPGM disassembly\r\n"
    "       -s                      output ONLY source code to .SRC\r\n"
    "       -c                      add '!' to end of uncommented lines\r\n"
    "       -d                      delete ALL comments from -s source\r\n"
    "          NOTE: -d will still add a '!' to the end of lines that are\r\n"
    "          exactly 32, 64, or 80 chars long unless -q is also specified.\r\n"
    "       -q                      quiet - don't show WARNINGS (except -l)\r\n"
    "       -l                      during -s warn about line lengths > 79\r\n";

// The line after the usage text that points at the full help: the usage text names no
// long option.
const std::string HELP_POINTER = "Run korvand --help for the long options.\r\n";

std::string invalid(const std::string& option) {
    return "ERROR: unknown or invalid option: " + option + "\r\n" + USAGE + HELP_POINTER;
}

// A long option written with one '-' (or '/'): refused, with the right spelling.
std::string misspelt(const std::string& option, const std::string& spelling) {
    return "ERROR: unknown or invalid option: " + option + "\r\nDid you mean " + spelling + "?\r\n" + USAGE +
           HELP_POINTER;
}

// A minimal HP-85 binary program: name, type 2, zero check bytes, base 110000 octal.
std::vector<uint8_t> bpgm85() {
    // The zeros matter as much as the bytes set below: byte 23 has to be 0 for the HP-85 check,
    // and the Hp85Check row sets it to 1 to make that check fail. The length of 40 keeps the
    // program clear of the 25 bytes that the ShortProgram row has refused.
    std::vector<uint8_t> bytes(40, 0);
    // Copies bytes 0 to 5 without the literal's closing zero; byte 6 is the type.
    for (int i = 0; i < 6; ++i) bytes[i] = static_cast<uint8_t>("DEMO85"[i]);
    bytes[6] = 2;
    // The base stands low byte first: 0x00 then 0x90 make 0x9000, which is 110000 octal.
    bytes[24] = 0x00;
    bytes[25] = 0x90;
    return bytes;
}

// A table row's name in test names: its `what`.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info) {
    // GoogleTest accepts letters, digits and underscores in such a name and wants it unique within
    // its suite, so a new row needs a `what` without blanks or dashes that no other row of its
    // table has.
    return info.param.what;
}

// One row for two suites: CommandLineErrors expects the run to end without a listing,
// RepeatedOptions expects it to go on and write one. `output` is compared whole, so a row has to
// spell out each CR LF, and leave it out where the tool prints none.
struct CommandCase {
    const char* what;
    std::vector<std::string> args;
    std::string output;
    int status;
};

class CommandLineErrors : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineErrors, PrintTheirMessageAndEndTheRun) {
    ScratchDir dir;
    // The image exists and is not empty, so a row that names rom1 and fails does so because of its
    // arguments and not because of the file.
    dir.write("rom1", std::vector<uint8_t>(16, 1));
    const CommandCase& c = GetParam();
    ToolResult result = runTool(dir, c.args);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.status, c.status);
    EXPECT_FALSE(dir.exists("rom1.lst"));
    EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
}

// 508 + 4 = 512 characters are refused by the tool itself with status 1. The row
// LongestAcceptedName uses 507, 511 with the extension: that passes the tool's length check, and
// the run ends with status 5 when the file is read.
const std::string LONG_NAME(508, 'n'); // with ".lst" one character too long

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineErrors,
    testing::Values(
        CommandCase{"NoFileName", {"-s"}, USAGE + HELP_POINTER, 1},
        CommandCase{"UpperCaseOption", {"rom1", "-S"}, invalid("-S"), 1},
        CommandCase{"UpperCaseWindow", {"-A1", "rom1"}, invalid("-A1"), 1},
        CommandCase{"WindowFive", {"rom1", "-a5"}, invalid("-a5"), 1},
        CommandCase{"WindowZero", {"rom1", "-a0"}, invalid("-a0"), 1},
        CommandCase{"WindowWithoutDigit", {"rom1", "-a"}, invalid("-a"), 1},
        CommandCase{"WindowNegative", {"rom1", "-a-1"}, invalid("-a-1"), 1},
        CommandCase{"ModelOneDigit", {"rom1", "-8"}, invalid("-8"), 1},
        CommandCase{"Model86", {"rom1", "-86"}, invalid("-86"), 1},
        CommandCase{"DashAlone", {"rom1", "-"}, invalid("-"), 1},
        CommandCase{"SlashAlone", {"rom1", "/"}, invalid("/"), 1},
        CommandCase{"UnknownOption", {"rom1", "-y"}, invalid("-y"), 1},
        // Long options: the name whole and in its case, a value where one is taken, and
        // none where none is.
        CommandCase{"UnknownLongOption", {"rom1", "--bogus"}, invalid("--bogus"), 1},
        CommandCase{"LongOptionInCapitals", {"rom1", "--HELP"}, invalid("--HELP"), 1},
        CommandCase{"LongOptionAbbreviated", {"rom1", "--label"}, invalid("--label"), 1},
        CommandCase{"GlobalsWithoutValue", {"rom1", "--globals"}, invalid("--globals"), 1},
        CommandCase{"GlobalsWithEmptyValue", {"rom1", "--globals="}, invalid("--globals="), 1},
        CommandCase{"ValueGivenToFlag", {"rom1", "--xref=yes"}, invalid("--xref=yes"), 1},
        // A long option with one dash would otherwise be taken by its second character
        // (-xref as -x); the letter rules still take any other argument (-xr is -x).
        CommandCase{"XrefWithOneDash", {"rom1", "-xref"}, misspelt("-xref", "--xref"), 1},
        CommandCase{"SystemGlobalsWithOneDash", {"-system-globals", "rom1"},
                    misspelt("-system-globals", "--system-globals"), 1},
        CommandCase{"GlobalsWithOneDashAndValue", {"rom1", "-globals=g.txt"},
                    misspelt("-globals=g.txt", "--globals=g.txt"), 1},
        CommandCase{"GlobalsWithOneDashBeforeValue", {"rom1", "-globals", "g.txt"},
                    misspelt("-globals", "--globals"), 1},
        CommandCase{"FlagWithOneDashAndValue", {"rom1", "-xref=yes"}, misspelt("-xref=yes", "--xref"), 1},
        CommandCase{"XrefWithSlash", {"rom1", "/xref"}, misspelt("/xref", "--xref"), 1},
        CommandCase{"HelpWithOneDashAfterAnotherError", {"-85", "-87", "-help", "rom1"},
                    "ERROR: multiple MODEL options -87" + misspelt("-help", "--help"), 1},
        // The second model option is ignored, not validated.
        CommandCase{"SecondModelNotValidated", {"-85", "-8x", "rom1", "-S"},
                    "ERROR: multiple MODEL options -8x" + invalid("-S"), 1},
        CommandCase{"TwoFileNames", {"rom1", "rom2", "-S"}, "ERROR: too many filenames: rom2", 1},
        CommandCase{"SameFileTwice", {"-q", "rom1", "rom1"}, "ERROR: too many filenames: rom1", 1},
        CommandCase{"NameTooLong", {LONG_NAME, "-S"}, "ERROR: filename too long: " + LONG_NAME + "\r\n",
                    1},
        CommandCase{"MissingFile", {"missing.bin"},
                    "Error: no such file or directory\r\nError reading missing.bin\r\n", 5},
        CommandCase{"LongestAcceptedName", {std::string(507, 'm')},
                    "Error: the name is too long\r\nError reading " + std::string(507, 'm') + "\r\n", 5}),
    caseName<CommandCase>);

// Every long option of the command line's table, with one '-' or with '/': a long option
// added later is covered too.
TEST(CommandLine, EveryLongOptionWithOneDashIsRefusedWithItsSpelling) {
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>(16, 1));
    const std::vector<std::string> names = longOptionNames();
    ASSERT_GE(names.size(), 7u);
    for (const std::string& name : names) {
        for (const char* prefix : {"-", "/"}) {
            const std::string argument = prefix + name;
            SCOPED_TRACE(argument);
            ToolResult result = runTool(dir, {"rom1", argument});
            EXPECT_EQ(result.output, misspelt(argument, "--" + name));
            EXPECT_EQ(result.status, 1);
        }
    }
    EXPECT_FALSE(dir.exists("rom1.lst"));
}

class RepeatedOptions : public testing::TestWithParam<CommandCase> {};

// A repeated option is no reason to stop: the message is printed, the status stays 0 and the
// listing is written. The search for the header below relies on -a2 being the first window option
// in each row, so a new row has to keep to that.
TEST_P(RepeatedOptions, AreReportedAndTheFirstStaysInForce) {
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>(16, 1));
    const CommandCase& c = GetParam();
    ToolResult result = runTool(dir, c.args);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.status, c.status);
    // The first window option decides the listing's header.
    EXPECT_NE(dir.read("rom1.lst").find("ABS 20000\r\n"), std::string::npos);
}

// The messages have no line end, so the last row's two run together, in the order of the
// arguments. The later option is not checked either: -a9 is merely reported as a repeat here,
// while -a5 as the first window option ends the run in the table above.
INSTANTIATE_TEST_SUITE_P(
    Table, RepeatedOptions,
    testing::Values(
        CommandCase{"ModelTwice", {"-a2", "-85", "-87", "rom1"}, "ERROR: multiple MODEL options -87", 0},
        CommandCase{"WindowTwice", {"-a2", "rom1", "-a9"}, "ERROR: multiple BASE ADDRESS options -a9", 0},
        CommandCase{"RomAndBinary", {"-r", "-a2", "-b", "rom1"}, "ERROR: multiple R/B options -b", 0},
        CommandCase{"KindTwiceAndWindowTwice", {"-a2", "-r", "-r", "-a3", "rom1"},
                    "ERROR: multiple R/B options -rERROR: multiple BASE ADDRESS options -a3", 0}),
    caseName<CommandCase>);

// `file` becomes prog.bin byte for byte, and `options` go before its name on the command line.
struct LoadCase {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<std::string> options;
    std::string output;
    int status;
};

class LoadErrors : public testing::TestWithParam<LoadCase> {};

// The listing's name replaces the extension .bin, so prog.lst is the file that must not appear.
// The search for "_tmp" shows that the run did not get as far as a temporary file.
TEST_P(LoadErrors, EndTheRunBeforeAnythingIsWritten) {
    ScratchDir dir;
    const LoadCase& c = GetParam();
    dir.write("prog.bin", c.file);
    std::vector<std::string> args = c.options;
    args.push_back("prog.bin");
    ToolResult result = runTool(dir, args);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.status, c.status);
    EXPECT_FALSE(dir.exists("prog.lst"));
    EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
}

// Takes the bytes by value, so the caller's program stays as it was and a row differs from it in
// one byte. `at` has to be below the size: the index is not checked.
std::vector<uint8_t> withByte(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

// The rows follow the checks from general to special: a length, then the type at byte 6, then the
// check of one model. Hp85Check keeps type 2 and so gets past the general message. Hp87Check
// changes no byte: the program that suits the HP-85 is refused because -87 asks for the other
// check.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadErrors,
    testing::Values(
        LoadCase{"EmptyRom", {}, {}, "Error: prog.bin is empty\r\n", 6},
        LoadCase{"ShortProgram", std::vector<uint8_t>(25, 0), {"-b"},
                 "Error: doesn't look like a binary program!\r\n", 6},
        LoadCase{"WrongType", withByte(bpgm85(), 6, 3), {"-b"},
                 "Error: doesn't look like a binary program!\r\n", 6},
        LoadCase{"Hp85Check", withByte(bpgm85(), 23, 1), {"-b"},
                 "Error: doesn't look like an HP-85 binary program!\r\n", 6},
        LoadCase{"Hp87Check", bpgm85(), {"-b", "-87"},
                 "Error: doesn't look like an HP-87 binary program!\r\n", 6}),
    caseName<LoadCase>);

TEST(Run, WithoutArgumentsDisassemblesRomsys1) {
    ScratchDir dir;
    dir.write("romsys1", std::vector<uint8_t>(8, 0));
    ToolResult result = runTool(dir, {});
    EXPECT_EQ(result.status, 0);
    // 27 is the length of the expected line with its CR LF. What follows it is left open, so
    // warnings about the image do not matter here.
    EXPECT_EQ(result.output.substr(0, 27), "KORVAND 2.2 (7 July 2016)\r\n");
    EXPECT_TRUE(dir.exists("romsys1.lst"));
    EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
}

// --help and --version print their text to standard output wherever they stand, end the
// run with status 0, and read or write no file.
TEST(Run, HelpAndVersionPrintAndEnd) {
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>(16, 1));
    // The second row would write a source file and the third would end with status 1 if --help did
    // not come first, in whichever place it stands.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"rom1", "-s", "--help"}, {"--help", "--bogus"}}) {
        ToolResult result = runTool(dir, args);
        EXPECT_EQ(result.status, 0);
        // `rfind` with position 0 can match at the very start and nowhere else, so this asks
        // whether the output begins with the text.
        EXPECT_EQ(result.output.rfind(
                      "KORVAND 2.2 (7 July 2016) - HP Series 80 - Disassemble, comment, label, "
                      "repeat\r\n\r\nUsage: korvand FILE [options]\r\n",
                      0),
                  0u);
        // Every option the tool takes is there, each at the start of a line.
        for (const char* option :
             {"-85, -87", "-a1, -a2, -a3, -a4", "-r, -b", "-s ", "-x ", "-c ", "-d ", "-q ", "-l ",
              "--label-targets", "--xref", "--analyze", "--globals FILE", "--system-globals", "--help",
              "--version", "-- "})
            EXPECT_NE(result.output.find(std::string("\r\n  ") + option), std::string::npos)
                << option;
        EXPECT_NE(result.output.find("\r\n  9   "), std::string::npos);
        // Every line ends in CR LF.
        EXPECT_EQ(result.output.find('\n'), result.output.find("\r\n") + 1);
        // Counts line feeds without a carriage return before them. The comparison above looks at
        // the first line end alone; this loop covers the rest, and `i == 0` keeps it from reading
        // before the start.
        size_t bare = 0;
        for (size_t i = 0; i < result.output.size(); ++i)
            if (result.output[i] == '\n' && (i == 0 || result.output[i - 1] != '\r')) ++bare;
        EXPECT_EQ(bare, 0u);
    }
    ToolResult version = runTool(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "KORVAND 2.2\r\n");
    // All four runs shared this folder, and one of them named rom1 with -s, so these two checks
    // cover the help runs as well as --version.
    EXPECT_FALSE(dir.exists("rom1.lst"));
    EXPECT_FALSE(dir.exists("rom1.src"));
}

// A file named by its full path is a file even where paths start with '/', and the
// options that start with '/' keep their meaning beside it. After "--" every argument is
// a file name.
TEST(Run, AbsoluteNamesAndOptionsWithASlash) {
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>(16, 1));
    std::string absolute = (dir.path() / "rom1").string();
    // The option stands after the name here and before it in the source run below, so both orders
    // are tried with a path that itself starts with '/' on POSIX systems.
    ToolResult listing = runTool(dir, {absolute, "/q"});
    EXPECT_EQ(listing.status, 0) << listing.output;
    EXPECT_EQ(listing.output, "");
    EXPECT_TRUE(dir.exists("rom1.lst"));
    ToolResult source = runTool(dir, {"/s", absolute});
    EXPECT_EQ(source.status, 0) << source.output;
    EXPECT_TRUE(dir.exists("rom1.src"));

    // Without the "--" this name would be taken for an option. The -q before it still counts as
    // one.
    dir.write("-rom", std::vector<uint8_t>(16, 1));
    ToolResult dashed = runTool(dir, {"-q", "--", "-rom"});
    EXPECT_EQ(dashed.status, 0) << dashed.output;
    EXPECT_TRUE(dir.exists("-rom.lst"));
}

TEST(Run, SourceRunWritesTheSourceAndLeavesTheListing) {
    ScratchDir dir;
    dir.write("rom1.bin", std::vector<uint8_t>(8, 0));
    // A run that rewrote the listing would turn this line into a .com line below a header, so the
    // exact comparison further down notices any rewriting.
    dir.write("rom1.lst", std::string("! kept\r\n"));
    ToolResult result = runTool(dir, {"rom1.bin", "-s", "-a1"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir.read("rom1.lst"), "! kept\r\n");
    EXPECT_TRUE(dir.exists("rom1.src"));
    EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
}

TEST(Run, ReadsTheGlobalsFileOfItsModel) {
    ScratchDir dir;
    // JSB =177400 at 20000: named from the chosen model's globals file, or octal.
    dir.write("rom1", std::vector<uint8_t>{0316, 0000, 0377, 0236});
    // Both files name the same address, and the image's operand bytes 000 377, low byte first, are
    // that address: 177400 octal. The name in the listing therefore tells which file was read. The
    // two lines also differ in blanks and line ends, and both forms have to be understood.
    dir.write("globals85.txt", std::string("CRT85 DAD 177400\r\n"));
    dir.write("globals87.txt", std::string("CRT87    DAD 177400\n"));
    struct Case {
        std::vector<std::string> args;
        std::string operand;
        std::string output;
    };
    // The first row gives no model and expects the HP-85 name, so it also holds the default.
    const Case cases[] = {
        {{"rom1", "-a2"}, "JSB  =CRT85", ""},
        {{"rom1", "-a2", "-87"}, "JSB  =CRT87", ""},
    };
    for (const Case& c : cases) {
        ToolResult result = runTool(dir, c.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, c.output);
        EXPECT_NE(dir.read("rom1.lst").find("020000  316 000 377    :         " + c.operand + "\r\n"),
                  std::string::npos)
            << c.operand;
        // A listing left here would be read by the next run as the user's edited one; each run is
        // to start from the image alone.
        std::filesystem::remove(dir.path() / "rom1.lst");
    }

    // Without a readable globals file the operand is octal, with its warning.
    std::filesystem::remove(dir.path() / "globals85.txt");
    // A folder under the file's name cannot be read as a file, whatever the user's rights are.
    // globals87.txt is still there, so the octal operand also shows that the other model's file
    // does not stand in for the missing one.
    std::filesystem::create_directory(dir.path() / "globals85.txt");
    ToolResult result = runTool(dir, {"rom1", "-a2"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "WARNING at 20000: multi-byte literal number 177400\r\n");
}

TEST(Run, UnreadableListingIsNotReplaced) {
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>(8, 0));
    // The folder is given a file of its own, so that both a removal and a replacement would show.
    // The run fails while reading the old listing, hence status 5 and not the 9 of a failed
    // replacement.
    std::filesystem::create_directory(dir.path() / "rom1.lst");
    dir.write("rom1.lst/notes", std::string("mine"));
    ToolResult result = runTool(dir, {"rom1"});
    EXPECT_EQ(result.output, "Error: rom1.lst is a folder\r\nError reading rom1.lst\r\n");
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(dir.read("rom1.lst/notes"), "mine");
    EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
}

TEST(Run, TemporaryFileThatCannotBeCreated) {
    // The listing is a link into a folder that is gone: the new listing would go there.
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>(8, 0));
    if (!makeSymlink("gone/rom1.lst", dir.path() / "rom1.lst")) GTEST_SKIP() << NO_SYMLINKS;
    ToolResult result = runTool(dir, {"rom1", "-a1"});
    // The temporary file goes to the folder where the link ends, not beside the link. Its name
    // holds the process id of the run, which is known only afterwards, so the expected text is
    // built from the result. The message has no line end.
    EXPECT_EQ(result.output, "Error: the folder does not exist\r\n"
                             "Error creating temp .LST file gone/_tmp." +
                                 std::to_string(result.processId) + ".LST");
    EXPECT_EQ(result.status, 9);
    // `is_symlink` looks at the link itself. A test for existence would follow it and find
    // nothing, whether or not the link had been kept.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "rom1.lst"));
    EXPECT_FALSE(dir.exists("gone"));
}

TEST(Run, FailedWriteLeavesTheOldListing) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit to make a write fail; "
                    "Run.ListingHeldOpenIsNotReplaced shows a failed swap there";
#else
    // A file size limit far below the listing's size: the write fails half-way. A small
    // listing fails in its one write at the end; a large one (some 340 KB) fails in a piece
    // written while the text is still being made, after two pieces went out well.
    struct Case {
        size_t imageSize;
        rlim_t sizeLimit;
    };
    // For the large image to fail in its third piece, pieces of equal size must be over 50000 and
    // at most 75000 bytes: two fit into 150000, three do not. A change to the size of the pieces
    // calls for a new limit here.
    const Case cases[] = {{8, 1000}, {8192, 150000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imageSize);
        ScratchDir dir;
        dir.write("rom1", std::vector<uint8_t>(c.imageSize, 0));
        dir.write("rom1.lst", std::string("! old\r\n"));
        // The limit is passed as a function instead of being set here, because `setrlimit` acts on
        // the process that calls it. Both the soft and the hard value are set, and an ordinary
        // process cannot raise the hard one again, so the test program must not take it on.
        ToolResult result = runTool(dir, {"rom1", "-a1"}, [limit = c.sizeLimit] {
            struct rlimit size = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &size);
        });
        // On POSIX a write beyond the limit also raises SIGXFSZ, which by default ends the
        // process. The message and status 9 can appear only if the tool outlives that signal and
        // handles the failed write.
        EXPECT_EQ(result.output, "Error: the file would be larger than the system allows\r\n"
                                 "Error writing temp .LST file _tmp." +
                                     std::to_string(result.processId) + ".LST\r\n");
        EXPECT_EQ(result.status, 9);
        EXPECT_EQ(dir.read("rom1.lst"), "! old\r\n");
        EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
    }
#endif
}

TEST(Run, ListingHeldOpenIsNotReplaced) {
#ifndef _WIN32
    GTEST_SKIP() << "POSIX replaces a file that another program holds open: nothing to refuse";
#else
    // An editor that keeps the listing open without letting it be deleted or replaced:
    // the run reads it, tries the swap a few times, then gives up and says why.
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>(8, 0));
    dir.write("rom1.lst", std::string("! old\r\n"));
    // Sharing is granted for reading and writing but not for deleting. The tool can therefore read
    // the old listing, while Windows refuses to delete or rename over it as long as this handle is
    // open.
    HANDLE held = CreateFileA((dir.path() / "rom1.lst").string().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ToolResult result = runTool(dir, {"rom1", "-a1"});
    // Closed before the checks, so the file is free again even if one of them fails.
    CloseHandle(held);
    EXPECT_EQ(result.output, "Error: rom1.lst is held open by another program\r\n"
                             "Error replacing rom1.lst\r\n");
    EXPECT_EQ(result.status, 9);
    EXPECT_EQ(dir.read("rom1.lst"), "! old\r\n");
    EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
#endif
}

TEST(Run, ListingOnAnotherFileSystemIsReplacedThere) {
#ifdef _WIN32
    GTEST_SKIP() << "no second file system to reach with a relative name here";
#endif
    // With an error code the query does not throw, and a system without the folder skips the test.
    std::error_code error;
    if (!std::filesystem::is_directory("/dev/shm", error)) GTEST_SKIP() << "no /dev/shm";
    ScratchDir work;
    // The process id keeps test programs that run at the same time out of each other's folder.
    std::filesystem::path other =
        std::filesystem::path("/dev/shm") / ("korvand-" + std::to_string(testProcessId()));
    std::filesystem::create_directories(other);
    // The length is given because a plain literal would end at its first zero byte. The stream is
    // a temporary object, closed at the end of the statement, so the file is complete before the
    // tool starts.
    std::ofstream(other / "rom1", std::ios::binary) << std::string(8, '\0');
    std::ofstream(other / "rom1.lst", std::ios::binary) << "! old comment\r\n";

    // A relative name: an argument that starts with '/' is an option.
    std::string input = std::filesystem::relative(other / "rom1", work.path()).string();
    ToolResult result = runTool(work, {input, "-a1"});
    std::ifstream file(other / "rom1.lst", std::ios::binary);
    std::string listing((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Looked up before the folder is removed, as the listing is read before it too. This folder is
    // no ScratchDir, so the test removes it itself, and the checks come after that.
    bool leftThere = !filesStartingWith(other, "_tmp").empty();
    file.close();
    std::filesystem::remove_all(other);

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(listing.substr(0, 12), ".dis KORVAND");
    // The old comment comes back as a .com line, which shows that the listing on the other file
    // system was read and not merely overwritten.
    EXPECT_NE(listing.find("\r\n.com 0 0 old comment\r\n"), std::string::npos);
    EXPECT_FALSE(leftThere);
    // A rename cannot cross file systems, so the temporary file has to be made beside the listing.
    // Both folders are searched for one left behind.
    EXPECT_TRUE(filesStartingWith(work.path(), "_tmp").empty());
}

TEST(Run, OutputThatCannotBePutInPlaceKeepsTheOldFile) {
    ScratchDir dir;
    dir.write("rom1", std::vector<uint8_t>(8, 0));
    // A source file is written without being read first, so the folder in its place is met at the
    // replacement: status 9, where a folder in place of the listing gives 5. The file inside makes
    // a lost folder show.
    std::filesystem::create_directory(dir.path() / "rom1.src");
    dir.write("rom1.src/old", std::string("source"));
    ToolResult result = runTool(dir, {"rom1", "-s", "-a1"});
    EXPECT_EQ(result.output, "Error replacing rom1.src\r\n");
    EXPECT_EQ(result.status, 9);
    EXPECT_EQ(dir.read("rom1.src/old"), "source");
    EXPECT_TRUE(filesStartingWith(dir.path(), "_tmp").empty());
}

} // namespace
