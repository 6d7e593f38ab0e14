// The step of --carry: the old revision's image and listing read beside the run's own,
// their bodies matched, the old annotations carried onto the new list, and the report
// written beside the new listing.
#pragma once

#include <string>
#include <vector>

#include "base/files.h"
#include "run/run.h"

// The old image, its listing and the report, with what the run does to each, for the
// check that no output stands over another file of the run; none without --carry.
struct CarryFile {
    std::string name;
    const char* role;
    bool written;
};
std::vector<CarryFile> carryFiles(const Run& run);

// Ends the run, before anything is read beyond the listing, when --carry would write over
// the listing that the run found (`listingFound`) and --merge does not ask for it.
void refuseCarryOntoListing(const Run& run, bool listingFound);

// What the carry leaves for the end of the run.
struct CarryDone {
    bool done = false;
    std::string reportText;
    std::string summary;
    FileStamp reportSeen;
};

// Reads the old side (its image with the run's window, and the model of --carry-model or
// the run's; its listing, which must fit it), matches the bodies and carries the old
// annotations onto the run's. Ends the run when the old side cannot be read or its
// listing is not one of it. Does nothing without --carry.
CarryDone carryStep(Run& run);

// Writes the report beside the listing (through a temporary file, like the other outputs)
// and prints the summary; `replaced` is the listing or source file this run has put in place.
void finishCarry(const Run& run, const CarryDone& carry, const std::string& replaced);
