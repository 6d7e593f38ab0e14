// Labelling every target decodes again only where a new label changes the body. Its
// labels must be those of the plain loop that decodes the whole body after every round:
// the same names at the same addresses, given in the same order, the same warning, and so
// the same listing. Checked on a chain image (each label shows the next target only once
// it is given) and on the round-trip generator's images and edited listings.
#include "run/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "annotations/listing_reader.h"
#include "analysis/target_labels.h"
#include "base/console.h"
#include "disasm/body_pass.h"
#include "inputs/program_image.h"
#include "output/listing_frame.h"
#include "run/command_line.h"
#include "run/run_globals.h"
#include "support/generated_listings.h"
#include "support/tool_runner.h"

namespace {

namespace fs = std::filesystem;

// The run's steps up to the labelling, in `dir`: command line, image, globals, listing.
void prepare(Run& run, const ScratchDir& dir, std::vector<std::string> args, const std::string& listing) {
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    testing::internal::CaptureStdout(); // the listing's errors, as a run prints them
    args.insert(args.begin(), "korvand");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    readCommandLine(static_cast<int>(args.size()), argv.data(), run);
    loadImage(run.inputName, run.options, run.image);
    readRunGlobals(run);
    std::string text = listing;
    readListing(run.annotations, run.options, run.image, text.data(), text.size());
    testing::internal::GetCapturedStdout();
    fs::current_path(before);
}

// The plain loop: the whole body decoded after every round, until no label is new.
// Returns the targets inside lines that its last pass found.
size_t labelByWholePasses(Run& run) {
    DecodeInputs inputs = decodeInputs(run);
    const uint32_t start = bodyStart(run.image, run.options.isRom);
    const uint32_t end = run.image.base + run.image.size;
    BodyTargets targets;
    for (;;) {
        LineReferences references;
        collectReferences(inputs, start, references);
        targets = findBodyTargets(references, start, end);
        if (labelTargets(run.annotations, run.options, run.image, run.globals, targets.atLineStart) == 0) break;
    }
    return targets.insideLine;
}

// Every record, in list order, as far as the labelling or a pass can change it.
std::vector<std::string> records(const AnnotationList& list) {
    std::vector<std::string> all;
    for (const Annotation* record = list.head; record != nullptr; record = record->next) {
        all.push_back(formatText("%o:%x kind %d flags %x aux %o label '%s'", keyAddress(record->key),
                                 keySeq(record->key), record->kind, record->flags, record->aux, record->label));
    }
    return all;
}

std::string listingOf(Run& run) {
    OutputFile output;
    DecodeInputs inputs = decodeInputs(run);
    testing::internal::CaptureStdout();
    writeListing(inputs, run.inputName, output, "12/14/2026 08:00:00 AM");
    testing::internal::GetCapturedStdout();
    return output.text;
}

// Labels the listing both ways and compares; returns the number of labels given.
size_t expectSameAsWholePasses(const ScratchDir& dir, const std::vector<std::string>& args,
                               const std::string& listing) {
    Run kept;
    prepare(kept, dir, args, listing);
    Run whole;
    prepare(whole, dir, args, listing);
    const size_t before = records(whole.annotations).size();

    testing::internal::CaptureStdout();
    DecodeInputs inputs = decodeInputs(kept);
    labelEveryTarget(inputs);
    const std::string warned = testing::internal::GetCapturedStdout();
    const size_t inside = labelByWholePasses(whole);

    const std::vector<std::string> expected = records(whole.annotations);
    EXPECT_EQ(records(kept.annotations), expected);
    EXPECT_EQ(warned, inside > 0 && whole.options.warnings
                          ? formatText("WARNING: targets inside a line, not labelled: %u\r\n", static_cast<unsigned>(inside))
                          : "");
    EXPECT_EQ(listingOf(kept), listingOf(whole));
    return expected.size() - before;
}

// A ROM at 0 that is a chain: a jump to the first cell's LDM, then cells of a CLM R45 and an
// LDM R#,= whose literal hides a JMP +2. While the register pointer is 45, the LDM takes
// its literal to the end of the register bank; labelled, the pointer is no longer known and
// the literal is one byte, so the JMP shows and names the next cell's LDM. With `calls`,
// a JSB to each hidden JMP stands in front: targets wanted from the start, inside a line
// until the line before them is labelled.
std::vector<uint8_t> chainImage(size_t cells, bool calls) {
    std::vector<uint8_t> image;
    const size_t first = (calls ? 3 * cells : 0) + 2;
    for (size_t i = 0; calls && i < cells; ++i) {
        const size_t hidden = first + 6 * i + 4;
        image.insert(image.end(), {0316, static_cast<uint8_t>(hidden & 0377), static_cast<uint8_t>(hidden >> 8)});
    }
    image.insert(image.end(), {0360, 2});
    for (size_t i = 0; i < cells; ++i) image.insert(image.end(), {0145, 0223, 0251, 0, 0360, 2});
    image.resize(image.size() + 16, 0);
    return image;
}

// A label at 4 makes the LDM there one byte long and the pointer unknown; at 10 the lines
// fall back to the old positions with another pointer, so the LDM at 10 shows a jump to
// 17 that the old decoding did not have.
const std::vector<uint8_t> STATE_PAST_THE_CHANGE = {
    0360, 2,         // 0: JMP 4
    0145, 0223,      // 2: CLM R45
    0251, 0, 0250, 0, // 4: LDM R45,=0,250,0; labelled: LDM R#,=0 and LDB R#,=0
    0251, 0, 0360, 3, // 10: LDM R45,=0,360,3; after the label: LDM R#,=0 and JMP 17
    0316, 0, 0,      // 14: JSB =0
    0236,            // 17: RTN
};

// A definition word at 0 (.def 0), an RTN at 2 that a record at 3 makes code (a definition
// word is not begun one byte before another record), then a chain of 128 cells from 3.
// The region stays code while records follow; past the last record it is the definition
// words' again. There the image ends in words 1403, the address of the last cell's
// hidden JMP: a target wanted from the start that starts a line only once the last cell
// is labelled.
std::vector<uint8_t> definitionThenChain() {
    std::vector<uint8_t> image = {0, 0, 0236};
    std::vector<uint8_t> chain = chainImage(128, false);
    std::fill(chain.end() - 16, chain.end(), 3);
    image.insert(image.end(), chain.begin(), chain.end());
    return image;
}

struct KeptCase {
    const char* what;
    std::vector<uint8_t> image;
    std::string listing;
    size_t labels; // at least as many labels given
};

TEST(LabelEveryTarget, LabelsThatChangeTheLinesAfterThemGetTheLabelsOfWholeBodyPasses) {
    const std::vector<uint8_t> chain = chainImage(300, false);
    const KeptCase cases[] = {
        {"chain", chain, "", 300},
        // A record after every label: the decoder's walk over the records never runs off their end.
        {"chain with a comment at its end", chain,
         formatText(".eol %o the end\r\n", static_cast<unsigned>(chain.size() - 1)), 300},
        {"chain with calls", chainImage(300, true), "", 600},
        {"state past the change", STATE_PAST_THE_CHANGE, "", 3},
        {"chain after a definition word cut short", definitionThenChain(), ".def 0\r\n.eol 3 code\r\n", 128},
    };
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("rom.bin", c.image);
        EXPECT_GE(expectSameAsWholePasses(dir, {"rom.bin", "-a1"}, c.listing), c.labels);
    }
}

