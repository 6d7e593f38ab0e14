// Placeholder: replaced by the real implementation.
#include "annotations/seeding.h"
void appendLine(SeedText&, const std::string&) {}
void seedListing(const ProgramImage&, const GlobalTable&, SeedScheme, SeedText&) {}
