// --carry between revisions that the tests make themselves: a small program assembled,
// edited (instructions inserted, deleted, changed) and assembled again, the assembler's
// listings telling where each source line went. Labels and comments must land where their
// line went, or be reported; what is not matched exactly carries a mark. Also the refusal
// to write over a listing, --merge, and a carry onto the image's own copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/assembler.h"
#include "support/listing_text.h"
#include "support/tool_runner.h"

namespace {

constexpr int STATUS_MISMATCH = 10;
constexpr int ROUTINES = 14;

// One source line: a tag that follows it through the edits, its label and its text.
struct SourceLine {
    std::string tag;
    std::string label;
    std::string text;
};

std::vector<SourceLine> originalProgram() {
    std::vector<SourceLine> lines;
    for (int i = 0; i < ROUTINES; ++i) {
        const std::string n = std::to_string(i);
        const auto number = [](int value) { // the assembler's numbers are octal
            char text[8];
            std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(value));
            return std::string(text);
        };
        lines.push_back({"s" + n + "a", "S" + n, "LDB R36,=" + number(i + 1)});
        lines.push_back({"s" + n + "b", "L" + n, "JSB =S" + std::to_string((i + 1) % ROUTINES)});
        lines.push_back({"s" + n + "c", "", "LDM R46,=T" + n});
        lines.push_back({"s" + n + "d", "", "ADB R40,=" + number(i + 2)});
        lines.push_back({"s" + n + "e", "", "DCB R36"});
        lines.push_back({"s" + n + "f", "", "JNZ L" + n});
        lines.push_back({"s" + n + "g", "", "CMB R36,=" + number(i + 3)});
        lines.push_back({"s" + n + "h", "", "JZR E" + n});
        lines.push_back({"s" + n + "i", "", "ICB R36"});
        lines.push_back({"s" + n + "j", "E" + n, "RTN"});
        lines.push_back({"s" + n + "t", "T" + n, "BYT " + number(i) + "," + number(i + 1) + "," + number(i + 2)});
    }
    return lines;
}

size_t indexOf(const std::vector<SourceLine>& lines, const std::string& tag) {
    for (size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].tag == tag) return k;
    }
    ADD_FAILURE() << "no line " << tag;
    return 0;
}

// The next revision: a routine that gained an instruction in front (its label goes with
// it), one that gained one inside, a line deleted, a labelled line deleted (the jump to it
// now goes to the routine's start), a literal changed.
std::vector<SourceLine> editedProgram() {
    std::vector<SourceLine> lines = originalProgram();
    lines[indexOf(lines, "s2a")].label = "";
    lines.insert(lines.begin() + static_cast<long>(indexOf(lines, "s2a")), {"new1", "S2", "ICB R37"});
    lines.insert(lines.begin() + static_cast<long>(indexOf(lines, "s5e")), {"new2", "", "ICB R40"});
    lines.erase(lines.begin() + static_cast<long>(indexOf(lines, "s7g")));
    lines.erase(lines.begin() + static_cast<long>(indexOf(lines, "s9b")));
    lines[indexOf(lines, "s9f")].text = "JNZ S9";
    lines[indexOf(lines, "s11a")].text = "LDB R36,=77";
    return lines;
}

std::string sourceText(const std::vector<SourceLine>& lines) {
    std::string text = "       ABS 20000\n";
    for (const SourceLine& line : lines) {
        std::string label = line.label;
        label.resize(8, ' ');
        text += label + " " + line.text + "\n";
    }
    return text + "         FIN\n";
}

// Each line's address by its tag, from the assembler's listing: the line numbered k + 2
// is lines[k] (the ABS line comes first).
std::map<std::string, uint32_t> addressesOf(const std::vector<SourceLine>& lines, const std::string& listing) {
    std::map<std::string, uint32_t> addresses;
    const std::regex numbered(R"(^\s*(\d+) ([0-7]{6}) )");
    std::istringstream in(listing);
    for (std::string text; std::getline(in, text);) {
        std::smatch found;
        if (!std::regex_search(text, found, numbered)) continue;
        const size_t number = std::stoul(found[1]);
        if (number < 2 || number - 2 >= lines.size()) continue;
        addresses[lines[number - 2].tag] = static_cast<uint32_t>(std::stoul(found[2], nullptr, 8));
    }
    return addresses;
}

