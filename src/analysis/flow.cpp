// The flow of control through the image (flow.h).
#include "analysis/flow.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "analysis/flow_walker.h"
#include "disasm/instruction_decoder.h"
#include "inputs/opcode_table.h"
#include "inputs/machine.h"
#include "inputs/machine_facts.h"

namespace {

using namespace flow_walk;


void addPath(Walker& w, int64_t offset, uint8_t arp, uint8_t drp, bool target) {
    if (!inImage(w.map, offset)) return;
    if (target) {
        keepForUndo(w.map, offset, offset + 1);
        w.map.isTarget[static_cast<size_t>(offset)] = true;
        widen(w.targetsWritten, offset, offset + 1);
    }
    w.pending.push_back({offset, arp, drp});
}

// Whether a word of a table outside the image is a routine of another system ROM (or of
// ROM 0, the system's own option ROM), which a system ROM's tables hold among its own:
// named by a global below the top of the option ROMs' window.
bool otherSystemRomWord(const DecodeInputs& inputs, uint16_t word) {
    const ProgramImage& image = inputs.image;
    return inputs.options.isRom && image.base < SYSTEM_ROMS_END && word < SYSTEM_ROMS_END + ROM_WINDOW_SIZE &&
           findGlobalByValue(inputs.globals, image, word, false) != nullptr;
}

// The table of DEF words behind an indexed call: every word from the table's address on
// that points into the image (or, in a system ROM, names a routine of another one) and
// lies on free bytes; each word's target in the image is a path start.
void followTable(Walker& w, uint16_t table) {
    const ProgramImage& image = w.inputs.image;
    for (int64_t at = offsetOfAddress(image, table);; at += WORD_BYTES) {
        noteRead(w, at, at + WORD_BYTES);
        if (!isFreeRange(w.map, at, WORD_BYTES)) return;
        widen(w.targetsRead, at, at + 1);
        if (at != offsetOfAddress(image, table) && w.map.isTarget[static_cast<size_t>(at)]) return;
        const uint16_t word = imageWord(image, at);
        const int64_t target = offsetOfAddress(image, word);
        const bool inside = inImage(w.map, target);
        if ((!inside && !otherSystemRomWord(w.inputs, word)) || (target >= at && target < at + WORD_BYTES)) return;
        claimData(w.map, at, WORD_BYTES, KIND_DEF, 0);
        noteWrite(w, at, at + WORD_BYTES);
        if (inside) w.tableTargets.push_back({target, REGISTER_UNKNOWN, REGISTER_UNKNOWN, false});
    }
}

// JSB Xn,0 with Xn the register `n`: a call of the address the register holds.
bool callsThroughRegister(const Instruction& s, int n) {
    return s.opcode == OPCODE_JSB_INDEXED && s.reference.target == INDEXED_CALL_OF_A_WORD &&
           sameRegister(registerOf(s, OPERAND_INDEX_REGISTER), n);
}

// A literal that is an address: two bytes into a known register.
bool addressLiteral(const Instruction& s) {
    return s.operandCount >= 2 && s.operands[1].kind == OPERAND_LITERAL && s.operands[1].length == WORD_BYTES &&
           registerOf(s, OPERAND_DATA_REGISTER) != REGISTER_UNKNOWN;
}

// LDM Rn,=A: the code that the rest of its path calls through Rn, by JSB Xn,0 (A) or by a
// GTO through it, LDM R4,Rn (A + 1, as a GTO's), before anything else names Rn, and
// before the path leaves by RTN, GTO or a call; -1 when none. The path falls through
// conditional jumps and follows JMPs, for a few instructions.
int64_t calledPointer(Walker& w, const Instruction& load, int64_t next) {
    constexpr int LOOK_AHEAD = 16;
    constexpr uint8_t OPCODE_LDM_REGISTER = 0241;
    const ProgramImage& image = w.inputs.image;
    const int n = registerOf(load, OPERAND_DATA_REGISTER);
    const int64_t pointer = offsetOfAddress(image, static_cast<uint16_t>(load.operands[1].value));
    uint8_t arp = load.after.arp, drp = load.after.drp;
    for (int step = 0; step < LOOK_AHEAD && inImage(w.map, next); ++step) {
        const Instruction s = cachedStep(w.inputs, w.cache, next, arp, drp);
        if (callsThroughRegister(s, n)) return pointer;
        if (s.opcode == OPCODE_LDM_REGISTER && registerOf(s, OPERAND_DATA_REGISTER) == DRP_OF_GTO &&
            registerOf(s, OPERAND_ADDRESS_REGISTER) == n)
            return pointer + 1;
        if (s.opcode == OPCODE_RTN || s.isGto || s.opcode == OPCODE_JSB_LITERAL || s.opcode == OPCODE_JSB_INDEXED ||
            namesRegister(s, n))
            return -1;
        arp = s.after.arp;
        drp = s.after.drp;
        next = s.opcode == OPCODE_JMP && leadsToAddress(s) ? offsetOfAddress(image, s.reference.target) : next + s.length;
    }
    return -1;
}

// ADM Rn,=T, LDMD Rn,Rn, JSB Xn,0: a call through the word of the table T that the index
// in Rn picks.
bool indexesTable(Walker& w, const Instruction& add, int64_t next) {
    constexpr uint8_t OPCODE_ADM_LITERAL = 0313;
    constexpr uint8_t OPCODE_LDMD_REGISTER = 0245;
    if (add.opcode != OPCODE_ADM_LITERAL || !addressLiteral(add)) return false;
    const int n = registerOf(add, OPERAND_DATA_REGISTER);
    const Instruction load = cachedStep(w.inputs, w.cache, next, add.after.arp, add.after.drp);
    if (load.opcode != OPCODE_LDMD_REGISTER || !sameRegister(registerOf(load, OPERAND_DATA_REGISTER), n) ||
        !sameRegister(registerOf(load, OPERAND_ADDRESS_REGISTER), n))
        return false;
    return callsThroughRegister(cachedStep(w.inputs, w.cache, next + load.length, load.after.arp, load.after.drp), n);
}

// The bytes of a code fragment at the offset: instructions that neither jump nor call, up
// to the RTN that ends them, at most a few bytes; 0 when they are none.
int64_t fragmentLength(Walker& w, int64_t offset, RegisterPointers pointers) {
    constexpr int64_t LONGEST_FRAGMENT = 8;
    for (int64_t at = offset; at < offset + LONGEST_FRAGMENT && inImage(w.map, at);) {
        const Instruction s = cachedStep(w.inputs, w.cache, at, pointers.arp, pointers.drp);
        at += s.length;
        if (s.opcode == OPCODE_RTN) return at - offset;
        if (s.opcode >= FIRST_JUMP || s.isGto || s.opcode == OPCODE_JSB_LITERAL || s.opcode == OPCODE_JSB_INDEXED)
            return 0;
        pointers = s.after;
    }
    return 0;
}

// JSB Xn,ADDR with ADDR not 0 calls the code at ADDR plus the index: a table of short
// fragments of code, each ending in RTN. The one at ADDR is an entry point on trial, and
// so is each behind it as long as their bytes are free and they are as long as the first.
void followFragments(Walker& w, const Instruction& call) {
    const int64_t first = offsetOfAddress(w.inputs.image, call.reference.target);
    if (!inImage(w.map, first)) return;
    w.tableTargets.push_back({first, call.selected.arp, call.selected.drp, false});
    const int64_t length = fragmentLength(w, first, call.selected);
    if (length == 0) return;
    for (int64_t at = first + length; fragmentLength(w, at, call.selected) == length; at += length) {
        noteRead(w, at, at + length);
        if (!isFreeRange(w.map, at, length)) return;
        w.tableTargets.push_back({at, call.selected.arp, call.selected.drp, false});
    }
}

// The in-line parameters behind a call at `after`; returns the offset behind them, or -1
// when they do not fit on free bytes (the path ends there).
int64_t takeParameters(Walker& w, const InlineParameters& parameters, int64_t after) {
    noteRead(w, after, after + inlineLength(parameters));
    if (!isFreeRange(w.map, after, inlineLength(parameters))) return -1;
    noteWrite(w, after, after + inlineLength(parameters));
    int64_t at = after;
    // The first word is followed by the number of the ROM its address belongs to: the
    // system's (0), the image's own, or another ROM's, which no label of this image names.
    for (int i = 0; i < parameters.definitionWords; ++i, at += WORD_BYTES) {
        claimData(w.map, at, WORD_BYTES, KIND_DEF, 0, i == 0);
        // A routine of the image's own: an entry point on trial, as a table's.
        if (i == 0 && ownRomDefinition(w.inputs.image, at))
            w.tableTargets.push_back({offsetOfAddress(w.inputs.image, imageWord(w.inputs.image, at)),
                                      REGISTER_UNKNOWN, REGISTER_UNKNOWN, false});
    }
    for (int i = 0; i < parameters.bytes; ++i, ++at) claimData(w.map, at, 1, KIND_BYT, 0);
    return at;
}

// Whether a path has come to the instruction that starts at the offset: an item of code,
// which only the flow makes (so a walk need not mark them anew, which would cost a pass
// over the whole image for each of its many trial walks).
bool reached(const ImageMap& map, size_t at) { return map.role[at] == ROLE_CODE && map.itemStart[at]; }

// A path that comes to a prefix merged into a reached instruction, or to its opcode:
// the prefixes split off there (flow.h) as items of their own, reached as it was.
bool splitAtPrefix(Walker& w, int64_t offset) { return splitMergedPrefixes(w.inputs.image, w.map, offset); }

// Whether a reached instruction starts among the prefixes that the instruction at the
// offset would merge.
bool mergesOverReached(const Walker& w, int64_t offset, const Instruction& s) {
    for (int64_t o = offset + 1; o <= offset + s.prefixBytes && inImage(w.map, o); ++o) {
        if (reached(w.map, static_cast<size_t>(o)) || w.map.pinned[static_cast<size_t>(o)]) return true;
    }
    return false;
}

// Whether an instruction of `length` bytes at the offset would run across a pinned entry.
bool runsAcrossPinned(const ImageMap& map, int64_t offset, int64_t length) {
    for (int64_t o = offset + 1; o < offset + length && inImage(map, o); ++o) {
        if (map.pinned[static_cast<size_t>(o)]) return true;
    }
    return false;
}



// Marks the instruction at the start and queues where its paths go.
void step(Walker& w, const PathStart& start) {
    ImageMap& map = w.map;
    const size_t at = static_cast<size_t>(start.offset);
    uint8_t arp = start.arp;
    uint8_t drp = start.drp;
    int64_t length = 0;
    ++w.cache.counts.steps;
    noteRead(w, start.offset, start.offset + 1);
    keepForUndo(map, start.offset, start.offset + 1);
    if (!reached(map, at) && map.role[at] == ROLE_CODE) {
        noteRead(w, start.offset - MOST_MERGED_PREFIXES, start.offset);
        if (splitAtPrefix(w, start.offset)) {
            noteWrite(w, start.offset - MOST_MERGED_PREFIXES, start.offset + 1);
            // The pointers the prefixes in front leave meet those of the path that came here.
            w.pending.push_back({start.offset, map.arp[at], map.drp[at], start.mayEnd});
            map.arp[at] = arp;
            map.drp[at] = drp;
            return;
        }
    }
    if (!reached(map, at) && map.role[at] != ROLE_FREE) {
        if (!start.mayEnd) ++w.conflicts; // data, or the middle of a reached instruction
        return;
    }
    if (reached(map, at)) {
        arp = merged(map.arp[at], arp);
        drp = merged(map.drp[at], drp);
        if (arp == map.arp[at] && drp == map.drp[at]) return;
        length = map.codeLength[at];
    }
    // A prefix byte as an instruction of its own: it selects its register, and the next
    // byte starts the next instruction.
    Instruction s = map.lonePrefix[at] ? decodePrefixAlone(w.inputs.image, start.offset, {arp, drp})
                                       : cachedStep(w.inputs, w.cache, start.offset, arp, drp);
    if (length == 0) {
        // (The bytes of its merged prefixes and of its length, free or not.)
        noteRead(w, start.offset, start.offset + std::max<int64_t>(s.length, s.prefixBytes + 1));
        if (mergesOverReached(w, start.offset, s)) {
            s = decodePrefixAlone(w.inputs.image, start.offset, {arp, drp});
            map.lonePrefix[at] = true;
            noteWrite(w, start.offset, start.offset + 1);
        }
        // An instruction across a pinned entry point: the path ends before it (a byte in
        // front of a routine's entry is the routine's attribute, not code).
        if (runsAcrossPinned(map, start.offset, s.length)) return;
        if (!isFreeRange(map, start.offset, s.length)) {
            if (!start.mayEnd) ++w.conflicts;
            return;
        }
        length = s.length;
        noteWrite(w, start.offset, start.offset + length);
        keepForUndo(map, start.offset, start.offset + length);
        for (int64_t o = start.offset; o < start.offset + length; ++o) map.role[static_cast<size_t>(o)] = ROLE_CODE;
        map.itemStart[at] = true;
        map.codeLength[at] = static_cast<uint8_t>(length);
        map.prefixBytes[at] = static_cast<uint8_t>(s.prefixBytes);
    }
    map.arp[at] = arp;
    map.drp[at] = drp;
    noteWrite(w, start.offset, start.offset + 1);

    const ProgramImage& image = w.inputs.image;
    const int64_t next = start.offset + length;
    const int64_t target = leadsToAddress(s) ? offsetOfAddress(image, s.reference.target) : -1;
    if (s.isGto) {
        addPath(w, target, REGISTER_UNKNOWN, REGISTER_UNKNOWN, true);
        return;
    }
    if (s.opcode == OPCODE_RTN) return;
    if (s.opcode >= FIRST_JUMP) {
        addPath(w, target, s.after.arp, s.after.drp, true);
        if (s.opcode != OPCODE_JMP) addPath(w, next, s.after.arp, s.after.drp, false);
        return;
    }
    if (s.opcode == OPCODE_JSB_LITERAL) {
        // The routine starts with the caller's pointers; after it, nothing is known of them.
        addPath(w, target, arp, drp, true);
        const InlineParameters* parameters = inlineParametersAt(w.routines, s.reference.target);
        int64_t behind = parameters && inlineLength(*parameters) > 0 ? takeParameters(w, *parameters, next) : next;
        // ERROR+ (or a routine that passes its callers' parameters on to it) returns to the
        // caller's caller, and a routine that never comes back does not either: nothing
        // behind the call is this path's.
        if (behind >= 0 && !start.callOnly && (parameters == nullptr || parameters->returnsBehind)) {
            const bool mayEnd = parameters != nullptr;
            // Behind the call, the pointers the routine returns with (one of the image's).
            PathStart exit{behind, REGISTER_UNKNOWN, REGISTER_UNKNOWN, mayEnd};
            if (!mayEnd && inImage(map, target)) {
                const PathStart returned = exitPointers(w, target);
                exit.arp = returned.arp;
                exit.drp = returned.drp;
            }
            w.behindCalls.push_back(exit);
        }
        return;
    }
    if (s.opcode == OPCODE_JSB_INDEXED) {
        if (s.reference.target != INDEXED_CALL_OF_A_WORD) followFragments(w, s);
        w.behindCalls.push_back({next, REGISTER_UNKNOWN, REGISTER_UNKNOWN, false});
        return;
    }
    // LDMD Rn,Xm,TABLE followed by JSB Xn,0: a call through a table of address words.
    if (s.opcode == OPCODE_LDMD_INDEXED && leadsToAddress(s) &&
        callsThroughRegister(cachedStep(w.inputs, w.cache, next, s.after.arp, s.after.drp),
                             registerOf(s, OPERAND_DATA_REGISTER)))
        followTable(w, s.reference.target);
    // A pointer loaded as a literal and called through its register.
    if (s.opcode == OPCODE_LDM_LITERAL && !s.isGto && addressLiteral(s)) {
        const int64_t pointer = calledPointer(w, s, next);
        if (inImage(map, pointer)) w.tableTargets.push_back({pointer, REGISTER_UNKNOWN, REGISTER_UNKNOWN, false});
    }
    if (indexesTable(w, s, next)) followTable(w, static_cast<uint16_t>(s.operands[1].value));
    addPath(w, next, s.after.arp, s.after.drp, false);
}

} // namespace

