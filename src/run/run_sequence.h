// The order of a run: command line, image, globals, listing text, annotations, output.
#pragma once

// Runs the whole sequence and ends the process with the run's exit status.
[[noreturn]] int runKorvand(int argc, char** argv);
