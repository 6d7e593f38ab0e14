// Where a run takes its system symbols from: the current folder's globals file, a file
// named with --globals, the built-in table of --system-globals, or both of the last two;
// --analyze takes the built-in table where no file is read.
#pragma once

#include <string>

#include "run/run.h"

// Fills run.globals as the options say; a globals file named with --globals that cannot be
// read ends the run (status 5), and so does a lack of memory for a globals text (8).
void readRunGlobals(Run& run);

// The globals file the run reads: the one named with --globals, else the model's file in
// the current folder unless --system-globals takes the built-in table instead; "" for none.
std::string runGlobalsFile(const Options& options);
