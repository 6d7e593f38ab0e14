// The flow of control through the image (flow.h).
#include "analysis/flow.h"

#include <algorithm>
#include <map>
#include <utility>

#include "disasm/instruction_decoder.h"
#include "inputs/opcode_table.h"
#include "inputs/machine.h"

namespace {

constexpr uint8_t FIRST_JUMP = 0360;

uint8_t merged(uint8_t known, uint8_t incoming) { return known == incoming ? known : REGISTER_UNKNOWN; }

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
    // routines being searched are here too. Answers that depend on nothing but the image
    // are kept for every walk (FlowCache::exits).
    std::map<int64_t, PathStart> exits;
};

int64_t offsetOfAddress(const ProgramImage& image, uint16_t address) {
    return static_cast<int64_t>(address) - static_cast<int64_t>(image.base);
}

void addPath(Walker& w, int64_t offset, uint8_t arp, uint8_t drp, bool target) {
    if (!inImage(w.map, offset)) return;
    if (target) {
        keepForUndo(w.map, offset, offset + 1);
        w.map.isTarget[static_cast<size_t>(offset)] = true;
    }
    w.pending.push_back({offset, arp, drp});
}

// The table of DEF words behind an indexed call: every word from the table's address on
// that points into the image and lies on free bytes; each word's target is a path start.
void followTable(Walker& w, uint16_t table) {
    const ProgramImage& image = w.inputs.image;
    for (int64_t at = offsetOfAddress(image, table); isFreeRange(w.map, at, WORD_BYTES); at += WORD_BYTES) {
        if (at != offsetOfAddress(image, table) && w.map.isTarget[static_cast<size_t>(at)]) return;
        const int64_t target = offsetOfAddress(image, imageWord(image, at));
        if (!inImage(w.map, target) || (target >= at && target < at + WORD_BYTES)) return;
        claimData(w.map, at, WORD_BYTES, KIND_DEF, 0);
        w.tableTargets.push_back({target, REGISTER_UNKNOWN, REGISTER_UNKNOWN, false});
    }
}