// What a listing's dump says: label by name, end-of-line comment and full-line comments by
// address.
struct Dumped {
    std::map<std::string, uint32_t> labels;
    std::map<std::string, uint32_t> comments; // by text
    std::map<uint32_t, std::vector<std::string>> lineComments;
};

Dumped readDump(const std::string& listing) {
    Dumped dumped;
    const std::regex command(R"(^\.(lab|eol|com)[ *]([0-7]+) (.*?)\r?$)");
    std::istringstream in(listing);
    for (std::string text; std::getline(in, text);) {
        std::smatch found;
        if (!std::regex_match(text, found, command)) continue;
        const uint32_t address = static_cast<uint32_t>(std::stoul(found[2], nullptr, 8));
        const std::string kind = found[1];
        if (kind == "lab") dumped.labels[found[3]] = address;
        if (kind == "eol") dumped.comments[found[3]] = address;
        if (kind == "com") dumped.lineComments[address].push_back(found[3]);
    }
    return dumped;
}

bool markedAt(const Dumped& dumped, uint32_t address) {
    const auto found = dumped.lineComments.find(address);
    if (found == dumped.lineComments.end()) return false;
    for (const std::string& text : found->second) {
        if (text.find("carried? from") != std::string::npos) return true;
    }
    return false;
}

struct Revisions {
    std::vector<SourceLine> oldLines = originalProgram();
    std::vector<SourceLine> newLines = editedProgram();
    std::map<std::string, uint32_t> oldAt, newAt;
};

// Assembles both revisions into old.bin and new.bin, and writes old.lst: the tool's own
// first listing of old.bin with the user's work added as dot commands (a label and a
// comment on each line, the tables as bytes).
std::string makeRevisions(const ScratchDir& dir, Revisions& r) {
    dir.write("old.asm", sourceText(r.oldLines));
    dir.write("new.asm", sourceText(r.newLines));
    const ToolResult oldRun = assembleListed(dir, "old.asm", "old.bin", "old.lis");
    const ToolResult newRun = assembleListed(dir, "new.asm", "new.bin", "new.lis");
    if (!dir.exists("old.bin") || !dir.exists("new.bin"))
        return "the assembler wrote no binary:\n" + oldRun.output + newRun.output;
    r.oldAt = addressesOf(r.oldLines, dir.read("old.lis"));
    r.newAt = addressesOf(r.newLines, dir.read("new.lis"));
    ToolResult first = runTool(dir, {"old.bin", "-a2", "-q"});
    if (first.status != 0) return "the first run failed: " + first.output;
    std::vector<std::string> work;
    for (const SourceLine& line : r.oldLines) {
        const uint32_t address = r.oldAt[line.tag];
        char text[80];
        if (!line.label.empty()) {
            std::snprintf(text, sizeof text, ".lab %o %s", address, line.label.c_str());
            work.push_back(text);
        }
        std::snprintf(text, sizeof text, ".eol %o c-%s", address, line.tag.c_str());
        work.push_back(text);
        if (line.text.rfind("BYT", 0) == 0) {
            std::snprintf(text, sizeof text, ".byt %o 3", address);
            work.push_back(text);
            std::snprintf(text, sizeof text, ".cod %o", address + 3);
            work.push_back(text);
        }
    }
    dir.write("old.lst", dir.read("old.lst") + crlfLines(work));
    return "";
}

