// The korvand entry point: everything happens in the run sequence.
#include "base/process.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
    prepareMemory();
    // The run's state lives until the process ends, which releases it whole; released
    // record by record, a large listing's annotations would cost a good part of the run.
    static Run* const run = new Run();
    // The locks on the listing are let go (and its lock file removed) as the process ends,
    // however the run ends: a fatal condition ends it with std::exit, which destroys static
    // objects but none of a function's own.
    static FileLock lock;
    return runKorvand(argc, argv, *run, lock);
}
