// The order of a run: command line, image, globals, listing text, annotations, output.
#pragma once

#include "base/replace_step.h"
#include "run/run.h"

// Runs the whole sequence over a fresh `run` and returns the run's exit status; a fatal
// condition ends the process on the spot. The run takes the locks on its listing into
// `lock`, which holds them until it is destroyed.
int runKorvand(int argc, char** argv, Run& run, FileLock& lock);
