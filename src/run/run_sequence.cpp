// The order of a run. Each step either completes or ends the run with its status;
// the old listing (or source file) is replaced only by a run that reaches its end.
#include "run/run_sequence.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/target_labels.h"
#include "annotations/listing_fit.h"
#include "annotations/listing_reader.h"
#include "annotations/seeding.h"
#include "base/console.h"
#include "base/files.h"
#include "base/platform.h"
#include "inputs/globals.h"
#include "output/exact_source.h"
#include "output/listing_frame.h"
#include "run/analysis_step.h"
#include "run/carry_step.h"
#include "run/command_line.h"
#include "run/hint_step.h"
#include "run/reference_steps.h"
#include "run/run_globals.h"

namespace {

// The earlier listing as read (and locked, so that another run on it waits until this one
// has replaced it): read before the image, whose window and model it may record.
struct EarlierListing {
    ReadResult result = READ_MISSING;
    FileBytes contents;
    FileStamp stamp;
};

EarlierListing readEarlierListing(const Run& run, FileLock& lock) {
    EarlierListing earlier;
    earlier.result = readLockedFile(run.listingName, earlier.contents, earlier.stamp, lock);
    return earlier;
}

// The earlier listing's text, or for a first run the seed text made from the image. A
// listing that cannot be read ends the run here, after the image and the globals.
FileBytes listingText(const Run& run, EarlierListing& earlier, bool& firstRun) {
    firstRun = false;
    switch (earlier.result) {
    case READ_OK: return std::move(earlier.contents);
    case READ_MISSING: break;
    case READ_UNREADABLE:
        fatal(STATUS_OPEN, "%s", readFailureText(earlier.contents.error, run.listingName).c_str());
    case READ_NO_MEMORY: fatal(STATUS_LISTING_MEMORY, "Error allocating LST buffer\r\n");
    }

    // The seed text has a fixed capacity, taken even when nothing is seeded.
    FileBytes contents = allocateText(SEED_CAPACITY);
    if (!contents.data) fatal(STATUS_LISTING_MEMORY, "Error allocating LST buffer\r\n");
    SeedText seed;
    HeaderLayout layout;
    if (headerLayoutOf(run.image, run.options, layout)) seedListing(run.image, run.globals, layout, seed);
    firstRun = true;
    if (run.options.analyze) seed.text = namesAndComments(seed.text);
    seed.text.copy(contents.data.get(), seed.text.size());
    contents.length = seed.text.size();
    contents.data[contents.length] = 0;
    return contents;
}

// An earlier listing whose body shows other bytes than the image holds on many of its
// lines is one of another image, window or revision: reading its annotations onto this
// image would put them in wrong places, and the run ends before anything is written. A
// few such lines (a patched byte) are only named.
void checkListingFits(const Run& run, const FileBytes& text) {
    const ListingFit fit = fitListing(text.data.get(), text.length, run.image);
    if (fit.differing == 0) return;
    if (!listingBelongs(fit))
        fatal(STATUS_MISMATCH,
              "Error: %s is no listing of %s: %u of its %u lines show other bytes than the image "
              "holds there (the first at %o). Move it aside and run again for a new listing; an "
              "image of another window or model wants its options\r\n",
              run.listingName.c_str(), run.inputName.c_str(), static_cast<unsigned>(fit.differing),
              static_cast<unsigned>(fit.lines), static_cast<unsigned>(fit.firstDiffering));
    if (run.options.warnings)
        report("WARNING: %u of the %u lines of %s show other bytes than the image holds there "
               "(the first at %o); the image is taken as it is\r\n",
               static_cast<unsigned>(fit.differing), static_cast<unsigned>(fit.lines),
               run.listingName.c_str(), static_cast<unsigned>(fit.firstDiffering));
}

// A file the run reads or writes, and what the user calls it.
struct RunFile {
    std::string name;
    const char* role; // "the image" and the like
    bool written;
};

// The files of the run, inputs first. Writing an output that is (through a link, or as a
// second name of the same file) a file the run reads or another output would put text
// over the image (perhaps the user's only copy), the globals file or the listing: the run
// ends before anything is read or written.
void refuseOutputsOverOtherFiles(const std::vector<RunFile>& files) {
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].written) continue;
        for (size_t j = 0; j < i; ++j) {
            if (!isSameFile(files[i].name, files[j].name)) continue;
            fatal(STATUS_OUTPUT, "Error: %s is the same file as %s %s\r\nError replacing %s\r\n",
                  files[i].name.c_str(), files[j].role, files[j].name.c_str(), files[i].name.c_str());
        }
    }
}

