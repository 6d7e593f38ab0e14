// The state of one walk of the flow (flow.h), shared by the walk itself (flow.cpp) and the
// search for what a routine returns with (flow_returns.cpp).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "analysis/flow.h"

namespace flow_walk {

constexpr uint8_t FIRST_JUMP = 0360;

inline uint8_t merged(uint8_t known, uint8_t incoming) { return known == incoming ? known : REGISTER_UNKNOWN; }

// The bytes [from, to) from the first to the last that a walk read or changed.
struct Span {
    int64_t from = std::numeric_limits<int64_t>::max();
    int64_t to = std::numeric_limits<int64_t>::min();
};

inline void widen(Span& span, int64_t from, int64_t to) {
    if (from >= to) return;
    span.from = std::min(span.from, from);
    span.to = std::max(span.to, to);
}
inline void widen(Span& span, const Span& other) { widen(span, other.from, other.to); }
inline bool meet(const Span& a, const Span& b) { return a.from < b.to && b.from < a.to; }

// A point of a walk on trial where no other path waits and no answer of the walk's own is
// kept: the rest of the walk is the walk from this one path over the map as it stands.
struct QuietPoint {
    PathStart path;
    Span written, targetsWritten; // by the walk before it
    int conflicts = 0;            // before it
    Span read, targetsRead;       // from it to the next quiet point
};

// What the trials of one call of followFlow have proven: the paths from which the rest of a
// walk ran into data or into the middle of an instruction, with the bytes it read (their
// roles and items; the targets marks of a table's words apart). The proof holds while the
// map has not changed on those bytes since (a trial that counted changes the map) and no
// answer of what a routine returns with has been added.
struct FailedRest {
    PathStart path;
    uint64_t trial = 0;   // the trials that counted before it
    uint64_t answers = 0; // FlowCache::answersKept when it was proven
    Span read, targetsRead;
};

struct TrialProofs {
    std::vector<uint32_t> failedAt; // by offset: 1 + index in failed; 0: none
    std::vector<FailedRest> failed;
    uint64_t counted = 0; // trials that counted, whose changes stay
    // For each byte, the last trial that counted and changed it, as a tree over the image:
    // leaf `leaves + offset`, and each node the latest of its two children.
    size_t leaves = 0;
    std::vector<uint64_t> changedIn;
};

struct Walker {
    DecodeInputs& inputs;
    const std::vector<InlineRoutine>& routines;
    ImageMap& map;
    FlowCache& cache;
    std::vector<PathStart> pending;
    // The paths behind calls, which know nothing of the register pointers: taken after
    // every other path, so that an instruction that a jump reaches with the pointers known
    // is decoded with them first.
    std::vector<PathStart> behindCalls;
    std::vector<PathStart> tableTargets; // followed afterwards, each on trial
    int conflicts = 0; // paths that ran into data or into the middle of an instruction
    // What a routine returns with as this walk found it where the answer depends on the
    // order of the search (nothing known while a routine's own paths call it); the
    // routines being searched are here too. Answers that depend on nothing but the image,
    // and those proven the same in every order, are kept for every walk (FlowCache::exits).
    std::map<int64_t, PathStart> exits;
    // The routines whose answers the search under way found depending on its order.
    std::vector<int64_t> orderAnswers;
    // Of a walk on trial whose failures are learned: what it has changed so far, what it has
    // read since its last quiet point, and its quiet points.
    TrialProofs* proofs = nullptr;
    Span written, targetsWritten, read, targetsRead;
    std::vector<QuietPoint> quiet;
};

inline void noteRead(Walker& w, int64_t from, int64_t to) { widen(w.read, from, to); }
inline void noteWrite(Walker& w, int64_t from, int64_t to) { widen(w.written, from, to); }

inline int64_t offsetOfAddress(const ProgramImage& image, uint16_t address) {
    return static_cast<int64_t>(address) - static_cast<int64_t>(image.base);
}

// Whether two registers are the same, as far as the pointers that select them are known.
inline bool sameRegister(int a, int b) { return a == REGISTER_UNKNOWN || b == REGISTER_UNKNOWN || a == b; }

// The register an instruction's operand of the kind names (REGISTER_UNKNOWN: none, or not
// known).
inline int registerOf(const Instruction& s, OperandKind kind) {
    for (int i = 0; i < s.operandCount; ++i) {
        if (s.operands[i].kind == kind) return s.operands[i].value;
    }
    return REGISTER_UNKNOWN;
}

inline bool namesRegister(const Instruction& s, int n) {
    for (int i = 0; i < s.operandCount; ++i) {
        const OperandKind kind = s.operands[i].kind;
        if ((kind == OPERAND_DATA_REGISTER || kind == OPERAND_ADDRESS_REGISTER || kind == OPERAND_INDEX_REGISTER) &&
            sameRegister(s.operands[i].value, n))
            return true;
    }
    return false;
}

// The register pointers that the routine at the offset returns with (flow_returns.cpp).
PathStart exitPointers(Walker& w, int64_t routine);

} // namespace flow_walk
