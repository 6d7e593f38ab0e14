/*
 * Feeds argument lists to readCommandLine and checks the options, the image window, the input name
 * and the printed text that result. Each list goes through parse, which builds an argument vector,
 * runs the reader on a fresh Run with standard output captured, and hands back copies of the
 * results, so no case depends on another. A parameterized table covers the model, window and R/B
 * options and their order; single tests cover the flags, the long options and the run without
 * arguments. The last test checks withExtension on its own, without a command line.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

struct Parsed {
    Options options;
    ProgramImage image;
    std::string inputName;
    std::string printed;
};

// Takes the arguments by value because it puts a program name in front and needs writable strings
// for argv.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "korvand");
    // The pointers lead into the strings of args, so args must not grow or shrink from here on;
    // the program name is therefore inserted first.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    Run run;
    // The capture has to start before the call and is ended by GetCapturedStdout below, which also
    // returns the text. One capture must end before the next begins.
    testing::internal::CaptureStdout();
    readCommandLine(static_cast<int>(argv.size()), argv.data(), run);
    Parsed parsed{run.options, run.image, run.inputName, testing::internal::GetCapturedStdout()};
    return parsed;
}

// One row of the table. The window follows from baseIndex: base is baseIndex times 020000 and end
// lies 020000 higher, so index 1 gives 020000 to 040000. In the rows globalsInside is true for the
// windows below 060000.
struct OptionCase {
    std::vector<std::string> args;
    bool isRom, model85;
    int baseIndex;
    uint32_t base, end;
    bool globalsInside;
    std::string printed;
};

class CommandLineOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(CommandLineOptions, SetTheRunAndTheWindow) {
    const OptionCase& c = GetParam();
    Parsed p = parse(c.args);
    // The rows all name rom1, before or behind the options, so an option taken for the file name
    // shows up here.
    EXPECT_EQ(p.inputName, "rom1");
    EXPECT_EQ(p.options.isRom, c.isRom);
    EXPECT_EQ(p.options.model85, c.model85);
    EXPECT_EQ(p.options.baseIndex, c.baseIndex);
    EXPECT_EQ(p.image.base, c.base);
    EXPECT_EQ(p.image.end, c.end);
    EXPECT_EQ(p.image.globalsInside, c.globalsInside);
    // The whole output is compared. Messages carry no line end, so several of them run together,
    // as in the last row.
    EXPECT_EQ(p.printed, c.printed);
}

// Of two options of one kind the first wins and the second is only reported: "-a2 -a9" stays at
// index 1. In the last row -b is set and -r refused, yet -a1 turns ROM mode on; the second -a1 is
// refused, and -85 comes too late after -87, so model85 is false.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineOptions,
    testing::Values(
        OptionCase{{"rom1"}, true, true, 3, 060000, 0100000, false, ""},
        OptionCase{{"-a1", "rom1"}, true, true, 0, 0, 020000, true, ""},
        OptionCase{{"rom1", "-a2"}, true, true, 1, 020000, 040000, true, ""},
        OptionCase{{"-a3x", "rom1"}, true, true, 2, 040000, 060000, true, ""},
        OptionCase{{"-a4", "rom1"}, true, true, 3, 060000, 0100000, false, ""},
        OptionCase{{"/a+2", "rom1"}, true, true, 1, 020000, 040000, true, ""},
        OptionCase{{"-87", "rom1"}, true, false, 3, 060000, 0100000, false, ""},
        OptionCase{{"-850", "rom1"}, true, true, 3, 060000, 0100000, false, ""},
        OptionCase{{"-85", "-87", "rom1"}, true, true, 3, 060000, 0100000, false,
                   "ERROR: multiple MODEL options -87"},
        OptionCase{{"-a2", "-a9", "rom1"}, true, true, 1, 020000, 040000, true,
                   "ERROR: multiple BASE ADDRESS options -a9"},
        OptionCase{{"-r", "-b", "rom1"}, true, true, 3, 060000, 0100000, false,
                   "ERROR: multiple R/B options -b"},
        // A window selects ROM mode without counting as -r or -b: the order matters.
        OptionCase{{"-a4", "-b", "rom1"}, false, true, 3, 060000, 0100000, false, ""},
        OptionCase{{"-b", "-a2", "rom1"}, true, true, 1, 020000, 040000, true, ""},
        OptionCase{{"-a2", "-b", "rom1"}, false, true, 1, 020000, 040000, true, ""},
        OptionCase{{"-b", "-r", "-a1", "-a1", "-87", "-85", "rom1"}, true, false, 0, 0, 020000, true,
                   "ERROR: multiple R/B options -rERROR: multiple BASE ADDRESS options -a1"
                   "ERROR: multiple MODEL options -85"}),
    // Named by the arguments: "-a2 -b rom1" is a2_b_rom1, "/a+2" is Slash_aPlus2.
    [](const testing::TestParamInfo<OptionCase>& info) {
        // GoogleTest wants names that are unique and made of letters, digits and underscores, so a
        // dash is dropped and the other signs are spelled out. Two rows that differ only in dashes
        // would collide.
        std::string name;
        for (const std::string& arg : info.param.args) {
            if (!name.empty()) name += '_';
            for (char c : arg) {
                // isalnum is undefined for negative values, which a plain char can hold, hence the
                // cast.
                if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                else if (c == '/') name += "Slash_";
                else if (c == '+') name += "Plus";
            }
        }
        return name;
    });

TEST(CommandLine, FlagOptionsMayRepeatAndIgnoreTrailingCharacters) {
    // "-sx" counts as -s, "/c" shows the slash form, and the second -d brings no message, unlike a
    // repeated model or window option.
    Parsed p = parse({"-sx", "/c", "-d", "-d", "rom1", "-l", "-q"});
    EXPECT_TRUE(p.options.sourceOnly);
    EXPECT_TRUE(p.options.markUncommented);
    EXPECT_TRUE(p.options.deleteComments);
    EXPECT_TRUE(p.options.warnLineLength);
    EXPECT_FALSE(p.options.warnings);
    EXPECT_EQ(p.printed, "");

    // The defaults, so that the checks above prove a change. Warnings are the one flag here that
    // starts on, and -q turns it off.
    Parsed plain = parse({"rom1"});
    EXPECT_FALSE(plain.options.sourceOnly);
    EXPECT_FALSE(plain.options.markUncommented);
    EXPECT_FALSE(plain.options.deleteComments);
    EXPECT_FALSE(plain.options.warnLineLength);
    EXPECT_TRUE(plain.options.warnings);
}

// The tool's own options: each sets its field and nothing else, in either form of a value.
TEST(CommandLine, LongOptionsAndX) {
    struct Case {
        std::vector<std::string> args;
        bool exactSource, sourceOnly, labelTargets, crossReference, systemGlobals;
        std::string globalsFile, inputName;
    };
    // Three rows to note: -x switches on sourceOnly along with exactSource, --globals takes the
    // next argument or the text behind '=', and after "--" even "-s" is the input name and leaves
    // sourceOnly off.
    const Case cases[] = {
        {{"rom1"}, false, false, false, false, false, "", "rom1"},
        {{"-x", "rom1"}, true, true, false, false, false, "", "rom1"},
        {{"rom1", "/x"}, true, true, false, false, false, "", "rom1"},
        // Only a long option's whole name is refused with one dash: the rest keep the
        // letter rules.
        {{"-xre", "rom1"}, true, true, false, false, false, "", "rom1"},
        {{"-xref-", "rom1"}, true, true, false, false, false, "", "rom1"},
        {{"--label-targets", "rom1"}, false, false, true, false, false, "", "rom1"},
        {{"rom1", "--xref", "-s"}, false, true, false, true, false, "", "rom1"},
        {{"--system-globals", "rom1", "-87"}, false, false, false, false, true, "", "rom1"},
        {{"--globals", "g.txt", "rom1"}, false, false, false, false, false, "g.txt", "rom1"},
        {{"rom1", "--globals=../g 85.txt"}, false, false, false, false, false, "../g 85.txt", "rom1"},
        // The value of --globals is taken whole, even when it looks like an option.
        {{"--globals", "-s", "rom1"}, false, false, false, false, false, "-s", "rom1"},
        {{"-q", "--", "-s"}, false, false, false, false, false, "", "-s"},
        // --analyze labels the targets too.
        {{"rom1", "--analyze"}, false, false, true, false, false, "", "rom1"},
#ifndef _WIN32
        // Where paths start with '/', a second '/' makes a file name of such an argument.
        {{"/s", "/tmp/../rom1"}, false, true, false, false, false, "", "/tmp/../rom1"},
#endif
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(p.options.exactSource, c.exactSource) << what;
        EXPECT_EQ(p.options.sourceOnly, c.sourceOnly) << what;
        EXPECT_EQ(p.options.labelTargets, c.labelTargets) << what;
        // analyze has no column of its own: it is expected where the last argument is --analyze,
        // so a new row with that option must put it last.
        EXPECT_EQ(p.options.analyze, c.args.back() == "--analyze") << what;
        EXPECT_EQ(p.options.crossReference, c.crossReference) << what;
        EXPECT_EQ(p.options.systemGlobals, c.systemGlobals) << what;
        EXPECT_EQ(p.options.globalsFile, c.globalsFile) << what;
        EXPECT_EQ(p.inputName, c.inputName) << what;
        EXPECT_EQ(p.printed, "") << what;
    }
}

// With no arguments the window is that of -a1, 0 to 020000, while a bare file name gets 060000 to
// 0100000. The banner appears only in this case; the other tests expect no such text.
TEST(CommandLine, WithoutArgumentsDisassemblesRomsys1AtZero) {
    Parsed p = parse({});
    EXPECT_EQ(p.inputName, "romsys1");
    EXPECT_EQ(p.printed, "KORVAND 2.2 (7 July 2016)\r\n");
    EXPECT_TRUE(p.options.isRom);
    EXPECT_TRUE(p.options.model85);
    EXPECT_EQ(p.options.baseIndex, 0);
    EXPECT_EQ(p.image.base, 0u);
    EXPECT_EQ(p.image.end, 020000u);
    EXPECT_TRUE(p.image.globalsInside);
}

TEST(CommandLine, FileNameRule) {
    // Only the last extension of the file name is replaced: "a.b.c" gives "a.b.lst". A dot in a
    // directory name does not count, nor does one that begins the file name, so ".rom" gets the
    // extension added.
    const std::pair<const char*, const char*> cases[] = {
        {"rom1", "rom1.lst"},          {"rom1.bin", "rom1.lst"},     {".rom", ".rom.lst"},
        {"a.b.c", "a.b.lst"},          {"old.d/rom1", "old.d/rom1.lst"},
        {"../x/rom1", "../x/rom1.lst"}, {"../x/.rom", "../x/.rom.lst"}, {"dir/a.b", "dir/a.lst"},
        {"rom1.LST", "rom1.lst"},
    };
    for (const auto& [name, listing] : cases) {
        EXPECT_EQ(withExtension(name, ".lst"), listing) << name;
        // Changing the extension a second time must replace .lst and not add to it. The expected
        // name is the listing without its last four characters plus ".src", so ".rom.lst" becomes
        // ".rom.src"; each listing in the table must end in ".lst".
        EXPECT_EQ(withExtension(withExtension(name, ".lst"), ".src"),
                  std::string(listing).substr(0, std::string(listing).size() - 4) + ".src")
            << name;
    }
}

} // namespace
