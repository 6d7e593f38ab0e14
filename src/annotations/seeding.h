// The first run's seed text: dot commands derived from the image's header and tables.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/options.h"
#include "inputs/globals.h"
#include "inputs/header_tables.h"
#include "inputs/program_image.h"

constexpr size_t SEED_CAPACITY = 131072;

struct SeedText {
    std::string text; // never longer than SEED_CAPACITY
};

// Appends the line and CR LF when both fit into the room left; otherwise drops the line.
void appendLine(SeedText& seed, const std::string& line);

// The seed text of an image whose header has this layout (header_tables.h).
void seedListing(const ProgramImage& image, const GlobalTable& globals, HeaderLayout layout, SeedText& seed);

