// The bytes no path of the analysis reached and no rule made data: the listing shows them
// as the region they stand in, and a full-line comment in front of each run says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/image_map.h"
#include "disasm/disasm_state.h"

// One run of undecided bytes, as addresses: [first, last].
struct UndecidedRun {
    uint32_t first = 0;
    uint32_t last = 0;
};

// The runs of free bytes of the body (from image offset `first` on), in address order.
std::vector<UndecidedRun> undecidedRuns(const ImageMap& map, const ProgramImage& image, int64_t first);

// The comment that marks a run where it starts, as the listing shows it.
std::string undecidedComment(const UndecidedRun& run);

// Puts that comment in front of each run's first line, after any full-line comments the
// line has.
void markUndecided(DecodeInputs& inputs, const std::vector<UndecidedRun>& runs);
