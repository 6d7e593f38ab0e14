// The hint line: when a ROM image shows by its own bytes that the run's window or model
// options are wrong, one line names the options to use.
#pragma once

#include <string>

#include "base/options.h"
#include "inputs/image_marks.h"
#include "run/run.h"

// The hint line (with its line end) for a run with these options on an image with these
// marks; "" when the options fit what the image shows.
std::string optionHint(const ImageMarks& marks, const Options& options);

// Prints the hint of a ROM run, quiet or not: -q silences the warnings about the
// listing's content, and the hint is none of them.
void hintStep(const Run& run);
