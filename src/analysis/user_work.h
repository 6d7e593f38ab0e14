// What the user wrote in a listing, for an analysis run on it: the analysis's own parts of
// the records (marked in the listing) are taken out, to be decided again; what is left is
// the user's, which the analysis keeps as it is and follows. The user's code regions are
// entry points; so are the user's labels on bytes that nothing else decides.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/flow.h"
#include "analysis/image_map.h"
#include "disasm/disasm_state.h"

// A region directive of the user's, and the bytes it covers as the listing read shows
// them: from its address up to the next region directive (the user's or the analysis's),
// or the image's end.
struct UserRegion {
    int64_t first = 0; // image offsets
    int64_t end = 0;
    AnnotationKind kind = KIND_COD;
    uint16_t count = 0;
    bool ofRom = false;
    uint8_t arp = REGISTER_UNKNOWN; // the pointers the user assumes at its first line
    uint8_t drp = REGISTER_UNKNOWN;
};

struct UserWork {
    std::vector<UserRegion> regions;    // in address order
    std::vector<PathStart> labels;      // the user's labels in the image
    // What the analysis found: the labels it took as entries whose paths ran into data or
    // into the middle of an instruction, so that it did not follow them.
    std::vector<int64_t> unfollowed;
};

// Finds the user's regions and labelled code lines in the list as read, then takes every
// part the analysis made out of it; a record left with nothing goes.
UserWork takeUserWork(DecodeInputs& inputs);

// Marks the user's regions in the map: their bytes the user's code or data, a data
// region's bytes one item of its kind, so that no path runs into them.
void markUserRegions(const UserWork& work, ImageMap& map);

// The path starts that the user's work gives: each code region's first line (with the
// pointers the user assumes there), and each label on bytes that the map leaves free (so
// that a label on a table that the analysis has found to be data is no entry, whatever an
// earlier listing showed there) outside the user's data.
std::vector<PathStart> userCodeStarts(const UserWork& work);
std::vector<PathStart> userLabelStarts(const UserWork& work, const ImageMap& map);
