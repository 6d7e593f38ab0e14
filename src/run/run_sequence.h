// The order of a run: command line, image, globals, listing text, annotations, output.
#pragma once

// Runs the whole sequence and returns the run's exit status; a fatal condition ends the
// process on the spot.
int runKorvand(int argc, char** argv);