// Leftover temporary files may hold the only copy of an edit (a run killed between its two
// exchanges): they are named, never removed, and named with -q too, since the warning is
// not about the listing's content.
void warnOfLeftTemporaryFiles(const Run& run) {
    for (const std::string& name : leftTemporaryFiles(run.listingName))
        report("WARNING: %s was left by a run that did not finish and may hold an edit\r\n", name.c_str());
}

} // namespace

int runKorvand(int argc, char** argv, Run& run, FileLock& lock) {
    useBinaryOutput();
    ignoreWriteSignals();
    readCommandLine(argc, argv, run);
    run.listingName = withExtension(run.listingName, ".lst");
    EarlierListing earlier = readEarlierListing(run, lock);
    refuseCarryOntoListing(run, earlier.result != READ_MISSING);
    if (earlier.result == READ_OK)
        takeRecordedOptions(earlier.contents.data.get(), earlier.contents.length, run);
    loadImage(run.inputName, run.options, run.image);

    readRunGlobals(run);

    // A source run leaves the listing alone and replaces the source file instead.
    const std::string outputName =
        run.options.sourceOnly ? withExtension(run.listingName, ".src") : run.listingName;
    std::vector<RunFile> files = {{run.inputName, "the image", false},
                                  {runGlobalsFile(run.options), "the globals file", false}};
    for (const CarryFile& file : carryFiles(run)) {
        if (!file.written) files.push_back({file.name, file.role, false});
    }
    files.push_back({run.listingName, "the listing", !run.options.sourceOnly});
    files.push_back({outputName, "the source file", run.options.sourceOnly});
    files.push_back({crossReferenceName(run), "the cross-reference", run.options.crossReference});
    for (const CarryFile& file : carryFiles(run)) {
        if (file.written) files.push_back({file.name, file.role, true});
    }
    refuseOutputsOverOtherFiles(files);

    FileStamp seen = earlier.stamp;
    bool firstRun = false;
    {
        FileBytes text = listingText(run, earlier, firstRun);
        if (!firstRun) checkListingFits(run, text);
        warnOfLeftTemporaryFiles(run);
        // The list keeps the text, so that the comments read from it stay where they are.
        const size_t length = text.length;
        char* kept = keepListingText(run.annotations, std::move(text));
        readListing(run.annotations, run.options, run.image, kept, length);
    }
    analysisStep(run, firstRun);
    const CarryDone carry = carryStep(run);
    if (run.options.labelTargets) {
        DecodeInputs inputs = decodeInputs(run);
        labelEveryTarget(inputs);
    }
    if (run.options.sourceOnly) seen = stampFile(outputName);
    // A FIFO, a device or a folder in the output's place is left alone.
    if (seen.odd) fatal(STATUS_OUTPUT, "Error replacing %s\r\n", outputName.c_str());
    FileStamp crossReferenceSeen;
    if (run.options.crossReference) crossReferenceSeen = stampCrossReferenceFile(run);
    std::string target = followLinks(outputName);

    TemporaryFile temporary;
    if (!createTemporaryFile(target, temporary))
        fatal(STATUS_OUTPUT, "%sError creating temp .LST file %s",
              failureReason(temporary.error).c_str(), temporary.name.c_str());

    // The new text goes to the temporary file piece by piece as it is made; a failed write
    // is reported here, once the text is done, like a failure of the last piece.
    OutputFile output;
    output.file = &temporary;
    DecodeInputs inputs = decodeInputs(run);
    if (run.options.exactSource)
        writeExactSource(inputs, output);
    else
        writeListing(inputs, run.inputName, output, timestampText(), recordedOptionsLine(run.options));
    if (output.writeFailed || !writeAndClose(temporary, output.text)) {
        removeTemporaryFile(temporary);
        fatal(STATUS_OUTPUT, "%sError writing temp .LST file %s\r\n",
              failureReason(temporary.error).c_str(), temporary.name.c_str());
    }

    // Runs on one listing take turns until each has written all its files.
    if (!run.options.sourceOnly) extendLockTo(temporary, lock);
    Failure failure;
    if (!replaceIfUnchanged(temporary, target, seen, outputName, failure)) fatal(failure);
    if (run.options.crossReference) writeCrossReferenceFile(run, crossReferenceSeen, outputName);
    finishCarry(run, carry, outputName);
    // Last, where it stays in sight below the warnings.
    hintStep(run);

    std::fflush(stdout);
    return STATUS_OK;
}