// An HP-85 binary program of 64 bytes loaded at `base`, its body a jump to the line after
// it and an RTN over and over.
std::vector<uint8_t> programAt(uint32_t base) {
    std::vector<uint8_t> image(64, 0236);
    std::fill(image.begin(), image.begin() + 26, 0);
    image[6] = 2;
    image[24] = static_cast<uint8_t>(base & 0377);
    image[25] = static_cast<uint8_t>(base >> 8);
    image[26] = 0360;
    image[27] = 0;
    return image;
}

// A binary program near the top of the address space: from 177746 on its body starts past
// 177777, which the 16-bit address takes as 0. The lines are kept by 16-bit address.
TEST(LabelEveryTarget, BinaryProgramsAtTheTopOfTheAddressSpace) {
    const struct {
        uint32_t base;
        size_t labels;
    } cases[] = {{0177740, 1}, {0177745, 0}, {0177746, 0}, {0177747, 0}, {0177777, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(formatText("base %o", c.base));
        ScratchDir dir;
        dir.write("prog", programAt(c.base));
        EXPECT_EQ(expectSameAsWholePasses(dir, {"prog", "-b", "-q"}, ""), c.labels);
    }
}

TEST(LabelEveryTarget, GeneratedListingsGetTheLabelsOfWholeBodyPasses) {
    const std::vector<unsigned> seeds = generatorSeeds("KORVAND_LABEL_SEEDS", {5, 23, 777});
    for (unsigned seed : seeds) {
        Rng rng(seed);
        for (int n = 0; n < 10; ++n) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " case " + std::to_string(n));
            Input s = makeInput(rng);
            ScratchDir dir;
            FirstRun first = runFirst(dir, s);
            ASSERT_EQ(first.result.status, 0) << first.result.output;
            std::vector<std::string> args = s.args;
            args.push_back("prog");
            expectSameAsWholePasses(dir, args, applyEdits(first.lines, makeEdits(rng, s, first.lines)));
            if (HasFailure()) return;
        }
    }
}

} // namespace