namespace {

// The in-line parameters that the routine at `offset` passes on: its main path (falling
// through conditional jumps, stepping over calls, following JMP and GTO) comes to a routine
// of the table, by a jump or by falling into it, before any RTN.
const InlineParameters* forwardedParameters(DecodeInputs& inputs, FlowCache& cache,
                                            const std::vector<InlineRoutine>& known, int64_t offset) {
    constexpr int LONGEST_PATH = 64;
    const ProgramImage& image = inputs.image;
    uint8_t arp = REGISTER_UNKNOWN, drp = REGISTER_UNKNOWN;
    int64_t at = offset;
    for (int n = 0; n < LONGEST_PATH && at >= 0 && at < static_cast<int64_t>(image.size); ++n) {
        if (n > 0) {
            const uint16_t address = static_cast<uint16_t>(image.base + at);
            if (const InlineParameters* parameters = inlineParametersAt(known, address)) return parameters;
        }
        const Instruction s = cachedStep(inputs, cache, at, arp, drp);
        if (s.opcode == OPCODE_RTN) return nullptr;
        if ((s.isGto || s.opcode == OPCODE_JMP) && leadsToAddress(s)) {
            if (const InlineParameters* parameters = inlineParametersAt(known, s.reference.target)) return parameters;
            at = offsetOfAddress(image, s.reference.target);
            arp = drp = REGISTER_UNKNOWN;
            continue;
        }
        at += s.length;
        arp = s.after.arp;
        drp = s.after.drp;
        if (s.opcode == OPCODE_JSB_LITERAL) {
            if (const InlineParameters* parameters = inlineParametersAt(known, s.reference.target)) {
                // A call of ERROR+ returns to this routine's caller: its main path ends.
                if (!parameters->returnsBehind) return nullptr;
                at += inlineLength(*parameters);
            }
        }
    }
    return nullptr;
}

} // namespace

