// The body as a whole: where it ends, and a pass over it that only collects what its
// lines refer to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "disasm/disasm_state.h"
#include "disasm/line_decoder.h"
#include "disasm/line_references.h"

// After a line is decoded: whether another one follows. The body ends when the position
// leaves the image, or would pass the top of the address space (the 16-bit position would
// wrap back into the image).
bool bodyContinues(const ProgramImage& image, const DisasmState& state);

// Decodes the body from address `start` (its first line's), handing each line's state to
// `take`, one line per decodeLine call until the body ends. `references`, when given,
// collects what the lines refer to.
template <typename Take>
void decodeBody(DecodeInputs& inputs, uint32_t start, LineReferences* references, Take&& take) {
    DisasmState state;
    state.position = start << 16;
    state.currentAnnotation = inputs.annotations.head;
    state.references = references;
    do {
        decodeLine(inputs, state);
        take(state);
    } while (bodyContinues(inputs.image, state));
}

// Decodes the body from `start` (its first address) as the listing shows it, writing
// nothing and printing nothing, and fills `references` (emptied first) with every line
// start and every reference the lines make.
void collectReferences(DecodeInputs& inputs, uint32_t start, LineReferences& references);

// Whether a reference may get a label at its target: an address that the line shows as a
// number where a label would stand (no forced name, no other ROM's address, no literal).
inline bool wantsLabel(const LineReference& reference) {
    return reference.kind != REF_LITERAL && reference.naming == NOT_NAMED;
}

// The targets of the references that want a label, sorted out by where they fall in the
// body [start, end): at a line start, or inside a line.
struct BodyTargets {
    std::vector<uint16_t> atLineStart; // ascending, each once
    size_t insideLine = 0;             // distinct addresses
};
BodyTargets findBodyTargets(const LineReferences& references, uint32_t start, uint32_t end);
