// Fuzz target: the exact source (-x) of an arbitrary image under arbitrary annotations, and
// that source read back. The two selector bytes pick the image's options and what the run
// adds (a first run's seed text or a given listing, --analyze, --label-targets, the fixed
// globals, -c, -d, -q); then come the file's length, the file and the listing.
//
// The source must keep what it promises the assembler, which cannot run here: whole
// numbered lines of 7-bit text, every name in its label column one the assembler takes and
// defined there once, FIN last. Read back as the listing (a source saved over the listing,
// as a user may do), it must give a listing and an exact source that keep the same promises.
#include <algorithm>
#include <set>
#include <string_view>

#include "analysis/analyze.h"
#include "analysis/target_labels.h"
#include "annotations/listing_reader.h"
#include "annotations/seeding.h"
#include "fuzz_support.h"
#include "inputs/program_image.h"
#include "output/assembler_rules.h"
#include "output/exact_source.h"
#include "output/listing_frame.h"

namespace {

const char* const TARGET = "exact target";

// A numbered source line: blanks and the line's number, one blank, then the label column
// (nine characters wide) and the statement.
constexpr size_t LABEL_COLUMN_WIDTH = 9;
const std::string FIN_STATEMENT = std::string(LABEL_COLUMN_WIDTH, ' ') + "FIN";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void checkExactSource(const std::string& text) {
    checkWholeLines(text, "exact source");
    std::set<std::string, std::less<>> defined;
    unsigned expected = 1;
    std::string_view last;
    for (size_t start = 0; start < text.size(); ++expected) {
        const size_t end = text.find("\r\n", start);
        const std::string_view line(text.data() + start, end - start);
        start = end + 2;
        for (char c : line) require(static_cast<unsigned char>(c) < 0200, TARGET, "the source is 7-bit text");

        size_t at = line.find_first_not_of(' ');
        unsigned number = 0;
        for (; at < line.size() && isDigit(line[at]); ++at) number = number * 10 + static_cast<unsigned>(line[at] - '0');
        require(number == expected, TARGET, "the lines are numbered 1, 2, 3 and so on");
        require(at < line.size() ? line[at] == ' ' : at == line.size(), TARGET, "a blank follows the number");
        const std::string_view rest = at < line.size() ? line.substr(at + 1) : std::string_view();

        // A statement's label: what stands in the label column's first character on. A line
        // that starts with '!' there is a comment.
        if (!rest.empty() && rest[0] != ' ' && rest[0] != '!') {
            const std::string_view label = rest.substr(0, rest.find(' '));
            require(assemblerName(label), TARGET, "a label is a name the assembler takes");
            require(defined.emplace(label).second, TARGET, "no name is defined twice");
        }
        last = rest;
    }
    require(last == FIN_STATEMENT, TARGET, "FIN is the last line");
}

// The run's annotations, as the run sequence gets them: the listing read, or on a first run
// the seed text (its names and comments alone for --analyze) read, then the analysis; then
// the labels of every target.
void annotate(Run& run, bool firstRun, std::string_view listing) {
    std::string text(listing);
    if (firstRun) {
        SeedText seed;
        HeaderLayout layout;
        if (headerLayoutOf(run.image, run.options, layout)) seedListing(run.image, run.globals, layout, seed);
        text = run.options.analyze ? namesAndComments(seed.text) : seed.text;
    }
    std::unique_ptr<char[]> buffer = zeroTerminated(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    readListing(run.annotations, run.options, run.image, buffer.get(), text.size());
    DecodeInputs inputs = decodeInputs(run);
    if (firstRun && run.options.analyze) analyzeImage(inputs);
    if (run.options.labelTargets) labelEveryTarget(inputs);
}

std::string exactSource(Run& run) {
    OutputFile output;
    DecodeInputs inputs = decodeInputs(run);
    writeExactSource(inputs, output);
    return output.text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < EXACT_HEADER_SIZE) return 0;
    const uint8_t imageSelector = data[0];
    const uint8_t runSelector = data[1];
    const size_t fileLength = std::min<size_t>(data[2] | data[3] << 8, size - EXACT_HEADER_SIZE);
    const uint8_t* fileStart = data + EXACT_HEADER_SIZE;
    std::vector<uint8_t> file(fileStart, fileStart + fileLength);
    if (imageSelector & IMAGE_WRAP_LIF) file = lifWrapped(file);
    const bool firstRun = !(runSelector & EXACT_LISTING);
    const std::string_view listing(reinterpret_cast<const char*>(fileStart + fileLength),
                                   size - EXACT_HEADER_SIZE - fileLength);

    const std::vector<std::string> arguments = exactArguments(imageSelector, runSelector);
    auto run = std::make_unique<Run>();
    applyArguments(*run, arguments);
    Failure failure;
    if (!buildImage(run->inputName, std::move(file), run->options, run->image, failure)) return 0;
    if (runSelector & EXACT_GLOBALS) loadGlobalsText(*run, FIXED_GLOBALS_TEXT);
    annotate(*run, firstRun, listing);
    const std::string source = exactSource(*run);
    checkExactSource(source);

    // The source read back as the listing, over the same image and with the same options.
    auto again = std::make_unique<Run>();
    applyArguments(*again, arguments);
    again->image = run->image;
    if (runSelector & EXACT_GLOBALS) loadGlobalsText(*again, FIXED_GLOBALS_TEXT);
    annotate(*again, false, source);
    checkExactSource(exactSource(*again));
    Options listingOptions = again->options;
    listingOptions.sourceOnly = false;
    listingOptions.exactSource = false;
    OutputFile output;
    DecodeInputs inputs{listingOptions, again->image, again->globals, again->annotations};
    writeListing(inputs, again->inputName, output, FIXED_TIMESTAMP);
    checkWholeLines(output.text, "listing read from the exact source");
    return 0;
}
