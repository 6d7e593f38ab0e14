#include "run/run_sequence.h"

#include <cstdlib>

int runKorvand(int, char**) { std::exit(0); }
