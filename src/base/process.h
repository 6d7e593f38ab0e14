// The process as a whole.
#pragma once

// Asks the allocator to keep memory that the run gives back for its next requests, rather
// than return it to the system and fault fresh pages in again: a run frees the old
// listing's text just before it builds the new one of about the same size. Called once,
// first thing; a system without such a setting goes on as it is.
void reuseFreedMemory();
