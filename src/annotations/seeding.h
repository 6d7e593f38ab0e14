// The first run's seed text: dot commands derived from the image's header and tables.
#pragma once

#include <cstddef>
#include <string>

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