void addReturnByteReaders(DecodeInputs& inputs, std::vector<InlineRoutine>& routines) {
    const ProgramImage& image = inputs.image;
    for (int64_t o = 0; o + 2 < static_cast<int64_t>(image.size); ++o) {
        if (imageByte(image, o) != OPCODE_JSB_LITERAL) continue;
        const uint16_t target = imageWord(image, o + 1);
        const int64_t at = offsetOfAddress(image, target);
        if (at < 0 || at >= static_cast<int64_t>(image.size) || inlineParametersAt(routines, target)) continue;
        const Instruction s = decodeInstruction(inputs.image, at, {REGISTER_UNKNOWN, REGISTER_UNKNOWN});
        if (s.opcode == OPCODE_POBI_DOWN && s.after.arp == RETURN_STACK) routines.push_back({target, &RETURN_BYTE_READER});
    }
}

void addForwardingRoutines(DecodeInputs& inputs, FlowCache& cache, std::vector<InlineRoutine>& routines) {
    constexpr int ROUNDS = 2; // a routine may fall into one that jumps to the table's
    const ProgramImage& image = inputs.image;
    for (int round = 0; round < ROUNDS; ++round) {
        for (int64_t o = 0; o + 2 < static_cast<int64_t>(image.size); ++o) {
            if (imageByte(image, o) != OPCODE_JSB_LITERAL) continue;
            const uint16_t target = imageWord(image, o + 1);
            const int64_t at = offsetOfAddress(image, target);
            if (at < 0 || at >= static_cast<int64_t>(image.size) || inlineParametersAt(routines, target)) continue;
            if (const InlineParameters* parameters = forwardedParameters(inputs, cache, routines, at))
                routines.push_back({target, parameters});
        }
    }
}

