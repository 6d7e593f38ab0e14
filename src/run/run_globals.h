// Where a run takes its system symbols from: the current folder's globals file, a file
// named with --globals, the built-in table of --system-globals, or both of the last two.
#pragma once

#include "run/run.h"

// Fills run.globals as the options say; a globals file named with --globals that cannot be
// read ends the run (status 5), and so does a lack of memory for a globals text (8).
void readRunGlobals(Run& run);
