// The korvand entry point: everything happens in the run sequence.
#include "run/run_sequence.h"

int main(int argc, char** argv) {
    return runKorvand(argc, argv);
}