TEST(Carry, LabelsAndCommentsFollowTheirLinesToTheNextRevision) {
    if (!assemblerMissing().empty()) GTEST_SKIP() << assemblerMissing();
    ScratchDir dir;
    Revisions r;
    ASSERT_EQ(makeRevisions(dir, r), "");
    ToolResult carry = runTool(dir, {"new.bin", "-a2", "-q", "--carry", "old.bin"});
    ASSERT_EQ(carry.status, 0) << carry.output;
    EXPECT_NE(carry.output.find("Carried from old.lst: "), std::string::npos) << carry.output;
    const Dumped dumped = readDump(dir.read("new.lst"));
    const std::string report = dir.read("new.car");

    // Labels: each goes where the new source has it; the one of the deleted line is
    // reported and placed nowhere.
    size_t right = 0, surviving = 0;
    for (const SourceLine& line : r.oldLines) {
        if (line.label.empty()) continue;
        uint32_t truth = 0;
        bool survives = false;
        for (const SourceLine& now : r.newLines) {
            if (now.label == line.label) {
                truth = r.newAt[now.tag];
                survives = true;
            }
        }
        const auto placed = dumped.labels.find(line.label);
        if (!survives) {
            EXPECT_EQ(placed, dumped.labels.end()) << line.label << " of a deleted line was placed";
            EXPECT_NE(report.find("label     " + line.label), std::string::npos) << line.label << "\n" << report;
            continue;
        }
        ++surviving;
        if (placed == dumped.labels.end()) continue;
        EXPECT_EQ(placed->second, truth) << line.label << " on a wrong line";
        right += placed->second == truth;
    }
    EXPECT_GE(right * 100, surviving * 98) << right << " of " << surviving << "\n" << report;

    // Comments: each goes with its line; those of deleted lines are reported.
    right = surviving = 0;
    for (const SourceLine& line : r.oldLines) {
        const auto truth = r.newAt.find(line.tag);
        const auto placed = dumped.comments.find("c-" + line.tag);
        if (truth == r.newAt.end()) {
            EXPECT_EQ(placed, dumped.comments.end()) << line.tag;
            EXPECT_NE(report.find("c-" + line.tag), std::string::npos) << line.tag;
            continue;
        }
        ++surviving;
        if (placed == dumped.comments.end()) continue;
        EXPECT_EQ(placed->second, truth->second) << "c-" << line.tag << " on a wrong line";
        right += placed->second == truth->second;
    }
    EXPECT_GE(right * 100, surviving * 98) << right << " of " << surviving << "\n" << report;

    // A line whose bytes changed (its address operand moved, or its label went to the
    // instruction put in front of it) matched only in part: what landed there is marked.
    const std::string oldBin = dir.read("old.bin");
    const std::string newBin = dir.read("new.bin");
    for (size_t k = 0; k + 1 < r.oldLines.size(); ++k) {
        const std::string& tag = r.oldLines[k].tag;
        const auto placed = dumped.comments.find("c-" + tag);
        if (placed == dumped.comments.end()) continue;
        const uint32_t from = r.oldAt[tag] - 020000;
        const uint32_t length = r.oldAt[r.oldLines[k + 1].tag] - r.oldAt[tag];
        const uint32_t to = placed->second - 020000;
        if (oldBin.compare(from, length, newBin, to, length) != 0) {
            EXPECT_TRUE(markedAt(dumped, placed->second)) << tag << " changed and is not marked";
        }
    }
    EXPECT_TRUE(markedAt(dumped, r.newAt["new1"])) << "S2 followed its calls unmarked";
    // The tables came as bytes.
    char table[40];
    std::snprintf(table, sizeof table, ".byt %o 3", r.newAt["s13t"]);
    EXPECT_NE(dir.read("new.lst").find(table), std::string::npos);
}

// The items of a dump that no mark sits with: labels by name and comments by text, with
// their addresses.
std::map<std::string, uint32_t> unmarkedItems(const Dumped& dumped) {
    std::map<std::string, uint32_t> items;
    for (const auto& [name, address] : dumped.labels) {
        if (!markedAt(dumped, address)) items["label " + name] = address;
    }
    for (const auto& [text, address] : dumped.comments) {
        if (!markedAt(dumped, address)) items["comment " + text] = address;
    }
    return items;
}