bool ownRomDefinition(const ProgramImage& image, int64_t offset) {
    const int64_t target = offsetOfAddress(image, imageWord(image, offset));
    return image.base >= OPTION_ROM_WINDOW * ROM_WINDOW_SIZE && imageByte(image, offset + WORD_BYTES) == image.romNumber &&
           target >= 0 && target < static_cast<int64_t>(image.size);
}

bool looksLikeData(const ProgramImage& image, int64_t offset) {
    constexpr int PREFIXES_IN_A_ROW = 4;
    for (int i = 0; i < PREFIXES_IN_A_ROW; ++i) {
        if (!isPrefixByte(imageByte(image, offset + i))) return false;
    }
    return true;
}

bool splitMergedPrefixes(const ProgramImage& image, ImageMap& map, int64_t offset) {
    for (int64_t first = offset - 1; first >= offset - MOST_MERGED_PREFIXES && first >= 0; --first) {
        const size_t f = static_cast<size_t>(first);
        if (map.role[f] != ROLE_CODE || !map.itemStart[f]) continue;
        const int64_t split = offset - first;
        if (split > map.prefixBytes[f]) return false;
        keepForUndo(map, first, offset + 1);
        const size_t at = static_cast<size_t>(offset);
        map.codeLength[at] = static_cast<uint8_t>(map.codeLength[f] - split);
        map.prefixBytes[at] = static_cast<uint8_t>(map.prefixBytes[f] - split);
        map.arp[at] = map.arp[f];
        map.drp[at] = map.drp[f];
        map.itemStart[at] = true;
        for (int64_t o = first; o < offset; ++o) {
            const size_t p = static_cast<size_t>(o);
            const Instruction alone = decodePrefixAlone(image, o, {map.arp[p], map.drp[p]});
            map.itemStart[p] = true;
            map.codeLength[p] = 1;
            map.prefixBytes[p] = 0;
            map.lonePrefix[p] = true;
            map.arp[p + 1] = alone.after.arp;
            map.drp[p + 1] = alone.after.drp;
        }
        return true;
    }
    return false;
}

