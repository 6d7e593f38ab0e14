// The step of --analyze in a run.
#pragma once

#include "run/run.h"

// On a first run, analyzes the image into the annotations read from the seed's names and
// comments, marks where each run of undecided bytes starts with a full-line comment, and
// tells how many bytes became code, text and other data, and where the first undecided
// regions start (unless warnings are off); on a later run given --analyze, warns once that
// the listing's annotations stand.
void analysisStep(Run& run, bool firstRun);