std::map<std::string, uint32_t> allItems(const Dumped& dumped) {
    std::map<std::string, uint32_t> items;
    for (const auto& [name, address] : dumped.labels) items["label " + name] = address;
    for (const auto& [text, address] : dumped.comments) items["comment " + text] = address;
    return items;
}

TEST(Carry, ThereAndBackReturnsEverySureItemToItsAddress) {
    if (!assemblerMissing().empty()) GTEST_SKIP() << assemblerMissing();
    ScratchDir dir;
    Revisions r;
    ASSERT_EQ(makeRevisions(dir, r), "");
    ToolResult there = runTool(dir, {"new.bin", "-a2", "-q", "--carry", "old.bin"});
    ASSERT_EQ(there.status, 0) << there.output;
    // The way back starts from a copy of the old image without a listing.
    dir.write("back.bin", dir.read("old.bin"));
    ToolResult back = runTool(dir, {"back.bin", "-a2", "-q", "--carry", "new.bin"});
    ASSERT_EQ(back.status, 0) << back.output;

    const std::map<std::string, uint32_t> before = allItems(readDump(dir.read("old.lst")));
    const std::map<std::string, uint32_t> sure = unmarkedItems(readDump(dir.read("new.lst")));
    const std::map<std::string, uint32_t> returned = allItems(readDump(dir.read("back.lst")));
    // Most items are sure (those of changed lines are not): the rule is not met by
    // marking them all.
    EXPECT_GE(sure.size() * 4, before.size() * 3) << sure.size() << " of " << before.size();
    for (const auto& [item, address] : sure) {
        const auto home = before.find(item);
        ASSERT_NE(home, before.end()) << item << " came from nowhere";
        const auto found = returned.find(item);
        if (found == returned.end()) {
            ADD_FAILURE() << item << ", sure at " << std::oct << address << ", did not come back";
            continue;
        }
        EXPECT_EQ(found->second, home->second)
            << item << ", sure at " << std::oct << address << ", came back to " << found->second << " from "
            << home->second;
    }
}

// Routines of the system that both models have, each at its own address in each.
struct SystemRoutine {
    const char* name;
    unsigned address85;
    unsigned address87;
};
constexpr SystemRoutine SYSTEM_ROUTINES[] = {
    {"ERROR", 06615, 010224}, {"ONEB", 056113, 012153}, {"FETAV", 044727, 045505}, {"ONER", 056215, 056777}};
constexpr int MODEL_ROUTINES = 10;
// The routine whose call in the HP-87 build goes to another system routine.
constexpr int OTHER_CALL = 6;

std::string octalText(unsigned value) {
    char text[12];
    std::snprintf(text, sizeof text, "%o", value);
    return text;
}

// One program built for each model: its system calls go to the model's own address of
// the routine (ERROR with its error number behind). The HP-87 build has an instruction
// of its own in front of routine 3, so that every address of the image behind it moves,
// and on one line it calls another system routine than the HP-85 build.
std::vector<SourceLine> modelProgram(bool model85) {
    std::vector<SourceLine> lines;
    for (const SystemRoutine& routine : SYSTEM_ROUTINES) {
        lines.push_back({std::string("dad-") + routine.name, routine.name,
                         "DAD " + octalText(model85 ? routine.address85 : routine.address87)});
    }
    for (int i = 0; i < MODEL_ROUTINES; ++i) {
        const std::string n = std::to_string(i);
        if (i == 3 && !model85) lines.push_back({"only87", "", "ICB R37"});
        const SystemRoutine& routine =
            SYSTEM_ROUTINES[(i == OTHER_CALL && !model85 ? i + 1 : i) % std::size(SYSTEM_ROUTINES)];
        lines.push_back({"m" + n + "a", "S" + n, "LDB R36,=" + octalText(static_cast<unsigned>(i + 1))});
        lines.push_back({"m" + n + "b", "L" + n, "JSB =S" + std::to_string((i + 1) % MODEL_ROUTINES)});
        lines.push_back({"m" + n + "c", "", std::string("JSB =") + routine.name});
        if (std::string(routine.name) == "ERROR") lines.push_back({"m" + n + "d", "", "BYT " + octalText(i + 1u)});
        lines.push_back({"m" + n + "e", "", "LDM R46,=T" + n});
        lines.push_back({"m" + n + "f", "", "DCB R36"});
        lines.push_back({"m" + n + "g", "", "JNZ L" + n});
        lines.push_back({"m" + n + "h", "E" + n, "RTN"});
        lines.push_back({"m" + n + "t", "T" + n, "BYT " + octalText(static_cast<unsigned>(i)) + ",7"});
    }
    return lines;
}

