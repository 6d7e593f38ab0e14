// The exact source (-x) assembles back into the image, byte for byte, whatever the image
// and whatever the annotations: small images that each need one of its forms, and images
// made by the round-trip generator (random bytes, then random edits of their listing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/assembler.h"
#include "support/generated_listings.h"
#include "support/listing_text.h"
#include "support/tool_runner.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs -x on the image (and listing, when given), assembles the source and returns what
// differs: "" when the assembled bytes are the image's (`expected`, when not the file).
std::string roundTrip(const ScratchDir& dir, const Bytes& file, const std::vector<std::string>& options,
                      const std::string& expected, std::string& source) {
    dir.write("prog", file);
    std::vector<std::string> args = options;
    args.push_back("-x");
    args.push_back("prog");
    ToolResult run = runTool(dir, args);
    if (run.status != 0) return "the tool ended with " + std::to_string(run.status) + ": " + run.output;
    source = dir.read("prog.src");
    ToolResult assembled = assemble(dir, "prog.src");
    if (!dir.exists(ASSEMBLED_NAME)) return "the assembler wrote no binary:\n" + assembled.output;
    if (dir.read(ASSEMBLED_NAME) != expected) return "the assembled bytes differ:\n" + assembled.output;
    return "";
}

struct SmallImage {
    const char* what;
    Bytes bytes;
    std::vector<std::string> listing; // the listing's lines, none for a first run
    std::string expectedLine;         // a line (less its number) the source must have
};

// ROMs in the 20000 window (-a2), each holding what the assembler would not rebuild from
// the line as the listing writes it.
const std::vector<SmallImage> SMALL_IMAGES = {
    // The DRP is in force already for the assembler, which would leave the second one out.
    {"RepeatedDrp", {0136, 0250, 1, 0136, 0250, 2, 0236}, {}, "DRP  R36"},
    // ARP before DRP: the assembler writes DRP first.
    {"ArpBeforeDrp", {012, 0136, 0240, 0236}, {}, "ARP  R12"},
    // A register the image does not select again after a JSB, which the assembler forgets.
    {"RegisterAfterJsb", {0136, 0250, 1, 0316, 0, 0, 0250, 2, 0236}, {}, "LDB  R#,=2"},
    // No mnemonic gives NOP1.
    {"Nop1", {0336, 0236}, {}, "BYT  336              ! NOP1"},
    // A literal into R*, which the assembler refuses.
    {"LiteralIntoRStar", {0101, 0251, 1, 0236}, {}, "LDM  R#,=1"},
    // Control bytes and a quote in ASC text.
    {"TextWithControlBytes", {'A', 015, 'B', '"', 0236}, {".asc 20000 4"}, "BYT  101,15,102,42"},
    {"TextWithQuote", {'A', '"', 'B', 0236}, {".asc 20000 3"}, "ASC  3,A\"B"},
    // A label inside an instruction, and an address without a name.
    {"LabelInsideAnItem", {0316, 1, 040, 0236}, {".lab 20001 INSIDE", ".lab 20000 START"}, "INSIDE   DAD 20001"},
    // A GTO the image makes without a DRP 4 of its own.
    {"GtoWithoutItsDrp", {0251, 3, 040, 0236}, {".gto 20000"}, "LDM  R#,=3,40"},
    // A label given twice: the assembler takes the first, so a jump to the second needs
    // another name.
    {"LabelTwice", {0360, 0, 0360, 0376, 0236}, {".lab 20000 ONE", ".lab 20002 ONE"}, "20002    DAD 20002"},
};

void PrintTo(const SmallImage& c, std::ostream* out) { *out << c.what; }

class SmallImages : public testing::TestWithParam<SmallImage> {};

TEST_P(SmallImages, AssembleBackIntoTheImage) {
    if (!assemblerMissing().empty()) GTEST_SKIP() << assemblerMissing();
    const SmallImage& c = GetParam();
    ScratchDir dir;
    if (!c.listing.empty()) dir.write("prog.lst", crlfLines(c.listing));
    std::string source;
    EXPECT_EQ(roundTrip(dir, c.bytes, {"-a2", "-q"}, std::string(c.bytes.begin(), c.bytes.end()), source), "")
        << source;
    EXPECT_NE(source.find(c.expectedLine), std::string::npos) << source;
}

INSTANTIATE_TEST_SUITE_P(ExactSource, SmallImages, testing::ValuesIn(SMALL_IMAGES),
                         [](const testing::TestParamInfo<SmallImage>& info) {
                             return std::string(info.param.what);
                         });

// The generator's cases: the fixed seeds, or with KORVAND_EXACT_SEEDS=N in the environment
// the seeds 1 to N, for a longer search by hand.
std::vector<unsigned> seeds() {
    return generatorSeeds("KORVAND_EXACT_SEEDS", {3, 17, 2024});
}
constexpr int CASES_PER_SEED = 10;

TEST(ExactSource, GeneratedImagesAssembleBackIntoTheImage) {
    if (!assemblerMissing().empty()) GTEST_SKIP() << assemblerMissing();
    int failures = 0;
    for (unsigned seed : seeds()) {
        Rng rng(seed);
        for (int n = 0; n < CASES_PER_SEED; ++n) {
            Input s = makeInput(rng);
            ScratchDir dir;
            if (!s.globals.empty()) dir.write(s.globalsName, s.globals);
            // Even cases: random bytes alone; odd cases: under random edits of the listing.
            if (n % 2 == 1) {
                FirstRun first = runFirst(dir, s);
                ASSERT_EQ(first.result.status, 0) << first.result.output;
                dir.write("prog.lst", applyEdits(first.lines, makeEdits(rng, s, first.lines)));
            }
            // A binary program's image ends where its header's length (HP-87) says; these
            // files have no more.
            std::string source;
            std::string problem = roundTrip(dir, s.file, s.args, std::string(s.file.begin(), s.file.end()), source);
            if (problem.empty()) continue;
            ADD_FAILURE() << "seed " << seed << " case " << n << ": " << problem << "\nsource:\n" << source;
            if (++failures >= 3) return;
        }
    }
}

} // namespace
