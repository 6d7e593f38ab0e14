// Generated images and edited listings: once a listing has been through one run, a
// further run without edits gives the same listing byte for byte (the title's date and
// time aside). Each case takes a first listing (of a ROM in any window, seeded or not, or
// of a binary program), edits it as a user might (labels, end-of-line comments, full-line
// comments, deleted and doubled lines, dot commands and symbol lines at random places and
// addresses), runs the tool on it, runs it once more and compares. A failing case is cut
// down to the edits it needs before it is reported.
//
// Left out by design:
// - Image bytes 042 and 242 (a '"', also as the last byte of an ASP text): an ASC or ASP
//   text holding a '"' followed by blanks and a '!' cannot be told from the end of the
//   text and a comment.
// - Names (labels, symbols, forced names) with blanks, '!', '"' or ':', longer than 8
//   characters or equal to another name ignoring case: these are not names.
//
// Generated on purpose, since each once changed the listing on the run after: .com lines
// above the body's comments of their address (also at a binary program's first address),
// forced names of two kinds at one address, ".def A 1" above other region commands for A,
// forced names and .lab without a name, and .def with operands other than 0 and 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/generated_listings.h"
#include "support/listing_text.h"
#include "support/reference_checks.h"
#include "support/tool_runner.h"

namespace {

constexpr unsigned SEEDS[] = {1, 7, 42, 1234, 99991};
constexpr int CASES_PER_SEED = 10;

// ---------------------------------------------------------------------------------------
// Running a case

struct Outcome {
    bool ok = true;
    std::string first;  // listing after the edited one was read
    std::string second; // after one more run
    std::string problem;
};

Outcome runEdited(const ScratchDir& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& firstLines, const std::vector<Edit>& edits) {
    Outcome outcome;
    dir.write("prog.lst", applyEdits(firstLines, edits));
    ToolResult r1 = runTool(dir, args);
    outcome.first = maskTimestamp(dir.read("prog.lst"));
    ToolResult r2 = runTool(dir, args);
    outcome.second = maskTimestamp(dir.read("prog.lst"));
    if (r1.status != 0 || r2.status != 0) {
        outcome.ok = false;
        outcome.problem = "exit status " + std::to_string(r1.status) + ", " + std::to_string(r2.status);
    } else if (outcome.first != outcome.second) {
        outcome.ok = false;
        outcome.problem = "the listing changed on the run without edits";
    }
    return outcome;
}

std::string firstDifference(const std::string& a, const std::string& b) {
    std::vector<std::string> x = splitCrlf(a), y = splitCrlf(b);
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        std::string u = i < x.size() ? x[i] : "<none>", v = i < y.size() ? y[i] : "<none>";
        if (u != v) return "line " + std::to_string(i + 1) + ":\n  after edits: " + u + "\n  next run:    " + v;
    }
    return "none";
}

// Drops every edit without which the case still fails, so that the report shows a
// small reproduction.
std::vector<Edit> minimise(const ScratchDir& dir, const std::vector<std::string>& args,
                           const std::vector<std::string>& firstLines, std::vector<Edit> edits) {
    for (size_t i = edits.size(); i-- > 0;) {
        std::vector<Edit> fewer = edits;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
        if (!runEdited(dir, args, firstLines, fewer).ok) edits = fewer;
    }
    return edits;
}

std::string describeImage(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size() && i < 400; ++i) text += (i ? " " : "") + octal(bytes[i]);
    if (bytes.size() > 400) text += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

// The fixed seeds, or with KORVAND_ROUND_TRIP_SEEDS=N in the environment the seeds 1 to N,
// for a longer search by hand.
std::vector<unsigned> seeds() {
    return generatorSeeds("KORVAND_ROUND_TRIP_SEEDS", std::vector<unsigned>(std::begin(SEEDS), std::end(SEEDS)));
}