bool isCode(const SourceLine& line) { return line.text.rfind("DAD", 0) != 0; }

// A side of a carry between the models: the image's name, its model and its program.
struct ModelSide {
    std::string image;
    bool model85;
    std::vector<SourceLine> lines;
    std::map<std::string, uint32_t> at;
};

std::string listingOf(const ModelSide& side) { return side.image.substr(0, side.image.find('.')) + ".lst"; }

// Every label and end-of-line comment of `from`'s listing that `to`'s listing holds
// stands where its line went; a label or comment whose line has other bytes on the new
// side carries a mark. Returns how many of the comments landed.
size_t expectCarriedAlongTheLines(const ScratchDir& dir, const ModelSide& from, const ModelSide& to) {
    const Dumped before = readDump(dir.read(listingOf(from)));
    const Dumped after = readDump(dir.read(listingOf(to)));
    const std::string fromBin = dir.read(from.image);
    const std::string toBin = dir.read(to.image);
    size_t landed = 0;
    for (size_t k = 0; k + 1 < from.lines.size(); ++k) {
        const SourceLine& line = from.lines[k];
        if (!isCode(line)) continue;
        const auto truth = to.at.find(line.tag);
        const uint32_t length = from.at.at(from.lines[k + 1].tag) - from.at.at(line.tag);
        const bool same = truth != to.at.end() &&
                          fromBin.compare(from.at.at(line.tag) - 020000, length, toBin, truth->second - 020000,
                                          length) == 0;
        const auto comment = after.comments.find("c-" + line.tag);
        if (comment != after.comments.end()) {
            ++landed;
            EXPECT_TRUE(truth != to.at.end() && comment->second == truth->second)
                << "c-" << line.tag << " on a wrong line, " << std::oct << comment->second;
            if (!same) {
                EXPECT_TRUE(markedAt(after, comment->second)) << line.tag << " differs and is not marked";
            }
        }
        if (line.label.empty() || before.labels.count(line.label) == 0) continue;
        const auto label = after.labels.find(line.label);
        if (label == after.labels.end()) continue;
        EXPECT_TRUE(truth != to.at.end() && label->second == truth->second)
            << line.label << " on a wrong line, " << std::oct << label->second;
        if (!same) {
            EXPECT_TRUE(markedAt(after, label->second)) << line.label << " differs and is not marked";
        }
    }
    return landed;
}

