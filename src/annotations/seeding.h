// The first run's seed text: dot commands derived from the image's header and tables.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/options.h"
#include "inputs/globals.h"
#include "inputs/program_image.h"

constexpr size_t SEED_CAPACITY = 131072;

struct SeedText {
    std::string text; // never longer than SEED_CAPACITY
};

// Appends the line and CR LF when both fit into the room left; otherwise drops the line.
void appendLine(SeedText& seed, const std::string& line);

enum SeedScheme { SEED_ROM, SEED_BPGM };

void seedListing(const ProgramImage& image, const GlobalTable& globals, SeedScheme scheme,
                 SeedText& seed);

// Which seeding an image gets on its first run: a ROM in the 60000 window (or a binary
// program loaded there) the ROM scheme, another binary program the BPGM scheme, a ROM in
// another window none (false).
bool seedSchemeOf(const ProgramImage& image, const Options& options, SeedScheme& scheme);

// One entry of the keyword table as the seeding walks it, with the addresses of the
// runtime-table and parse-table words that belong to it.
struct KeywordTableEntry {
    bool hasText = false;
    std::string text; // top bits cleared, control characters as blanks
    int runtimeWord = 0;
    int parseWord = 0;
};

// The keyword table's entries, in order, that the header of the scheme leads to.
std::vector<KeywordTableEntry> readKeywordTable(const ProgramImage& image, SeedScheme scheme);
