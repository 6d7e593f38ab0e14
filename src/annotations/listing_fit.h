// Whether an earlier listing belongs to the image: its code and data lines show their
// address and object bytes, which the image must hold there. Another image's listing,
// one of another window or of another revision of the ROM shows other bytes on many
// lines; a patched byte, on one or two.
#pragma once

#include <cstddef>
#include <cstdint>

#include "inputs/program_image.h"

struct ListingFit {
    size_t lines = 0;     // code and data lines in the form the tool writes them
    size_t differing = 0; // of them, those whose address or bytes the image does not hold
    uint32_t firstDiffering = 0; // the address of the first such line
};

// Compares the body lines of the listing text (not changed, nor cut into lines) with the
// image's bytes. Lines of any other form (hand-typed code lines among them) are passed over.
ListingFit fitListing(const char* text, size_t length, const ProgramImage& image);

// Whether the listing belongs to the image: no more than a few of its lines differ. Between
// the revisions of a real ROM a twentieth of the lines or more differ, between other images
// a third or more; a patched byte changes a line or two.
bool listingBelongs(const ListingFit& fit);
