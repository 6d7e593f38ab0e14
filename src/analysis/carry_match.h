// Matching the body lines of two revisions of a ROM, so that the annotations of one can be
// carried to the other: which line of the new image is which line of the old one, and how
// sure that is.
//
// Each body is decoded as its own listing shows it, and each line keeps two hashes: of its
// bytes, and of its shape, the bytes with every address of the image's own range masked
// (a system name compared by its name instead, so that builds for two models match where
// they call the same routine). Lines are tied first where runs of four lines have bytes
// found once on each side; between those anchors only equal bytes are aligned, again by
// unique runs and, in a small gap, by the longest common sequence; what is left is aligned
// the same way by shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "disasm/disasm_state.h"

struct CarryLine {
    uint32_t address = 0;
    uint32_t length = 0;
    uint64_t exact = 0;        // its bytes (and the kind of its item)
    uint64_t shape = 0;        // the same with the image's own addresses masked
    bool refersInside = false; // it names an address of the image's own range: `target`
    uint16_t target = 0;
};

// The code and data lines of the body (full-line comments left out), quietly.
std::vector<CarryLine> carryLines(DecodeInputs& inputs);

enum MatchQuality : uint8_t {
    MATCH_NONE,
    MATCH_EXACT,  // the same bytes
    MATCH_MASKED, // the same shape only: the addresses it names differ
};

struct CarryMatch {
    std::vector<int32_t> newOf;          // by old line: its new line, -1 for none
    std::vector<int32_t> oldOf;          // by new line: its old line, -1 for none
    std::vector<MatchQuality> quality;   // by old line
    // By old line: a short run of matched lines whose shift (new address less old) is
    // neither its neighbours' before nor after: a match to check.
    std::vector<bool> island;
};

CarryMatch matchLines(const std::vector<CarryLine>& old, const std::vector<CarryLine>& now);

// Runs shorter than this that shift alone are islands.
constexpr size_t ISLAND_LINES = 4;

// The line of `lines` (ascending, as carryLines gives them) that holds the address, or -1.
int32_t lineHolding(const std::vector<CarryLine>& lines, uint32_t address);
