// The search for what a routine returns with (flow_walker.h): the register pointers that
// every RTN it comes to agrees on, kept for every walk where the order of the search cannot
// change them.
#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/flow_walker.h"
#include "disasm/instruction_decoder.h"
#include "inputs/machine.h"
#include "inputs/opcode_table.h"

namespace flow_walk {

namespace {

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
bool sameStepForEach(Walker& w, const SearchPath& at, const Instruction& s, Choices& after) {
    for (size_t i = 1; i < choiceCount(at.pointers); ++i) {
        const Pointers pointers = choice(at.pointers, i);
        const Instruction other = cachedStep(w.inputs, w.cache, at.offset, pointers.arp, pointers.drp);
        if (other.length != s.length || other.opcode != s.opcode || other.isGto != s.isGto ||
            leadsToAddress(other) != leadsToAddress(s) ||
            (leadsToAddress(s) && other.reference.target != s.reference.target))
            return false;
        if (!addChoice(after, {other.after.arp, other.after.drp})) return false;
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
        const Instruction s = cachedStep(w.inputs, w.cache, at.offset, first.arp, first.drp);
        Choices after = only({s.after.arp, s.after.drp});
        if (choiceCount(at.pointers) > 1 && !sameStepForEach(w, at, s, after)) {
            proof->failed = true;
            return -1;
        }
        const int64_t next = at.offset + s.length;
        const int64_t target = leadsToAddress(s) ? offsetOfAddress(image, s.reference.target) : -1;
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
                s.opcode == OPCODE_JSB_LITERAL ? inlineParametersAt(w.routines, s.reference.target) : nullptr;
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

} // namespace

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

} // namespace flow_walk
