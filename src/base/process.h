// The process as a whole.
#pragma once

// Sets up the allocator for one run, called once, first thing. Memory the run gives back
// is kept for its next requests rather than returned to the system and faulted in again
// (a run frees the old listing's text just before it builds the new one), and on Linux
// the heap may be backed by large pages, so that the megabytes a large listing takes cost
// a few page faults rather than thousands. A system without such settings goes on as it is.
void prepareMemory();
