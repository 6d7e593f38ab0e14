// A pass over the body that only collects what its lines refer to.
#include "disasm/body_pass.h"

#include <algorithm>

#include "disasm/line_decoder.h"
#include "inputs/machine.h"

namespace {

constexpr size_t ADDRESSES = 0x10000;

} // namespace

bool bodyContinues(const ProgramImage& image, const DisasmState& state) {
    if (static_cast<int64_t>(image.base) + state.itemOffset > HIGHEST_ADDRESS) return false;
    return (state.position >> 16) - image.base < image.size;
}

void collectReferences(DecodeInputs& inputs, uint32_t start, LineReferences& references) {
    references.references.clear();
    references.lineStarts.clear();
    readBody(inputs, start, true, [&](const DisasmState& state) {
        const BodyLine& line = state.line;
        if (line.isComment) return;
        references.lineStarts.push_back(static_cast<uint16_t>(line.address));
        if (line.refers) references.references.push_back(referenceOf(line));
    });
}

BodyTargets findBodyTargets(const LineReferences& references, uint32_t start, uint32_t end) {
    start = static_cast<uint32_t>(start & HIGHEST_ADDRESS); // as keepBody takes it
    std::vector<bool> lineStart(ADDRESSES, false);
    for (uint16_t address : references.lineStarts) lineStart[address] = true;
    std::vector<bool> wanted(ADDRESSES, false);
    for (const LineReference& reference : references.references) {
        if (wantsLabel(reference) && reference.target >= start && reference.target < end) wanted[reference.target] = true;
    }
    BodyTargets targets;
    for (size_t address = 0; address < ADDRESSES; ++address) {
        if (!wanted[address]) continue;
        if (lineStart[address])
            targets.atLineStart.push_back(static_cast<uint16_t>(address));
        else
            ++targets.insideLine;
    }
    return targets;
}

// ---- The body kept line by line ----

namespace {

bool wantsLabelIn(const KeptBody& body, const KeptLine& line) {
    return line.refers && wantsLabel(line.reference) && line.reference.target >= body.start &&
           line.reference.target < body.end;
}

bool hasLabel(const AnnotationList& annotations, uint32_t address) {
    return labelledAt(annotations, address) != nullptr;
}

void markChanged(KeptBody& body, uint32_t address) {
    if (body.isChanged[address]) return;
    body.isChanged[address] = true;
    body.changed.push_back(static_cast<uint16_t>(address));
}

LineCarry carryOf(const DisasmState& state) {
    return {state.position, state.currentAnnotation, state.regionKind, state.previousKind,
            state.currentArp, state.currentDrp};
}

// The decoder's state at the start of the line at `address`: the body's first line starts
// from the list's head as it is now (a record may have come in front). What the decoding
// has learnt of the list's tail is kept: looking for the last record that sets the region
// can take a walk over the whole list.
DisasmState stateAt(DecodeInputs& inputs, const KeptBody& body, uint32_t address) {
    DisasmState state;
    state.quiet = true;
    if (body.tailKnown) {
        state.tailKnown = true;
        state.lastNonSymbol = lastNonSymbol(inputs.annotations);
        state.lastRegionRecord = body.lastRegionRecord;
    }
    if (address == body.start) {
        state.position = body.start << 16;
        state.currentAnnotation = inputs.annotations.head;
        return state;
    }
    const LineCarry& carry = body.lines[address].before;
    state.position = carry.position;
    state.currentAnnotation = carry.cursor;
    state.regionKind = carry.regionKind;
    state.previousKind = carry.previousKind;
    state.currentArp = carry.arp;
    state.currentDrp = carry.drp;
    return state;
}

// Reads the lines of one address, its full-line comments and its code or data line.
KeptLine readAddress(DecodeInputs& inputs, DisasmState& state) {
    KeptLine line;
    line.before = carryOf(state);
    do {
        readLine(inputs, state);
    } while (state.line.isComment && bodyContinues(inputs.image, state));
    line.starts = !state.line.isComment;
    if (line.starts && state.line.refers) {
        line.refers = true;
        line.reference = referenceOf(state.line);
    }
    line.next = bodyContinues(inputs.image, state) ? keyAddress(state.position) : BODY_ENDS;
    return line;
}

// Whether the decoding that carries this into its next line can have met the record with
// this key: a line's walk over the list stops at the first record at or after its position.
bool mayHaveMet(const LineCarry& carry, uint32_t key) {
    return carry.cursor == nullptr || carry.cursor->key >= key;
}

// The last line at or before the line start `address` whose decoding cannot depend on the
// record at `address`: the walk that brought the decoder there stopped before that record.
uint32_t restartFor(const KeptBody& body, uint32_t address) {
    const uint32_t key = addressKey(address);
    uint32_t at = address;
    while (at > body.start && !body.lines[at].starts) --at;
    while (at != body.start && mayHaveMet(body.lines[at].before, key)) at = body.lines[at].previous;
    return at;
}

// Puts `fresh` (lines from `from` on, in order, decoded up to `state`) in place of the
// kept lines from `from` up to `stop` (a kept line start, or BODY_ENDS).
void replaceLines(KeptBody& body, uint32_t from, uint32_t stop, std::vector<KeptLine>& fresh,
                  const DisasmState& state) {
    if (state.tailKnown && !body.tailKnown) {
        body.tailKnown = true;
        body.lastRegionRecord = state.lastRegionRecord;
    }
    uint32_t previous = body.lines[from].starts ? body.lines[from].previous : from;
    for (uint32_t at = from; at != stop && at < ADDRESSES && body.lines[at].starts;) {
        KeptLine& old = body.lines[at];
        if (wantsLabelIn(body, old)) --body.wanting[old.reference.target];
        at = old.next;
        old = KeptLine{};
    }
    for (KeptLine& line : fresh) {
        const uint32_t address = keyAddress(line.before.position);
        line.previous = previous;
        previous = address;
        if (wantsLabelIn(body, line) && body.wanting[line.reference.target]++ == 0)
            markChanged(body, line.reference.target);
        markChanged(body, address);
        body.lines[address] = line;
    }
    if (stop < ADDRESSES) body.lines[stop].previous = previous;
}

} // namespace