// The in-line parameters behind a call at `after`; returns the offset behind them, or -1
// when they do not fit on free bytes (the path ends there).
int64_t takeParameters(Walker& w, const InlineParameters& parameters, int64_t after) {
    if (!isFreeRange(w.map, after, inlineLength(parameters))) return -1;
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



// The search for what one routine returns with, suspended while a routine it calls is
// searched in turn (the searches stand on a list rather than on the stack, however deep
// the calls nest).
struct ExitSearch {
    int64_t routine = 0;
    // The instructions its paths have come to (at most MOST_EXIT_STEPS): a short list
    // while they are few, as most routines' are and as every search waiting for a call is,
    // then a small table besides, rather than a table of the whole image for each routine.
    std::vector<int64_t> seen;
    std::vector<int64_t> seenTable;
    std::vector<PathStart> paths;
    int steps = 0;
    bool returns = false, agree = true;
    uint8_t arp = REGISTER_UNKNOWN, drp = REGISTER_UNKNOWN;
    bool settled = true; // the answer depends on nothing but the image
    // The call that waits for its routine's answer: where its path goes on behind it, if
    // it does (not behind a routine that takes in-line parameters).
    PathStart behind;
    bool goesOn = false;
};

constexpr int MOST_EXIT_STEPS = 256;
constexpr size_t SEEN_LIST_MOST = 32;
constexpr int SEEN_TABLE_BITS = 10; // slots for four times the most steps

size_t seenSlot(int64_t offset) {
    return static_cast<size_t>(static_cast<uint64_t>(offset) * 0x9E3779B97F4A7C15ull >> (64 - SEEN_TABLE_BITS));
}

// Files an offset in the table of a search's instructions; false when it is there already.
bool fileSeen(std::vector<int64_t>& table, int64_t offset) {
    const size_t mask = table.size() - 1;
    for (size_t slot = seenSlot(offset);; slot = (slot + 1) & mask) {
        if (table[slot] == offset) return false;
        if (table[slot] < 0) {
            table[slot] = offset;
            return true;
        }
    }
}

// Whether the search's paths have come to the instruction at the offset before; notes it
// when they have not.
bool cameBefore(ExitSearch& search, int64_t offset) {
    if (!search.seenTable.empty()) return !fileSeen(search.seenTable, offset);
    if (std::find(search.seen.begin(), search.seen.end(), offset) != search.seen.end()) return true;
    search.seen.push_back(offset);
    if (search.seen.size() == SEEN_LIST_MOST) {
        search.seenTable.assign(size_t(1) << SEEN_TABLE_BITS, -1);
        for (int64_t noted : search.seen) fileSeen(search.seenTable, noted);
    }
    return false;
}

// The answer for a routine found before, if any: one that depends on nothing but the image,
// or (clearing `settled`) one this walk found, or nothing known while the routine is
// being searched.
bool knownExit(Walker& w, int64_t routine, PathStart& exit, bool& settled) {
    if (w.cache.exitFound[static_cast<size_t>(routine)]) {
        exit = w.cache.exits[static_cast<size_t>(routine)];
        return true;
    }
    if (auto found = w.exits.find(routine); found != w.exits.end()) {
        exit = found->second;
        settled = false;
        return true;
    }
    return false;
}

void beginSearch(Walker& w, std::vector<ExitSearch>& searches, int64_t routine) {
    w.exits[routine] = PathStart{routine, REGISTER_UNKNOWN, REGISTER_UNKNOWN}; // while its own paths call it
    ExitSearch search;
    search.routine = routine;
    search.paths.push_back({routine, REGISTER_UNKNOWN, REGISTER_UNKNOWN});
    searches.push_back(std::move(search));
}

// Follows the search's paths until they end, or until a call needs the answer for a
// routine not searched yet: returns that routine (-1 when the search is done).
int64_t continueSearch(Walker& w, ExitSearch& search) {
    const ProgramImage& image = w.inputs.image;
    for (; !search.paths.empty() && search.agree; ++search.steps) {
        const PathStart at = search.paths.back();
        search.paths.pop_back();
        if (!inImage(w.map, at.offset) || search.steps >= MOST_EXIT_STEPS) {
            search.agree = false;
            break;
        }
        if (cameBefore(search, at.offset)) continue;
        const Instruction s = cachedStep(w.inputs, w.cache, at.offset, at.arp, at.drp);
        const int64_t next = at.offset + s.length;
        const int64_t target = leadsToAddress(s) ? offsetOfAddress(image, s.reference.target) : -1;
        if (s.opcode == OPCODE_RTN) {
            search.arp = search.returns ? merged(search.arp, at.arp) : at.arp;
            search.drp = search.returns ? merged(search.drp, at.drp) : at.drp;
            search.returns = true;
        } else if (s.isGto) {
            continue; // into another routine (an error exit), whose returns are its own
        } else if (s.opcode >= FIRST_JUMP) {
            search.paths.push_back({target, s.after.arp, s.after.drp});
            if (s.opcode != OPCODE_JMP) search.paths.push_back({next, s.after.arp, s.after.drp});
        } else if (s.opcode == OPCODE_JSB_LITERAL || s.opcode == OPCODE_JSB_INDEXED) {
            const InlineParameters* parameters =
                s.opcode == OPCODE_JSB_LITERAL ? inlineParametersAt(w.routines, s.reference.target) : nullptr;
            // A routine that reports an error may not come back: its callers end there.
            PathStart behind{next, REGISTER_UNKNOWN, REGISTER_UNKNOWN};
            if (s.opcode == OPCODE_JSB_LITERAL && inImage(w.map, target)) {
                PathStart returned;
                if (!knownExit(w, target, returned, search.settled)) {
                    search.behind = behind;
                    search.goesOn = parameters == nullptr;
                    ++search.steps; // this step ends when the answer comes
                    return target;
                }
                behind.arp = returned.arp;
                behind.drp = returned.drp;
            }
            if (parameters == nullptr) search.paths.push_back(behind);
        } else {
            search.paths.push_back({next, s.after.arp, s.after.drp});
        }
    }
    return -1;
}

// The register pointers that the routine at the offset returns with: those that every RTN
// it comes to agrees on, found along its paths from an entry with nothing known (calls
// stepped over, leaving what the called routine of the image returns with; JMP followed;
// a GTO leaves for another routine, an error exit as a rule, and ends its path). Unknown
// where they disagree, where it comes to no RTN, or where its paths leave the image or grow
// too long. An answer that depends on nothing but the image is found once for every walk.
PathStart exitPointers(Walker& w, int64_t routine) {
    if (w.cache.exitFound.size() != static_cast<size_t>(w.map.size)) {
        w.cache.exits.assign(static_cast<size_t>(w.map.size), PathStart{});
        w.cache.exitFound.assign(static_cast<size_t>(w.map.size), false);
    }
    PathStart exit;
    bool settled = true;
    if (knownExit(w, routine, exit, settled)) return exit;
    std::vector<ExitSearch> searches;
    beginSearch(w, searches, routine);
    for (;;) {
        const int64_t called = continueSearch(w, searches.back());
        if (called >= 0) {
            beginSearch(w, searches, called);
            continue;
        }
        const ExitSearch& done = searches.back();
        exit = PathStart{done.routine, REGISTER_UNKNOWN, REGISTER_UNKNOWN};
        if (done.returns && done.agree) {
            exit.arp = done.arp;
            exit.drp = done.drp;
        }
        const bool doneSettled = done.settled;
        if (doneSettled) {
            w.exits.erase(done.routine);
            w.cache.exits[static_cast<size_t>(done.routine)] = exit;
            w.cache.exitFound[static_cast<size_t>(done.routine)] = true;
        } else {
            w.exits[done.routine] = exit;
        }
        searches.pop_back();
        if (searches.empty()) return exit;
        // The answer goes to the call that waits for it.
        ExitSearch& caller = searches.back();
        if (!doneSettled) caller.settled = false;
        PathStart behind = caller.behind;
        behind.arp = exit.arp;
        behind.drp = exit.drp;
        if (caller.goesOn) caller.paths.push_back(behind);
    }
}

// Marks the instruction at the start and queues where its paths go.
void step(Walker& w, const PathStart& start) {
    ImageMap& map = w.map;
    const size_t at = static_cast<size_t>(start.offset);
    uint8_t arp = start.arp;
    uint8_t drp = start.drp;
    int64_t length = 0;
    keepForUndo(map, start.offset, start.offset + 1);
    if (!reached(map, at) && map.role[at] == ROLE_CODE && splitAtPrefix(w, start.offset)) {
        // The pointers the prefixes in front leave meet those of the path that came here.
        w.pending.push_back({start.offset, map.arp[at], map.drp[at], start.mayEnd});
        map.arp[at] = arp;
        map.drp[at] = drp;
        return;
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
        if (mergesOverReached(w, start.offset, s)) {
            s = decodePrefixAlone(w.inputs.image, start.offset, {arp, drp});
            map.lonePrefix[at] = true;
        }
        // An instruction across a pinned entry point: the path ends before it (a byte in
        // front of a routine's entry is the routine's attribute, not code).
        if (runsAcrossPinned(map, start.offset, s.length)) return;
        if (!isFreeRange(map, start.offset, s.length)) {
            if (!start.mayEnd) ++w.conflicts;
            return;
        }
        length = s.length;
        keepForUndo(map, start.offset, start.offset + length);
        for (int64_t o = start.offset; o < start.offset + length; ++o) map.role[static_cast<size_t>(o)] = ROLE_CODE;
        map.itemStart[at] = true;
        map.codeLength[at] = static_cast<uint8_t>(length);
        map.prefixBytes[at] = static_cast<uint8_t>(s.prefixBytes);
    }
    map.arp[at] = arp;
    map.drp[at] = drp;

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
        int64_t behind = parameters ? takeParameters(w, *parameters, next) : next;
        if (behind >= 0 && !start.callOnly) {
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
        followTable(w, s.reference.target);
        w.behindCalls.push_back({next, REGISTER_UNKNOWN, REGISTER_UNKNOWN, false});
        return;
    }
    // LDMD Rn,Xm,TABLE followed by JSB Xn,...: a call through a table of address words.
    if (s.opcode == OPCODE_LDMD_INDEXED && leadsToAddress(s) &&
        cachedStep(w.inputs, w.cache, next, s.after.arp, s.after.drp).opcode == OPCODE_JSB_INDEXED)
        followTable(w, s.reference.target);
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
            if (const InlineParameters* parameters = inlineParametersAt(known, s.reference.target)) at += inlineLength(*parameters);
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

// Follows the paths from the starts (taken in order) to their ends; returns the walker's
// findings.
Walker walkFrom(DecodeInputs& inputs, const std::vector<InlineRoutine>& routines, ImageMap& map,
                FlowCache& cache, const std::vector<PathStart>& starts) {
    Walker w{inputs, routines, map, cache, {}, {}, {}, 0, {}};
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        if (!inImage(map, it->offset)) continue;
        keepForUndo(map, it->offset, it->offset + 1);
        map.isTarget[static_cast<size_t>(it->offset)] = true;
        w.pending.push_back(*it);
    }
    while (!w.pending.empty() || !w.behindCalls.empty()) {
        std::vector<PathStart>& from = w.pending.empty() ? w.behindCalls : w.pending;
        PathStart next = from.back();
        from.pop_back();
        if (inImage(map, next.offset)) step(w, next);
    }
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
    // Starts not on trial are walked together: the paths behind every call wait for all the
    // jumps of all of them.
    if (!onTrial && !queue.empty()) {
        Walker w = walkFrom(inputs, routines, map, cache, std::vector<PathStart>(queue.rbegin(), queue.rend()));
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
        Walker w = walkFrom(inputs, routines, map, cache, {start});
        if (tried) endTrial(map, w.conflicts > 0);
        if (tried && w.conflicts > 0) continue;
        for (auto it = w.tableTargets.rbegin(); it != w.tableTargets.rend(); ++it) {
            queue.push_back(*it);
            trial.push_back(true);
        }
    }
}