TEST(Carry, BetweenTheModelsCallsOfTheSameRoutineMatchByName) {
    if (!assemblerMissing().empty()) GTEST_SKIP() << assemblerMissing();
    ScratchDir dir;
    ModelSide hp85{"p85.bin", true, modelProgram(true), {}};
    ModelSide hp87{"p87.bin", false, modelProgram(false), {}};
    ModelSide back{"back85.bin", true, hp85.lines, {}};
    for (ModelSide* side : {&hp85, &hp87}) {
        const std::string source = side->image.substr(0, 3);
        dir.write(source + ".asm", sourceText(side->lines));
        const ToolResult built = assembleListed(dir, source + ".asm", side->image, source + ".lis");
        ASSERT_TRUE(dir.exists(side->image)) << built.output;
        side->at = addressesOf(side->lines, dir.read(source + ".lis"));
    }
    back.at = hp85.at;
    dir.write(back.image, dir.read(hp85.image));
    // The HP-85 listing: a comment on each line, the tables as bytes.
    ASSERT_EQ(runTool(dir, {"p85.bin", "-a2", "-q"}).status, 0);
    std::vector<std::string> work;
    for (const SourceLine& line : hp85.lines) {
        if (!isCode(line)) continue;
        const uint32_t address = hp85.at[line.tag];
        if (!line.label.empty()) work.push_back(".lab " + octalText(address) + " " + line.label);
        work.push_back(".eol " + octalText(address) + " c-" + line.tag);
        if (line.tag.back() == 't') {
            work.push_back(".byt " + octalText(address) + " 2");
            work.push_back(".cod " + octalText(address + 2));
        }
    }
    dir.write("p85.lst", dir.read("p85.lst") + crlfLines(work));

    ToolResult there = runTool(dir, {"p87.bin", "-87", "-a2", "-q", "--carry", "p85.bin", "--carry-model", "85"});
    ASSERT_EQ(there.status, 0) << there.output;
    ToolResult again = runTool(dir, {"back85.bin", "-a2", "-q", "--carry", "p87.bin", "--carry-model", "87"});
    ASSERT_EQ(again.status, 0) << again.output;
    const size_t comments = hp85.lines.size() - std::size(SYSTEM_ROUTINES);
    EXPECT_GE(expectCarriedAlongTheLines(dir, hp85, hp87) * 100, comments * 90);
    EXPECT_GE(expectCarriedAlongTheLines(dir, hp87, back) * 100, comments * 90);

    // Each call of a system routine went with its comment to the call of the same
    // routine; the one that calls another routine in the other build went nowhere.
    const Dumped on87 = readDump(dir.read("p87.lst"));
    const Dumped on85 = readDump(dir.read("back85.lst"));
    for (int i = 0; i < MODEL_ROUTINES; ++i) {
        const std::string tag = "m" + std::to_string(i) + "c";
        if (i == OTHER_CALL) {
            EXPECT_EQ(on87.comments.count("c-" + tag), 0u) << tag << " went to the call of another routine";
            EXPECT_NE(dir.read("p87.car").find("c-" + tag), std::string::npos) << tag << " is not reported";
            continue;
        }
        const auto placed = on87.comments.find("c-" + tag);
        ASSERT_NE(placed, on87.comments.end()) << tag << " did not come to the HP-87 build";
        EXPECT_EQ(placed->second, hp87.at[tag]) << tag;
        EXPECT_TRUE(markedAt(on87, placed->second)) << tag << " calls another address and is not marked";
        const auto home = on85.comments.find("c-" + tag);
        ASSERT_NE(home, on85.comments.end()) << tag << " did not come back";
        EXPECT_EQ(home->second, hp85.at[tag]) << tag;
    }
}

// A small ROM in the 20000 window: a call of its routine, a loop, a table, the routine.
std::vector<uint8_t> smallRom() {
    std::vector<uint8_t> image = {0316, 012, 040, 0136, 0212, 0366, 0374, 0236, 1, 2, 0136, 0250, 5, 0236};
    image.resize(040, 0236);
    return image;
}

// The user's work on it, as dot commands and symbol lines after the first listing.
const std::vector<std::string> USER_WORK = {
    ": LIMIT EQU 5 ! the most",
    ".lab 20000 START", ".eol 20000 call it", ".com 20003 0 the loop", ".lab 20003 LOOP",
    ".byt 20010 2", ".cod 20012", ".lab 20010 TABLE", ".lab 20012 SUB", ".feq 20012 LIMIT",
};

std::string withoutFrame(const std::string& listing) {
    std::string kept;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".dis", 0) != 0) kept += line + "\n";
    }
    return kept;
}

// Writes prog with its listing (the user's work read in once), and next, an image.
void writeOldSide(const ScratchDir& dir, const std::vector<uint8_t>& next) {
    dir.write("prog", smallRom());
    dir.write("prog.lst", crlfLines(USER_WORK));
    ASSERT_EQ(runTool(dir, {"prog", "-a2", "-q"}).status, 0);
    dir.write("next", next);
}