Instruction cachedStep(DecodeInputs& inputs, FlowCache& cache, int64_t offset, uint8_t arp, uint8_t drp) {
    const size_t size = inputs.image.size;
    if (offset < 0 || static_cast<size_t>(offset) >= size) return decodeInstruction(inputs.image, offset, {arp, drp});
    if (cache.steps.size() != size) {
        cache.steps.assign(size, Instruction{});
        cache.decodedWith.assign(size, 0);
    }
    const size_t at = static_cast<size_t>(offset);
    const uint32_t pointers = 1 + (uint32_t(arp) << 8 | drp);
    if (cache.decodedWith[at] != pointers) {
        decodeInstructionInto(cache.steps[at], inputs.image, offset, {arp, drp});
        cache.decodedWith[at] = pointers;
    }
    return cache.steps[at];
}

namespace {

bool samePath(const PathStart& a, const PathStart& b) {
    return a.offset == b.offset && a.arp == b.arp && a.drp == b.drp && a.mayEnd == b.mayEnd && a.callOnly == b.callOnly;
}

// The last trial that counted and changed a byte of the span (0: none).
uint64_t lastChange(const TrialProofs& proofs, const Span& span) {
    if (proofs.leaves == 0 || span.from >= span.to) return 0;
    const int64_t leaves = static_cast<int64_t>(proofs.leaves);
    size_t from = static_cast<size_t>(std::clamp<int64_t>(span.from, 0, leaves) + leaves);
    size_t to = static_cast<size_t>(std::clamp<int64_t>(span.to, 0, leaves) + leaves);
    uint64_t latest = 0;
    for (; from < to; from >>= 1, to >>= 1) {
        if (from & 1) latest = std::max(latest, proofs.changedIn[from++]);
        if (to & 1) latest = std::max(latest, proofs.changedIn[--to]);
    }
    return latest;
}

// A trial that counted: the bytes it changed (those it kept for undo) are marked with it.
void noteCounted(TrialProofs& proofs, const ImageMap& map) {
    ++proofs.counted;
    if (proofs.leaves == 0) {
        proofs.leaves = 1;
        while (proofs.leaves < static_cast<size_t>(map.size)) proofs.leaves <<= 1;
        proofs.changedIn.assign(2 * proofs.leaves, 0);
    }
    for (const SavedByte& saved : map.undo.saved) {
        // The trials count up, so a node marked with this one has its parents marked too.
        size_t at = proofs.leaves + static_cast<size_t>(saved.offset);
        for (; at > 0 && proofs.changedIn[at] < proofs.counted; at >>= 1) proofs.changedIn[at] = proofs.counted;
    }
}

// The proof that the rest of the walk from the path fails, where one holds for this walk.
const FailedRest* failureFrom(const Walker& w, const PathStart& path) {
    const TrialProofs& proofs = *w.proofs;
    const uint32_t index = proofs.failedAt.empty() ? 0 : proofs.failedAt[static_cast<size_t>(path.offset)];
    if (index == 0) return nullptr;
    const FailedRest& proof = proofs.failed[index - 1];
    if (!samePath(proof.path, path) || proof.answers != w.cache.answersKept) return nullptr;
    if (lastChange(proofs, proof.read) > proof.trial || lastChange(proofs, proof.targetsRead) > proof.trial)
        return nullptr;
    if (meet(w.written, proof.read) || meet(w.targetsWritten, proof.targetsRead)) return nullptr;
    return &proof;
}

// What the walk has read since its last quiet point goes to that point.
void closeSegment(Walker& w) {
    if (!w.quiet.empty()) {
        widen(w.quiet.back().read, w.read);
        widen(w.quiet.back().targetsRead, w.targetsRead);
    }
    w.read = Span{};
    w.targetsRead = Span{};
}

// A quiet point of a walk on trial: returns true when the rest of the walk is proven to
// fail (the walk ends there, failed), and notes the point otherwise.
bool atQuietPoint(Walker& w, const PathStart& path) {
    if (const FailedRest* proof = failureFrom(w, path)) {
        widen(w.read, proof->read);
        widen(w.targetsRead, proof->targetsRead);
        closeSegment(w);
        ++w.conflicts;
        ++w.cache.counts.failuresKnown;
        return true;
    }
    closeSegment(w);
    w.quiet.push_back({path, w.written, w.targetsWritten, w.conflicts, {}, {}});
    return false;
}

// A walk on trial that failed: from each of its quiet points whose rest ran into a conflict
// and read none of the bytes the walk had changed before it, the rest fails for every walk
// that comes to the same path with nothing else waiting, while those bytes stay as they are.
void learnFailures(TrialProofs& proofs, const Walker& w) {
    Span read, targetsRead;
    for (size_t k = w.quiet.size(); k-- > 0;) {
        const QuietPoint& q = w.quiet[k];
        widen(read, q.read);
        widen(targetsRead, q.targetsRead);
        if (w.conflicts == q.conflicts || meet(q.written, read) || meet(q.targetsWritten, targetsRead)) continue;
        if (proofs.failedAt.empty()) proofs.failedAt.assign(static_cast<size_t>(w.map.size), 0);
        // One proof for each offset, the latest.
        uint32_t& index = proofs.failedAt[static_cast<size_t>(q.path.offset)];
        const FailedRest proof{q.path, proofs.counted, w.cache.answersKept, read, targetsRead};
        if (index == 0) {
            proofs.failed.push_back(proof);
            index = static_cast<uint32_t>(proofs.failed.size());
        } else {
            proofs.failed[index - 1] = proof;
        }
    }
}

// Follows the paths from the starts (taken in order) to their ends; returns the walker's
// findings. With `proofs` (a walk on trial from one start), what earlier trials proved may
// end it early, failed.
Walker walkFrom(DecodeInputs& inputs, const std::vector<InlineRoutine>& routines, ImageMap& map,
                FlowCache& cache, const std::vector<PathStart>& starts, TrialProofs* proofs) {
    Walker w{inputs, routines, map, cache, {}, {}, {}, 0, {}, {}, proofs, {}, {}, {}, {}, {}};
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        if (!inImage(map, it->offset)) continue;
        keepForUndo(map, it->offset, it->offset + 1);
        map.isTarget[static_cast<size_t>(it->offset)] = true;
        widen(w.targetsWritten, it->offset, it->offset + 1);
        w.pending.push_back(*it);
    }
    while (!w.pending.empty() || !w.behindCalls.empty()) {
        std::vector<PathStart>& from = w.pending.empty() ? w.behindCalls : w.pending;
        PathStart next = from.back();
        from.pop_back();
        if (!inImage(map, next.offset)) continue;
        if (w.proofs != nullptr && w.pending.empty() && w.behindCalls.empty() && w.exits.empty() &&
            atQuietPoint(w, next))
            break;
        step(w, next);
    }
    if (w.proofs != nullptr) closeSegment(w);
    return w;
}

} // namespace