void keepBody(DecodeInputs& inputs, uint32_t start, uint32_t end, KeptBody& body) {
    // Addresses are 16-bit: the body of a binary program whose header ends at the top of
    // the address space starts at 0, where the decoder takes it, and so do its lines here.
    body.start = static_cast<uint32_t>(start & HIGHEST_ADDRESS);
    body.end = end;
    body.lines.assign(ADDRESSES, KeptLine{});
    body.wanting.assign(ADDRESSES, 0);
    body.isChanged.assign(ADDRESSES, false);
    body.changed.clear();
    DisasmState state = stateAt(inputs, body, body.start);
    std::vector<KeptLine> fresh;
    do {
        fresh.push_back(readAddress(inputs, state));
    } while (fresh.back().next != BODY_ENDS);
    replaceLines(body, body.start, BODY_ENDS, fresh, state);
}

std::vector<uint16_t> newTargets(KeptBody& body, const AnnotationList& annotations) {
    std::sort(body.changed.begin(), body.changed.end());
    std::vector<uint16_t> targets;
    for (uint16_t address : body.changed) {
        body.isChanged[address] = false;
        if (body.wanting[address] > 0 && body.lines[address].starts && !hasLabel(annotations, address))
            targets.push_back(address);
    }
    body.changed.clear();
    return targets;
}

void decodeAgainAt(DecodeInputs& inputs, KeptBody& body, const std::vector<uint16_t>& addresses) {
    std::vector<KeptLine> fresh;
    size_t next = 0; // the first address not yet decoded past
    while (next < addresses.size()) {
        const uint32_t from = restartFor(body, addresses[next]);
        DisasmState state = stateAt(inputs, body, from);
        // Past the changed line, the first kept line that the decoding meets in the same
        // state decodes as it did, and so does every line after it. The kept lines before
        // the next changed line that the decoding has not reached are decoded from its own
        // restart on.
        uint32_t stop = BODY_ENDS;
        fresh.clear();
        for (;;) {
            fresh.push_back(readAddress(inputs, state));
            if (fresh.back().next == BODY_ENDS) break;
            const LineCarry carry = carryOf(state);
            const uint32_t at = keyAddress(carry.position);
            if (at > addresses[next] && body.lines[at].starts && body.lines[at].before == carry) {
                stop = at;
                break;
            }
        }
        replaceLines(body, from, stop, fresh, state);
        while (next < addresses.size() && addresses[next] < stop) ++next;
    }
}

size_t targetsInsideLines(const KeptBody& body, const AnnotationList& annotations) {
    size_t inside = 0;
    for (uint32_t address = 0; address < ADDRESSES; ++address) {
        if (body.wanting[address] > 0 && !body.lines[address].starts && !hasLabel(annotations, address)) ++inside;
    }
    return inside;
}
