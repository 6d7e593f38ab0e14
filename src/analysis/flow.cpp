// The flow of control through the image (flow.h).
#include "analysis/flow.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "disasm/instruction_decoder.h"
#include "inputs/opcode_table.h"
#include "inputs/machine.h"

namespace {

constexpr uint8_t FIRST_JUMP = 0360;

uint8_t merged(uint8_t known, uint8_t incoming) { return known == incoming ? known : REGISTER_UNKNOWN; }

// The bytes [from, to) from the first to the last that a walk read or changed.
struct Span {
    int64_t from = std::numeric_limits<int64_t>::max();
    int64_t to = std::numeric_limits<int64_t>::min();
};

void widen(Span& span, int64_t from, int64_t to) {
    if (from >= to) return;
    span.from = std::min(span.from, from);
    span.to = std::max(span.to, to);
}
void widen(Span& span, const Span& other) { widen(span, other.from, other.to); }
bool meet(const Span& a, const Span& b) { return a.from < b.to && b.from < a.to; }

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

void noteRead(Walker& w, int64_t from, int64_t to) { widen(w.read, from, to); }
void noteWrite(Walker& w, int64_t from, int64_t to) { widen(w.written, from, to); }

int64_t offsetOfAddress(const ProgramImage& image, uint16_t address) {
    return static_cast<int64_t>(address) - static_cast<int64_t>(image.base);
}

void addPath(Walker& w, int64_t offset, uint8_t arp, uint8_t drp, bool target) {
    if (!inImage(w.map, offset)) return;
    if (target) {
        keepForUndo(w.map, offset, offset + 1);
        w.map.isTarget[static_cast<size_t>(offset)] = true;
        widen(w.targetsWritten, offset, offset + 1);
    }
    w.pending.push_back({offset, arp, drp});
}

// The table of DEF words behind an indexed call: every word from the table's address on
// that points into the image and lies on free bytes; each word's target is a path start.
void followTable(Walker& w, uint16_t table) {
    const ProgramImage& image = w.inputs.image;
    for (int64_t at = offsetOfAddress(image, table);; at += WORD_BYTES) {
        noteRead(w, at, at + WORD_BYTES);
        if (!isFreeRange(w.map, at, WORD_BYTES)) return;
        widen(w.targetsRead, at, at + 1);
        if (at != offsetOfAddress(image, table) && w.map.isTarget[static_cast<size_t>(at)]) return;
        const int64_t target = offsetOfAddress(image, imageWord(image, at));
        if (!inImage(w.map, target) || (target >= at && target < at + WORD_BYTES)) return;
        claimData(w.map, at, WORD_BYTES, KIND_DEF, 0);
        noteWrite(w, at, at + WORD_BYTES);
        w.tableTargets.push_back({target, REGISTER_UNKNOWN, REGISTER_UNKNOWN, false});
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

// A prefix byte as an instruction of its own: it selects its register, and the next byte
// starts the next instruction.
FlowStep lonePrefixStep(const ProgramImage& image, int64_t offset, uint8_t arp, uint8_t drp) {
    FlowStep s;
    s.opcode = imageByte(image, offset);
    s.arpAfter = isArpByte(s.opcode) ? prefixRegister(s.opcode) : arp;
    s.drpAfter = isArpByte(s.opcode) ? drp : prefixRegister(s.opcode);
    return s;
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
bool mergesOverReached(const Walker& w, int64_t offset, const FlowStep& s) {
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



// Register pointers as a path of a search carries them.
struct Pointers {
    uint8_t arp = REGISTER_UNKNOWN;
    uint8_t drp = REGISTER_UNKNOWN;
};
bool samePointers(Pointers a, Pointers b) { return a.arp == b.arp && a.drp == b.drp; }

// The pointers a path of a search may carry: in a search, one pair; in the proof that an
// answer holds in every order of the search (below), each pair that some order gives it.
// Up to MOST_CHOICES pairs, sixteen bits each (ARP in the low byte), and their count in the
// top sixteen bits, in one word (a path stays as small as a walk's).
constexpr size_t MOST_CHOICES = 3;
struct Choices {
    uint64_t bits = 0;
};

size_t choiceCount(const Choices& choices) { return static_cast<size_t>(choices.bits >> 48); }

Pointers choice(const Choices& choices, size_t i) {
    const uint64_t pair = choices.bits >> (16 * i);
    return {static_cast<uint8_t>(pair), static_cast<uint8_t>(pair >> 8)};
}

uint64_t pairBits(Pointers pointers) {
    return static_cast<uint64_t>(pointers.arp) | static_cast<uint64_t>(pointers.drp) << 8;
}

Choices only(Pointers pointers) { return {pairBits(pointers) | uint64_t(1) << 48}; }

// Adds a pair to the choices; false when they would be more than MOST_CHOICES.
bool addChoice(Choices& choices, Pointers pointers) {
    const size_t count = choiceCount(choices);
    for (size_t i = 0; i < count; ++i) {
        if (samePointers(choice(choices, i), pointers)) return true;
    }
    if (count == MOST_CHOICES) return false;
    const uint64_t pairs = choices.bits & ((uint64_t(1) << 48) - 1);
    choices.bits = pairs | pairBits(pointers) << (16 * count) | uint64_t(count + 1) << 48;
    return true;
}

struct SearchPath {
    int64_t offset = 0;
    Choices pointers;
};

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
    std::vector<SearchPath> paths;
    int steps = 0;
    bool returns = false, agree = true;
    Choices returnsWith; // what the RTNs come to so far, merged
    bool settled = true; // the answer depends on nothing but the image
    // The call that waits for its routine's answer: where its path goes on behind it, if
    // it does (not behind a routine that takes in-line parameters).
    SearchPath behind;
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
// or (clearing the search's `settled`) one the same in every order of the search, or one
// this walk found, or nothing known while the routine is being searched.
bool knownExit(Walker& w, int64_t routine, PathStart& exit, ExitSearch* search) {
    const size_t at = static_cast<size_t>(routine);
    if (w.cache.exitFound[at]) {
        exit = w.cache.exits[at];
        return true;
    }
    if (w.cache.exitOrderFree[at]) {
        exit = w.cache.exits[at];
        if (search != nullptr) search->settled = false;
        return true;
    }
    if (auto found = w.exits.find(routine); found != w.exits.end()) {
        exit = found->second;
        if (search != nullptr) search->settled = false;
        return true;
    }
    return false;
}

// The proof that answers a search found depending on its order hold in every order. It
// takes them as given where they are called, each with the pointers a call on it may bring
// back in some order: those of its answer, or none known (while it is being searched). It
// fails where a call brings back any other answer of the walk's own, where the pointers of
// the orders decode an instruction differently, or where they come to too many.
struct OrderProof {
    const std::unordered_map<int64_t, size_t>& given; // routine: index in Walker::orderAnswers
    const std::vector<bool>& out;                      // by index: given no longer
    std::vector<size_t> taken;                         // the given answers it took
    bool failed = false;
};

// The pointers a call on the routine brings back in the proof.
bool proofChoices(Walker& w, int64_t routine, OrderProof& proof, Choices& choices) {
    const size_t at = static_cast<size_t>(routine);
    if (w.cache.exitFound[at] || w.cache.exitOrderFree[at]) {
        choices = only({w.cache.exits[at].arp, w.cache.exits[at].drp});
        return true;
    }
    const auto given = proof.given.find(routine);
    if (given == proof.given.end() || proof.out[given->second]) return false;
    proof.taken.push_back(given->second);
    const PathStart& answer = w.exits[routine];
    choices = only({});
    return addChoice(choices, {answer.arp, answer.drp});
}

// Whether the step at a path of the search, decoded with its first pointers as `s`, is the
// same with each of the others (in the proof; false where not); `after` gets the pointers
// behind it for each.
bool sameStepForEach(Walker& w, const SearchPath& at, const FlowStep& s, Choices& after) {
    for (size_t i = 1; i < choiceCount(at.pointers); ++i) {
        const Pointers pointers = choice(at.pointers, i);
        const FlowStep other = cachedStep(w.inputs, w.cache, at.offset, pointers.arp, pointers.drp);
        if (other.length != s.length || other.opcode != s.opcode || other.isGto != s.isGto ||
            other.hasAddress != s.hasAddress || other.address != s.address)
            return false;
        if (!addChoice(after, {other.arpAfter, other.drpAfter})) return false;
    }
    return true;
}

void beginSearch(Walker& w, std::vector<ExitSearch>& searches, int64_t routine) {
    w.exits[routine] = PathStart{routine, REGISTER_UNKNOWN, REGISTER_UNKNOWN}; // while its own paths call it
    ExitSearch search;
    search.routine = routine;
    search.paths.push_back({routine, only({})});
    searches.push_back(std::move(search));
}

// Follows the search's paths until they end, or until a call needs the answer for a
// routine not searched yet: returns that routine (-1 when the search is done). With a
// proof, a search that takes the answers it is given, or fails.
int64_t continueSearch(Walker& w, ExitSearch& search, OrderProof* proof = nullptr) {
    const ProgramImage& image = w.inputs.image;
    for (; !search.paths.empty() && search.agree; ++search.steps) {
        const SearchPath at = search.paths.back();
        search.paths.pop_back();
        if (!inImage(w.map, at.offset) || search.steps >= MOST_EXIT_STEPS) {
            search.agree = false;
            break;
        }
        if (cameBefore(search, at.offset)) continue;
        ++w.cache.counts.searchSteps;
        const Pointers first = choice(at.pointers, 0);
        const FlowStep s = cachedStep(w.inputs, w.cache, at.offset, first.arp, first.drp);
        Choices after = only({s.arpAfter, s.drpAfter});
        if (choiceCount(at.pointers) > 1 && !sameStepForEach(w, at, s, after)) {
            proof->failed = true;
            return -1;
        }
        const int64_t next = at.offset + s.length;
        const int64_t target = s.hasAddress ? offsetOfAddress(image, s.address) : -1;
        if (s.opcode == OPCODE_RTN) {
            if (!search.returns) {
                search.returnsWith = at.pointers;
            } else {
                Choices met;
                for (size_t i = 0; i < choiceCount(search.returnsWith); ++i) {
                    for (size_t j = 0; j < choiceCount(at.pointers); ++j) {
                        const Pointers a = choice(search.returnsWith, i), b = choice(at.pointers, j);
                        if (!addChoice(met, {merged(a.arp, b.arp), merged(a.drp, b.drp)})) {
                            proof->failed = true;
                            return -1;
                        }
                    }
                }
                search.returnsWith = met;
            }
            search.returns = true;
        } else if (s.isGto) {
            continue; // into another routine (an error exit), whose returns are its own
        } else if (s.opcode >= FIRST_JUMP) {
            search.paths.push_back({target, after});
            if (s.opcode != OPCODE_JMP) search.paths.push_back({next, after});
        } else if (s.opcode == OPCODE_JSB_LITERAL || s.opcode == OPCODE_JSB_INDEXED) {
            const InlineParameters* parameters =
                s.opcode == OPCODE_JSB_LITERAL ? inlineParametersAt(w.routines, s.address) : nullptr;
            // A routine that reports an error may not come back: its callers end there.
            SearchPath behind{next, only({})};
            if (s.opcode == OPCODE_JSB_LITERAL && inImage(w.map, target)) {
                PathStart returned;
                if (proof != nullptr) {
                    if (!proofChoices(w, target, *proof, behind.pointers)) {
                        proof->failed = true;
                        return -1;
                    }
                } else if (!knownExit(w, target, returned, &search)) {
                    search.behind = behind;
                    search.goesOn = parameters == nullptr;
                    ++search.steps; // this step ends when the answer comes
                    return target;
                } else {
                    behind.pointers = only({returned.arp, returned.drp});
                }
            }
            if (parameters == nullptr) search.paths.push_back(behind);
        } else {
            search.paths.push_back({next, after});
        }
    }
    return -1;
}

// What a finished search found: the pointers every RTN agrees on, unknown where they
// disagree, where it came to no RTN, or where its paths left the image or grew too long.
// (A search carries one pair on each path, so its RTNs come to one.)
Pointers searchAnswer(const ExitSearch& search) {
    if (!search.returns || !search.agree) return {};
    return choice(search.returnsWith, 0);
}

// Whether a proof's search came to the answer in every order: to it alone.
bool provesAnswer(const ExitSearch& search, const PathStart& answer) {
    if (!search.returns || !search.agree) return answer.arp == REGISTER_UNKNOWN && answer.drp == REGISTER_UNKNOWN;
    return choiceCount(search.returnsWith) == 1 &&
           samePointers(choice(search.returnsWith, 0), {answer.arp, answer.drp});
}

// Of the answers that the search just ended found depending on the order of the search,
// those that hold in every order are kept for every walk: for each, the proof (its search
// again, taking the others as given) comes to its answer alone, and every answer it took
// holds too. Why this holds: take any later walk and order, and of these routines the
// first whose search (or lookup) ends with another answer. Each call on its paths brought
// back an answer of the image alone, one kept before as the same in every order, or one of
// these: its answer (found, by the choice of the first, as before) or nothing known (still
// being searched). Those are the proof's choices, so its paths and RTNs are the proof's,
// which came to its answer. Nor does any of them ever come to an answer of the image alone
// (each called a routine whose answer was not, and by the same choice of the first, that
// one's still was not), so their callers depend on the order as before. And a routine kept
// before is never being searched under one of these: its own paths call none of them.
void keepOrderFreeAnswers(Walker& w) {
    const std::vector<int64_t>& found = w.orderAnswers;
    if (!w.cache.keepProofs || found.empty()) {
        w.orderAnswers.clear();
        return;
    }
    std::unordered_map<int64_t, size_t> given;
    for (size_t i = 0; i < found.size(); ++i) given[found[i]] = i;
    // A routine whose proof fails is out, and so is every one whose proof took its answer.
    // Each routine is put to the proof once: one that failed is out from the start (which
    // only keeps fewer answers), and a proof that comes to one that is out fails there.
    std::vector<std::vector<size_t>> takenBy(found.size());
    std::vector<bool> out(found.size(), false);
    std::vector<size_t> dropped;
    for (size_t i = 0; i < found.size(); ++i) {
        if (w.cache.provenOnce[static_cast<size_t>(found[i])]) {
            out[i] = true;
            dropped.push_back(i);
        }
    }
    for (size_t i = 0; i < found.size(); ++i) {
        if (out[i]) continue;
        w.cache.provenOnce[static_cast<size_t>(found[i])] = true;
        OrderProof proof{given, out, {}, false};
        ExitSearch search;
        search.routine = found[i];
        search.paths.push_back({found[i], only({})});
        continueSearch(w, search, &proof);
        const PathStart& answer = w.exits[found[i]];
        if (proof.failed || !provesAnswer(search, answer)) {
            out[i] = true;
            dropped.push_back(i);
        }
        for (size_t taken : proof.taken) takenBy[taken].push_back(i);
    }
    while (!dropped.empty()) {
        const size_t i = dropped.back();
        dropped.pop_back();
        for (size_t user : takenBy[i]) {
            if (out[user]) continue;
            out[user] = true;
            dropped.push_back(user);
        }
    }
    for (size_t i = 0; i < found.size(); ++i) {
        if (out[i]) continue;
        const size_t at = static_cast<size_t>(found[i]);
        w.cache.exits[at] = w.exits[found[i]];
        w.cache.exitOrderFree[at] = true;
        w.exits.erase(found[i]);
        ++w.cache.answersKept;
        ++w.cache.counts.orderFreeAnswers;
    }
    w.orderAnswers.clear();
}
bool answerKept(const FlowCache& cache, int64_t routine) {
    return cache.exitFound[static_cast<size_t>(routine)] || cache.exitOrderFree[static_cast<size_t>(routine)];
}

// The routine's first search of a walk, done before, where it still holds.
const FirstSearch* firstSearchOf(const FlowCache& cache, int64_t routine) {
    const uint32_t index = cache.firstSearchAt[static_cast<size_t>(routine)];
    if (index == 0) return nullptr;
    const FirstSearch& known = cache.firstSearches[index - 1];
    for (int64_t searched : known.unkept) {
        if (answerKept(cache, searched)) return nullptr;
    }
    return &known;
}

// Keeps a walk's first search, from the routine, whose answers of its own are now `answers`
// (while the first searches kept hold at most MOST_FIRST_SEARCH_ANSWERS answers between
// them). Done again, it would search the same routines in the same order, the answers kept
// for the image since standing in for the searches that found them, and leave the same.
constexpr size_t MOST_FIRST_SEARCH_ANSWERS = size_t(1) << 21;
void keepFirstSearch(FlowCache& cache, int64_t routine, const PathStart& exit,
                     const std::map<int64_t, PathStart>& answers, const std::vector<int64_t>& searched) {
    uint32_t& index = cache.firstSearchAt[static_cast<size_t>(routine)];
    const size_t replaced = index == 0 ? 0 : cache.firstSearches[index - 1].walkAnswers.size();
    if (cache.firstSearchAnswers - replaced + answers.size() > MOST_FIRST_SEARCH_ANSWERS) return;
    cache.firstSearchAnswers += answers.size() - replaced;
    FirstSearch kept;
    kept.exit = exit;
    for (const auto& [at, answer] : answers)
        kept.walkAnswers.push_back({static_cast<uint32_t>(at), answer.arp, answer.drp});
    for (int64_t s : searched) {
        if (!answerKept(cache, s)) kept.unkept.push_back(s);
    }
    if (index == 0) {
        cache.firstSearches.push_back(std::move(kept));
        index = static_cast<uint32_t>(cache.firstSearches.size());
    } else {
        cache.firstSearches[index - 1] = std::move(kept);
    }
}

// The register pointers that the routine at the offset returns with: those that every RTN
// it comes to agrees on, found along its paths from an entry with nothing known (calls
// stepped over, leaving what the called routine of the image returns with; JMP followed;
// a GTO leaves for another routine, an error exit as a rule, and ends its path). Unknown
// where they disagree, where it comes to no RTN, or where its paths leave the image or grow
// too long. An answer that depends on nothing but the image is found once for every walk,
// and so is one proven the same in every order of the search; a walk's first search from
// a routine is done once while it holds.
PathStart exitPointers(Walker& w, int64_t routine) {
    if (w.cache.exitFound.size() != static_cast<size_t>(w.map.size)) {
        w.cache.exits.assign(static_cast<size_t>(w.map.size), PathStart{});
        w.cache.exitFound.assign(static_cast<size_t>(w.map.size), false);
        w.cache.exitOrderFree.assign(static_cast<size_t>(w.map.size), false);
        w.cache.provenOnce.assign(static_cast<size_t>(w.map.size), false);
        w.cache.firstSearchAt.assign(static_cast<size_t>(w.map.size), 0);
    }
    PathStart exit;
    if (knownExit(w, routine, exit, nullptr)) return exit;
    const bool first = w.exits.empty() && w.cache.keepProofs;
    if (first) {
        if (const FirstSearch* known = firstSearchOf(w.cache, routine)) {
            for (const KeptAnswer& answer : known->walkAnswers)
                w.exits.emplace(answer.routine, PathStart{answer.routine, answer.arp, answer.drp});
            ++w.cache.counts.searchesKnown;
            return known->exit;
        }
    }
    std::vector<int64_t> searched = {routine};
    std::vector<ExitSearch> searches;
    beginSearch(w, searches, routine);
    for (;;) {
        const int64_t called = continueSearch(w, searches.back());
        if (called >= 0) {
            searched.push_back(called);
            beginSearch(w, searches, called);
            continue;
        }
        const ExitSearch& done = searches.back();
        const Pointers answer = searchAnswer(done);
        exit = PathStart{done.routine, answer.arp, answer.drp};
        const bool doneSettled = done.settled;
        if (doneSettled) {
            w.exits.erase(done.routine);
            w.cache.exits[static_cast<size_t>(done.routine)] = exit;
            w.cache.exitFound[static_cast<size_t>(done.routine)] = true;
            ++w.cache.answersKept;
        } else {
            w.exits[done.routine] = exit;
            w.orderAnswers.push_back(done.routine);
        }
        searches.pop_back();
        if (searches.empty()) {
            keepOrderFreeAnswers(w);
            if (first && !w.exits.empty()) keepFirstSearch(w.cache, routine, exit, w.exits, searched);
            return exit;
        }
        // The answer goes to the call that waits for it.
        ExitSearch& caller = searches.back();
        if (!doneSettled) caller.settled = false;
        SearchPath behind = caller.behind;
        behind.pointers = only(answer);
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
    FlowStep s = map.lonePrefix[at] ? lonePrefixStep(w.inputs.image, start.offset, arp, drp)
                                    : cachedStep(w.inputs, w.cache, start.offset, arp, drp);
    if (length == 0) {
        // (The bytes of its merged prefixes and of its length, free or not.)
        noteRead(w, start.offset, start.offset + std::max(s.length, s.prefixBytes + 1));
        if (mergesOverReached(w, start.offset, s)) {
            s = lonePrefixStep(w.inputs.image, start.offset, arp, drp);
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
    const int64_t target = s.hasAddress ? offsetOfAddress(image, s.address) : -1;
    if (s.isGto) {
        addPath(w, target, REGISTER_UNKNOWN, REGISTER_UNKNOWN, true);
        return;
    }
    if (s.opcode == OPCODE_RTN) return;
    if (s.opcode >= FIRST_JUMP) {
        addPath(w, target, s.arpAfter, s.drpAfter, true);
        if (s.opcode != OPCODE_JMP) addPath(w, next, s.arpAfter, s.drpAfter, false);
        return;
    }
    if (s.opcode == OPCODE_JSB_LITERAL) {
        // The routine starts with the caller's pointers; after it, nothing is known of them.
        addPath(w, target, arp, drp, true);
        const InlineParameters* parameters = inlineParametersAt(w.routines, s.address);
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
        followTable(w, s.address);
        w.behindCalls.push_back({next, REGISTER_UNKNOWN, REGISTER_UNKNOWN, false});
        return;
    }
    // LDMD Rn,Xm,TABLE followed by JSB Xn,...: a call through a table of address words.
    if (s.opcode == OPCODE_LDMD_INDEXED && s.hasAddress &&
        cachedStep(w.inputs, w.cache, next, s.arpAfter, s.drpAfter).opcode == OPCODE_JSB_INDEXED)
        followTable(w, s.address);
    addPath(w, next, s.arpAfter, s.drpAfter, false);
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
        const FlowStep s = cachedStep(inputs, cache, at, arp, drp);
        if (s.opcode == OPCODE_RTN) return nullptr;
        if ((s.isGto || s.opcode == OPCODE_JMP) && s.hasAddress) {
            if (const InlineParameters* parameters = inlineParametersAt(known, s.address)) return parameters;
            at = offsetOfAddress(image, s.address);
            arp = drp = REGISTER_UNKNOWN;
            continue;
        }
        at += s.length;
        arp = s.arpAfter;
        drp = s.drpAfter;
        if (s.opcode == OPCODE_JSB_LITERAL) {
            if (const InlineParameters* parameters = inlineParametersAt(known, s.address)) at += inlineLength(*parameters);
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
        const FlowStep s = decodeStep(inputs, at, REGISTER_UNKNOWN, REGISTER_UNKNOWN);
        if (s.opcode == OPCODE_POBI_DOWN && s.arpAfter == RETURN_STACK) routines.push_back({target, &RETURN_BYTE_READER});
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
            FlowStep alone = lonePrefixStep(image, o, map.arp[p], map.drp[p]);
            map.itemStart[p] = true;
            map.codeLength[p] = 1;
            map.prefixBytes[p] = 0;
            map.lonePrefix[p] = true;
            map.arp[p + 1] = alone.arpAfter;
            map.drp[p + 1] = alone.drpAfter;
        }
        return true;
    }
    return false;
}

FlowStep decodeStep(DecodeInputs& inputs, int64_t offset, uint8_t arp, uint8_t drp) {
    const ProgramImage& image = inputs.image;
    DisasmState state;
    state.position = addressKey(static_cast<uint32_t>(image.base + offset));
    state.itemOffset = offset;
    state.currentArp = arp;
    state.currentDrp = drp;
    LineReferences references;
    references.quiet = true;
    state.references = &references;
    std::string line;
    appendInstruction(line, inputs, state, nullptr);

    FlowStep s;
    s.length = state.itemOffset - offset;
    s.prefixBytes = state.lastItem.opcode - offset;
    s.opcode = imageByte(image, state.lastItem.opcode);
    s.isGto = state.lastItem.isGto;
    s.arpAfter = state.currentArp;
    s.drpAfter = state.currentDrp;
    for (const LineReference& reference : references.references) {
        if (reference.kind == REF_DIRECT) {
            s.hasDirect = true;
            s.direct = reference.target;
        }
        if (reference.kind == REF_LITERAL || reference.kind == REF_DIRECT) continue;
        s.hasAddress = true;
        s.address = reference.target;
    }
    return s;
}

FlowStep cachedStep(DecodeInputs& inputs, FlowCache& cache, int64_t offset, uint8_t arp, uint8_t drp) {
    const size_t size = inputs.image.size;
    if (offset < 0 || static_cast<size_t>(offset) >= size) return decodeStep(inputs, offset, arp, drp);
    if (cache.steps.size() != size) {
        cache.steps.assign(size, FlowStep{});
        cache.decodedWith.assign(size, 0);
    }
    const size_t at = static_cast<size_t>(offset);
    const uint32_t pointers = 1 + (uint32_t(arp) << 8 | drp);
    if (cache.decodedWith[at] != pointers) {
        cache.steps[at] = decodeStep(inputs, offset, arp, drp);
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
