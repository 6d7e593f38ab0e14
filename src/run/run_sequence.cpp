// The order of a run. Each step either completes or ends the run with its status;
// the old listing (or source file) is replaced only by a run that reaches its end.
#include "run/run_sequence.h"

#include <csignal>
#include <cstdlib>
#include <memory>

#include "annotations/listing_reader.h"
#include "annotations/seeding.h"
#include "inputs/globals.h"
#include "output/listing_frame.h"
#include "run/command_line.h"
#include "run/console.h"
#include "run/files.h"

namespace {

const char* const TEMPORARY_NAME = "_tmp.tmp.LST";

// The globals file of the chosen model, when it can be read; silently none otherwise.
void readGlobalsFile(Run& run, LineTable& lines) {
    FileBytes contents;
    switch (readWholeFile(globalsFileName(run.options.model85), contents)) {
    case READ_OK: break;
    case READ_MISSING:
    case READ_UNREADABLE: return;
    case READ_NO_MEMORY: fatal(STATUS_GLOBALS_MEMORY, "Error allocating GLOBALS buffer\r\n");
    }
    readGlobals(contents.data.get(), contents.length, run.options.model85, lines, run.globals);
}

// The earlier listing, or for a first run the seed text made from the image.
FileBytes listingText(const Run& run) {
    FileBytes contents;
    switch (readWholeFile(run.listingName, contents)) {
    case READ_OK: return contents;
    case READ_MISSING: break;
    case READ_UNREADABLE: fatal(STATUS_OPEN, "Error reading %s\r\n", run.listingName.c_str());
    case READ_NO_MEMORY: fatal(STATUS_LISTING_MEMORY, "Error allocating LST buffer\r\n");
    }

    // The seed text has a fixed capacity, taken even when nothing is seeded.
    contents = allocateText(SEED_CAPACITY);
    if (!contents.data) fatal(STATUS_LISTING_MEMORY, "Error allocating LST buffer\r\n");
    SeedText seed;
    if (run.image.base == 060000) {
        seedListing(run.image, run.globals, SEED_ROM, seed);
    } else if (!run.options.isRom) {
        seedListing(run.image, run.globals, SEED_BPGM, seed);
    }
    seed.text.copy(contents.data.get(), seed.text.size());
    contents.length = seed.text.size();
    contents.data[contents.length] = 0;
    return contents;
}

} // namespace

int runKorvand(int argc, char** argv) {
#ifdef SIGXFSZ
    // A file size limit makes the write fail (and be reported) instead of killing the run.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    auto run = std::make_unique<Run>();
    readCommandLine(argc, argv, *run);
    loadImage(run->inputName, run->options, run->image);

    LineTable lines;
    readGlobalsFile(*run, lines);

    run->listingName = withExtension(run->listingName, ".lst");
    {
        FileBytes text = listingText(*run);
        readListing(*run, text.data.get(), text.length, lines);
    }

    int file = createOutputFile(TEMPORARY_NAME);
    if (file < 0) fatal(STATUS_OUTPUT, "Error creating temp .LST file %s", TEMPORARY_NAME);

    OutputFile output;
    writeListing(*run, output, timestampText());
    if (!writeAndClose(file, output.text)) {
        removeFile(TEMPORARY_NAME);
        fatal(STATUS_OUTPUT, "Error writing temp .LST file %s\r\n", TEMPORARY_NAME);
    }

    if (run->options.sourceOnly) run->listingName = withExtension(run->listingName, ".src");
    if (!replaceFile(TEMPORARY_NAME, run->listingName))
        fatal(STATUS_OUTPUT, "Error replacing %s\r\n", run->listingName.c_str());

    std::fflush(stdout);
    std::exit(STATUS_OK);
}
