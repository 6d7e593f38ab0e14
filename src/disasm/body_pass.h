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

// Reads the body from address `start` (its first line's), handing each line's state to
// `take` (state.line), one line per readLine call until the body ends; writes no text.
// `quiet`: no warnings or errors are printed.
template <typename Take>
void readBody(DecodeInputs& inputs, uint32_t start, bool quiet, Take&& take) {
    DisasmState state;
    state.position = start << 16;
    state.currentAnnotation = inputs.annotations.head;
    state.quiet = quiet;
    do {
        readLine(inputs, state);
        take(state);
    } while (bodyContinues(inputs.image, state));
}

// The same with each line's text in state.lineBuffer, and the messages printed.
template <typename Take>
void decodeBody(DecodeInputs& inputs, uint32_t start, Take&& take) {
    readBody(inputs, start, false, [&](DisasmState& state) {
        writeLineText(inputs, state);
        take(state);
    });
}

// What a code or data line refers to, when it names an address (or a value).
inline LineReference referenceOf(const BodyLine& line) {
    return {static_cast<uint16_t>(line.address), line.reference.target, line.reference.kind, line.name.naming};
}

// Reads the body from `start` (its first address) as the listing shows it, writing
// nothing and printing nothing, and fills `references` (emptied first) with every line
// start and every reference the lines make.
void collectReferences(DecodeInputs& inputs, uint32_t start, LineReferences& references);

// Whether a reference may get a label at its target: an address that the line shows as a
// number where a label would stand (no forced name, no other ROM's address, no literal, no
// indexed operand's displacement).
inline bool wantsLabel(const LineReference& reference) {
    return reference.kind != REF_LITERAL && reference.naming == NOT_NAMED && !isDisplacement(reference);
}

// The targets of the references that want a label, sorted out by where they fall in the
// body [start, end): at a line start, or inside a line.
struct BodyTargets {
    std::vector<uint16_t> atLineStart; // ascending, each once
    size_t insideLine = 0;             // distinct addresses
};
BodyTargets findBodyTargets(const LineReferences& references, uint32_t start, uint32_t end);

// ---- The body kept line by line ----
//
// Labelling targets decodes the body, labels what its lines refer to, and decodes again,
// until no new target appears. A label changes how the lines from its address on decode
// (it resets the register pointers), but after a few lines the decoding falls back in step
// with the old one: same position, same decoder state. So the body is kept, each address's
// lines with the decoder state they start from, and only the lines in between are decoded
// again.

// What the decoder carries from one line into the next. With the annotations and the
// image it is all a line's decoding depends on.
struct LineCarry {
    uint32_t position = 0;
    Annotation* cursor = nullptr;
    AnnotationKind regionKind = KIND_COD;
    AnnotationKind previousKind = KIND_COD;
    uint8_t arp = REGISTER_UNKNOWN;
    uint8_t drp = REGISTER_UNKNOWN;
    bool operator==(const LineCarry&) const = default;
};

// No line follows: the body ends.
constexpr uint32_t BODY_ENDS = 0x10000;

// The lines of one address: its full-line comments, then the code or data line that
// starts there. A line names at most one address (its one 16-bit operand).
struct KeptLine {
    bool starts = false; // a code or data line starts at the address
    bool refers = false; // and names an address: `reference`
    LineReference reference;
    LineCarry before;      // what the decoder carries into the address's first line
    uint32_t next = 0;     // the next line's address, or BODY_ENDS
    uint32_t previous = 0; // the line's before this one (the first line's own address)
};

struct KeptBody {
    uint32_t start = 0; // the body's first address
    uint32_t end = 0;   // the first address after the image
    std::vector<KeptLine> lines;   // by address
    std::vector<uint32_t> wanting; // by address: how many lines refer there and want a label
    // Addresses where a line starts or a target became wanted since newTargets last looked.
    std::vector<uint16_t> changed;
    std::vector<bool> isChanged;
    // The last record that sets the region, once a decoding has looked for it (see
    // DisasmState): labels add no such record, so it holds for every later decoding.
    bool tailKnown = false;
    const Annotation* lastRegionRecord = nullptr;
};

// Reads the body from `start` (its first address) to the image's `end`, quietly, and
// keeps its lines.
void keepBody(DecodeInputs& inputs, uint32_t start, uint32_t end, KeptBody& body);

// The targets that became wanted where lines start, since the last call (after keepBody:
// all of them), that have no label yet: ascending, each once. Together with those given
// to an earlier call, these are what findBodyTargets would find at line starts.
std::vector<uint16_t> newTargets(KeptBody& body, const AnnotationList& annotations);

// Decodes the body again where it changes after labels were given at these line starts
// (ascending; a label record added, or a label put on a record): from the last line
// before each whose decoding cannot depend on that record, until the lines fall back in
// step with the kept ones.
void decodeAgainAt(DecodeInputs& inputs, KeptBody& body, const std::vector<uint16_t>& addresses);

// The distinct addresses inside lines that lines refer to and want a label there.
size_t targetsInsideLines(const KeptBody& body, const AnnotationList& annotations);