TEST(Carry, OntoItsOwnImageChangesNoAnnotation) {
    ScratchDir dir;
    writeOldSide(dir, smallRom());
    ToolResult carry = runTool(dir, {"next", "-a2", "--carry", "prog"});
    ASSERT_EQ(carry.status, 0) << carry.output;
    EXPECT_EQ(withoutFrame(dir.read("next.lst")), withoutFrame(dir.read("prog.lst")));
    EXPECT_NE(carry.output.find("0 marked carried? to check, 0 not carried, 0 conflicts (see next.car)"),
              std::string::npos)
        << carry.output;
}

TEST(Carry, RefusesAnExistingListingUnlessToldToMerge) {
    ScratchDir dir;
    writeOldSide(dir, smallRom());
    const std::string own = crlfLines({".lab 20000 BEGIN", ".eol 20003 mine"});
    dir.write("next.lst", own);
    ToolResult refused = runTool(dir, {"next", "-a2", "--carry", "prog"});
    EXPECT_EQ(refused.status, STATUS_MISMATCH);
    EXPECT_NE(refused.output.find("Error: next.lst exists, and --carry writes a first listing. Give --merge"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(dir.read("next.lst"), own);
    EXPECT_FALSE(dir.exists("next.car"));

    ToolResult merged = runTool(dir, {"next", "-a2", "--merge", "--carry", "prog"});
    ASSERT_EQ(merged.status, 0) << merged.output;
    const Dumped dumped = readDump(dir.read("next.lst"));
    // The listing's own label and comment stay; the rest comes from the old listing.
    EXPECT_EQ(dumped.labels.at("BEGIN"), 020000u);
    EXPECT_EQ(dumped.labels.count("START"), 0u);
    EXPECT_EQ(dumped.comments.at("mine"), 020003u);
    EXPECT_EQ(dumped.labels.at("LOOP"), 020003u);
    EXPECT_EQ(dumped.labels.at("SUB"), 020012u);
    const std::string report = dir.read("next.car");
    EXPECT_NE(report.find("020000 -> 020000 label     START: BEGIN"), std::string::npos) << report;
    EXPECT_NE(merged.output.find("1 conflicts"), std::string::npos) << merged.output;
}

// The old side must be readable and its listing one of its image; nothing is written.
struct OldSideCase {
    const char* what;
    bool removeListing;
    int status;
    const char* message;
};

const OldSideCase OLD_SIDE_CASES[] = {
    {"NoListing", true, 5, "Error: --carry takes the annotations of prog from its listing prog.lst, which is missing"},
    {"ListingOfAnotherImage", false, STATUS_MISMATCH, "Error: prog.lst is no listing of prog: "},
};

class CarryOldSide : public testing::TestWithParam<OldSideCase> {};

TEST_P(CarryOldSide, EndsTheRunBeforeAnythingIsWritten) {
    const OldSideCase& c = GetParam();
    ScratchDir dir;
    writeOldSide(dir, smallRom());
    if (c.removeListing) std::filesystem::remove(dir.path() / "prog.lst");
    else dir.write("prog", std::vector<uint8_t>(040, 0));
    ToolResult run = runTool(dir, {"next", "-a2", "--carry", "prog"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(dir.exists("next.lst"));
    EXPECT_FALSE(dir.exists("next.car"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CarryOldSide, testing::ValuesIn(OLD_SIDE_CASES),
                         [](const testing::TestParamInfo<OldSideCase>& info) { return info.param.what; });

// A report that cannot be written. What stands in its place and is no regular file ends
// the run before anything is written; a report that cannot follow the listing put in
// place leaves the listing, and the run says that the two do not go together.
enum ReportInTheWay {
    REPORT_FOLDER,
    REPORT_FIFO,
    REPORT_LINK_INTO_A_MISSING_FOLDER,
};

struct ReportFailureCase {
    const char* what;
    ReportInTheWay inTheWay;
    bool merge; // onto a listing of the user's own
    std::string output; // what the run prints; the temporary file's name left out
    bool listingWritten;
};

const ReportFailureCase REPORT_FAILURE_CASES[] = {
    {"Folder", REPORT_FOLDER, false, "Error replacing next.car\r\n", false},
    {"FolderWithMerge", REPORT_FOLDER, true, "Error replacing next.car\r\n", false},
    {"Fifo", REPORT_FIFO, false, "Error replacing next.car\r\n", false},
    {"LinkIntoAMissingFolder", REPORT_LINK_INTO_A_MISSING_FOLDER, false,
     "Error: the folder does not exist\r\nError: next.lst was replaced, but next.car is still as it was before "
     "this run\r\nError creating temp .CAR file ",
     true},
    {"LinkIntoAMissingFolderWithMerge", REPORT_LINK_INTO_A_MISSING_FOLDER, true,
     "Error: the folder does not exist\r\nError: next.lst was replaced, but next.car is still as it was before "
     "this run\r\nError creating temp .CAR file ",
     true},
};

class CarryReportFailure : public testing::TestWithParam<ReportFailureCase> {};

TEST_P(CarryReportFailure, EndsTheRunAndLeavesTheFilesAsTheRuleSays) {
    const ReportFailureCase& c = GetParam();
    ScratchDir dir;
    writeOldSide(dir, smallRom());
    const std::string own = crlfLines({".lab 20000 BEGIN"});
    if (c.merge) dir.write("next.lst", own);
    const std::filesystem::path report = dir.path() / "next.car";
    switch (c.inTheWay) {
    case REPORT_FOLDER: std::filesystem::create_directory(report); break;
    case REPORT_FIFO:
#ifdef _WIN32
        GTEST_SKIP() << "Windows has no FIFOs in a folder";
#else
        if (mkfifo(report.c_str(), 0644) != 0) GTEST_SKIP() << "no FIFO can be made here";
#endif
        break;
    case REPORT_LINK_INTO_A_MISSING_FOLDER:
        if (!makeSymlink(std::filesystem::path("gone") / "next.car", report)) GTEST_SKIP() << NO_SYMLINKS;
        break;
    }
    std::vector<std::string> args = {"next", "-a2", "-q", "--carry", "prog"};
    if (c.merge) args.push_back("--merge");
    ToolResult run = runTool(dir, args);
    EXPECT_EQ(run.status, 9);
    EXPECT_EQ(run.output.substr(0, c.output.size()), c.output);
    if (c.inTheWay == REPORT_LINK_INTO_A_MISSING_FOLDER) {
        const std::string temporary = "_tmp." + std::to_string(run.processId) + ".LST";
        EXPECT_GE(run.output.size(), temporary.size());
        EXPECT_EQ(run.output.substr(run.output.size() - std::min(run.output.size(), temporary.size())), temporary);
    } else {
        EXPECT_EQ(run.output, c.output);
    }
    // What stands in the report's place stays.
    EXPECT_EQ(std::filesystem::is_directory(report), c.inTheWay == REPORT_FOLDER);
    EXPECT_EQ(std::filesystem::is_symlink(report), c.inTheWay == REPORT_LINK_INTO_A_MISSING_FOLDER);
    const std::string listing = dir.read("next.lst");
    if (!c.listingWritten) {
        EXPECT_EQ(listing, c.merge ? own : "");
        EXPECT_EQ(dir.exists("next.lst"), c.merge);
    } else {
        // The listing put in place holds what was carried (and, merged, the user's own).
        const Dumped dumped = readDump(listing);
        EXPECT_EQ(dumped.labels.count("LOOP"), 1u) << listing;
        EXPECT_EQ(dumped.labels.count("BEGIN"), c.merge ? 1u : 0u) << listing;
    }
    EXPECT_EQ(filesStartingWith(dir.path(), "_tmp"), std::vector<std::string>());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CarryReportFailure, testing::ValuesIn(REPORT_FAILURE_CASES),
                         [](const testing::TestParamInfo<ReportFailureCase>& info) { return info.param.what; });

}  // namespace
