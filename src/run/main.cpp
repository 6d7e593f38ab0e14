// The korvand entry point: everything happens in the run sequence.
#include "base/process.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
    prepareMemory();
    // The run's state lives until the process ends, which releases it whole; released
    // record by record, a large listing's annotations would cost a good part of the run.
    static Run* const run = new Run();
    return runKorvand(argc, argv, *run);
}
