// The manual page's SYNOPSIS, --help and the command line name the same options.
#include "run/help_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "run/command_line.h"

namespace {

// The words that start with '-' in the text, split at blanks, brackets, bars and commas.
std::set<std::string> optionWords(const std::string& text) {
    std::set<std::string> options;
    std::string word;
    auto take = [&] {
        if (word.size() > 1 && word[0] == '-') options.insert(word);
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '[' || c == ']' || c == '|' || c == ',')
            take();
        else
            word += c;
    }
    take();
    return options;
}

// The option column of --help: the lines of its Options part that start with a '-'.
std::set<std::string> helpOptions() {
    std::istringstream lines(helpText());
    std::string line, column;
    bool inOptions = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Options", 0) == 0) inOptions = true;
        else if (inOptions && (line.empty() || line == "\r")) break;
        else if (inOptions && line.rfind("  -", 0) == 0) column += line.substr(0, line.find("   ", 2)) + "\n";
    }
    return optionWords(column);
}

// The SYNOPSIS section of the manual page, with the man macros' escaped minus signs as
// plain ones and the font macros left out.
std::set<std::string> synopsisOptions() {
    std::ifstream page(std::filesystem::path(KORVAND_SOURCE_DIR) / "doc/korvand.1", std::ios::binary);
    std::string line, text;
    bool inSynopsis = false;
    while (std::getline(page, line)) {
        if (line.rfind(".SH", 0) == 0) {
            inSynopsis = line == ".SH SYNOPSIS";
            continue;
        }
        if (!inSynopsis) continue;
        if (line.rfind(".RB ", 0) == 0 || line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0)
            line = line.substr(line.find(' '));
        else if (line[0] == '.')
            continue;
        for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
        text += line + "\n";
    }
    return optionWords(text);
}

TEST(HelpText, ManualSynopsisNamesEveryOptionOfTheHelp) {
    const std::set<std::string> help = helpOptions();
    ASSERT_GE(help.size(), 20u); // the parse found the options part
    EXPECT_EQ(synopsisOptions(), help);
}

// The help names every long option that the command line takes, and no other.
TEST(HelpText, NamesTheLongOptionsOfTheCommandLine) {
    std::set<std::string> longOnes;
    for (const std::string& option : helpOptions()) {
        if (option.rfind("--", 0) == 0 && option.size() > 2) longOnes.insert(option);
    }
    std::set<std::string> taken;
    for (const std::string& name : longOptionNames()) taken.insert("--" + name);
    EXPECT_EQ(longOnes, taken);
}

} // namespace
