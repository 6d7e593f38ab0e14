// Reads a listing (or the seed text) back into the annotation list.
#pragma once

#include <cstddef>

#include "inputs/text_lines.h"
#include "run/run.h"

// text[length] must be a zero byte; the text is cut into lines in place.
void readListing(Run& run, char* text, size_t length, LineTable& lines);