TEST(RoundTripProperty, ASecondRunWithoutEditsKeepsTheListing) {
    int failures = 0;
    for (unsigned seed : seeds()) {
        Rng rng(seed);
        for (int n = 0; n < CASES_PER_SEED; ++n) {
            Input s = makeInput(rng);
            ScratchDir dir;
            std::vector<std::string> args = s.args;
            args.push_back("prog");

            FirstRun first = runFirst(dir, s);
            ASSERT_EQ(first.result.status, 0) << "seed " << seed << " case " << n << ": " << first.result.output;
            const std::vector<std::string>& firstLines = first.lines;
            std::vector<Edit> edits = makeEdits(rng, s, firstLines);

            Outcome outcome = runEdited(dir, args, firstLines, edits);
            if (outcome.ok) continue;
            ++failures;
            std::string report = "seed " + std::to_string(seed) + " case " + std::to_string(n) + ": " +
                                 outcome.problem + "\n" + firstDifference(outcome.first, outcome.second);
            std::vector<Edit> minimal = minimise(dir, args, firstLines, edits);
            report += "\noptions:";
            for (const std::string& a : s.args) report += " " + a;
            report += "\nimage: " + describeImage(s.file);
            if (!s.globals.empty()) report += "\nglobals:\n" + s.globals;
            report += "\nedits that still fail:";
            for (const Edit& e : minimal) {
                report += std::string("\n  ") + EDIT_NAMES[e.kind] + " at line " + std::to_string(e.line + 1) + " [" +
                          (e.line < firstLines.size() ? firstLines[e.line] : "<end>") + "]: [" + e.text + "]";
            }
            Outcome again = runEdited(dir, args, firstLines, minimal);
            report += "\n" + firstDifference(again.first, again.second);
            ADD_FAILURE() << report;
            if (failures >= 5) return;
        }
    }
}

// The same generated images and edited listings, run with --label-targets and --xref: no
// line start is left as a number where a label would stand, the cross-reference lists
// every line that names a label and no other line under it (both checked against the
// written lines), and a second run with the same options writes the same files.
TEST(RoundTripProperty, LabelTargetsLeaveNoLineStartUnnamedAndHold) {
    int failures = 0;
    for (unsigned seed : seeds()) {
        Rng rng(seed);
        for (int n = 0; n < CASES_PER_SEED; ++n) {
            Input s = makeInput(rng);
            ScratchDir dir;
            std::vector<std::string> args = s.args;
            args.push_back("prog");
            FirstRun first = runFirst(dir, s);
            ASSERT_EQ(first.result.status, 0) << "seed " << seed << " case " << n << ": " << first.result.output;
            const std::vector<std::string>& firstLines = first.lines;
            const std::string edited = applyEdits(firstLines, makeEdits(rng, s, firstLines));
            dir.write("prog.lst", edited);

            args.insert(args.begin(), {"--label-targets", "--xref"});
            ToolResult labelled = runTool(dir, args);
            const std::string listing = maskTimestamp(dir.read("prog.lst"));
            const std::string xref = dir.read("prog.xrf");
            ToolResult again = runTool(dir, args);
            std::string where = "seed " + std::to_string(seed) + " case " + std::to_string(n) + ": ";
            std::vector<std::string> problems;
            if (labelled.status != 0 || again.status != 0) {
                problems.push_back("exit status " + std::to_string(labelled.status) + ", " + std::to_string(again.status));
            } else {
                std::set<unsigned> forced;
                addForcedAddresses(edited, forced);
                std::set<std::string> globalNames(s.globalNames.begin(), s.globalNames.end());
                problems = labelledListingProblems(listing, labelled.output, xref, forced, globalNames);
                if (maskTimestamp(dir.read("prog.lst")) != listing)
                    problems.push_back("the listing changed on the second run: " +
                                       firstDifference(listing, maskTimestamp(dir.read("prog.lst"))));
                if (dir.read("prog.xrf") != xref) problems.push_back("the cross-reference changed on the second run");
            }
            if (problems.empty()) continue;
            ++failures;
            std::string report = where + problems.front() + " (" + std::to_string(problems.size()) + " problems)";
            report += "\noptions:";
            for (const std::string& a : args) report += " " + a;
            report += "\nimage: " + describeImage(s.file);
            ADD_FAILURE() << report;
            if (failures >= 5) return;
        }
    }
}

} // namespace
