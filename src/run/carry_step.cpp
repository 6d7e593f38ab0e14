// --carry in a run: the old side read as a run on it would read it, only read, never
// written; the match and the carry; the report beside the new listing.
#include "run/carry_step.h"

#include <cstring>
#include <memory>

#include "analysis/carry_items.h"
#include "analysis/carry_match.h"
#include "annotations/listing_fit.h"
#include "annotations/listing_reader.h"
#include "base/console.h"
#include "inputs/system_globals.h"
#include "output/carry_report.h"
#include "run/companion_files.h"
#include "run/command_line.h"
#include "run/run_globals.h"

namespace {

std::string reportName(const Run& run) { return withExtension(run.listingName, ".car"); }

std::string oldListingName(const Run& run) { return withExtension(run.options.carryFrom, ".lst"); }

// The old side's settings: the run's window, the model of --carry-model (else the run's),
// and whatever its listing records where the command line gives nothing for it. Comments
// are read whatever -d says: they are what is carried.
void setUpOldRun(const Run& run, Run& old) {
    old.options = run.options;
    old.options.sourceOnly = false;
    old.options.deleteComments = false;
    old.options.exactSource = false;
    old.inputName = run.options.carryFrom;
    old.listingName = oldListingName(run);
    old.image.base = run.image.base;
    old.image.end = run.image.end;
    old.image.globalsInside = run.image.globalsInside;
    if (run.options.carryModel != 0) {
        old.options.model85 = run.options.carryModel == 85;
        old.given.model = old.options.model85 ? "-85" : "-87";
        // A globals file named for the run is one of the run's model.
        if (old.options.model85 != run.options.model85) old.options.globalsFile.clear();
    }
}

void readOldSide(const Run& run, Run& old) {
    setUpOldRun(run, old);
    FileBytes text;
    switch (readWholeFile(old.listingName, text)) {
    case READ_OK: break;
    case READ_MISSING:
        fatal(STATUS_OPEN, "Error: --carry takes the annotations of %s from its listing %s, which is missing\r\n",
              old.inputName.c_str(), old.listingName.c_str());
    case READ_UNREADABLE: fatal(STATUS_OPEN, "%s", readFailureText(text.error, old.listingName).c_str());
    case READ_NO_MEMORY: fatal(STATUS_LISTING_MEMORY, "Error allocating LST buffer\r\n");
    }
    takeRecordedOptions(text.data.get(), text.length, old);
    loadImage(old.inputName, old.options, old.image);
    readRunGlobals(old);
    const ListingFit fit = fitListing(text.data.get(), text.length, old.image);
    if (fit.differing != 0 && !listingBelongs(fit))
        fatal(STATUS_MISMATCH,
              "Error: %s is no listing of %s: %u of its %u lines show other bytes than the image holds there "
              "(the first at %o); --carry needs the old image's own listing\r\n",
              old.listingName.c_str(), old.inputName.c_str(), static_cast<unsigned>(fit.differing),
              static_cast<unsigned>(fit.lines), static_cast<unsigned>(fit.firstDiffering));
    const size_t length = text.length;
    char* kept = keepListingText(old.annotations, std::move(text));
    readListing(old.annotations, old.options, old.image, kept, length);
}

// The built-in system names of the model: both sides are matched with them, whatever
// names the run itself takes, so that a call of a system routine compares by its name.
void readMatchingNames(bool model85, GlobalTable& table) {
    const std::string_view text = systemGlobalsText(model85);
    FileBytes contents = allocateText(text.size());
    if (!contents.data) fatal(STATUS_GLOBALS_MEMORY, "Error allocating GLOBALS buffer\r\n");
    std::memcpy(contents.data.get(), text.data(), text.size());
    contents.length = text.size();
    LineTable lines;
    readGlobals(contents.data.get(), contents.length, model85, lines, table);
}

std::vector<CarryLine> linesForMatching(Run& side) {
    GlobalTable names;
    readMatchingNames(side.options.model85, names);
    DecodeInputs inputs{side.options, side.image, names, side.annotations};
    return carryLines(inputs);
}

} // namespace

std::vector<CarryFile> carryFiles(const Run& run) {
    if (run.options.carryFrom.empty()) return {};
    return {{run.options.carryFrom, "the old image", false},
            {oldListingName(run), "the old listing", false},
            {reportName(run), "the carry report", true}};
}

void refuseCarryOntoListing(const Run& run, bool listingFound) {
    if (run.options.carryFrom.empty() || !listingFound || run.options.merge) return;
    fatal(STATUS_MISMATCH,
          "Error: %s exists, and --carry writes a first listing. Give --merge to carry onto it (its own "
          "annotations win), or move it aside\r\n",
          run.listingName.c_str());
}

CarryDone carryStep(Run& run) {
    CarryDone carry;
    if (run.options.carryFrom.empty()) return carry;
    // Large: an image, its globals and its annotations.
    auto old = std::make_unique<Run>();
    readOldSide(run, *old);
    const std::vector<CarryLine> oldLines = linesForMatching(*old);
    CarryOutcome outcome;
    // The regions first: they change where the new body's lines fall, so the lines are
    // matched again under them for everything else.
    std::vector<CarryLine> newLines = linesForMatching(run);
    CarryMatch match = matchLines(oldLines, newLines);
    carryAnnotations({old->annotations, oldLines, run.annotations, run.options, newLines, match, old->image, run.image, CARRY_REGIONS},
                     outcome);
    newLines = linesForMatching(run);
    match = matchLines(oldLines, newLines);
    carryAnnotations({old->annotations, oldLines, run.annotations, run.options, newLines, match, old->image, run.image, CARRY_REST},
                     outcome);
    const CarryReportSides sides{old->listingName, run.inputName, oldLines, newLines, match, outcome};
    carry.done = true;
    carry.reportText = carryReportText(sides);
    carry.summary = carrySummaryLine(sides, reportName(run));
    carry.reportSeen = stampCompanionFile(reportName(run));
    return carry;
}

void finishCarry(const Run& run, const CarryDone& carry, const std::string& replaced) {
    if (!carry.done) return;
    writeCompanionFile(reportName(run), ".CAR", carry.reportText, carry.reportSeen, replaced);
    report("%s", carry.summary.c_str());
}