void followFlow(DecodeInputs& inputs, const std::vector<InlineRoutine>& routines, ImageMap& map,
                FlowCache& cache, const std::vector<PathStart>& starts, bool onTrial) {
    std::vector<PathStart> queue;
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        if (!inImage(map, it->offset) || looksLikeData(inputs.image, it->offset)) continue;
        queue.push_back(*it);
        if (!onTrial) map.pinned[static_cast<size_t>(it->offset)] = true;
    }
    std::vector<bool> trial(queue.size(), onTrial);
    // What the trials of this call prove (the map changes between calls).
    TrialProofs proofs;
    // Starts not on trial are walked together: the paths behind every call wait for all the
    // jumps of all of them.
    if (!onTrial && !queue.empty()) {
        Walker w = walkFrom(inputs, routines, map, cache, std::vector<PathStart>(queue.rbegin(), queue.rend()), nullptr);
        queue.clear();
        trial.clear();
        for (auto it = w.tableTargets.rbegin(); it != w.tableTargets.rend(); ++it) {
            queue.push_back(*it);
            trial.push_back(true);
        }
    }
    while (!queue.empty()) {
        const PathStart start = queue.back();
        const bool tried = trial.back();
        queue.pop_back();
        trial.pop_back();
        if (!inImage(map, start.offset)) continue;
        // A start on trial whose paths run into data or into the middle of an instruction
        // leaves the map as it was.
        if (tried) startTrial(map);
        Walker w = walkFrom(inputs, routines, map, cache, {start}, tried && cache.keepProofs ? &proofs : nullptr);
        if (tried && cache.keepProofs) {
            if (w.conflicts > 0) {
                learnFailures(proofs, w);
            } else {
                noteCounted(proofs, map);
            }
        }
        if (tried) endTrial(map, w.conflicts > 0);
        if (tried && w.conflicts > 0) continue;
        for (auto it = w.tableTargets.rbegin(); it != w.tableTargets.rend(); ++it) {
            queue.push_back(*it);
            trial.push_back(true);
        }
    }
}
