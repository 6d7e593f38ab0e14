// The routines of the image that never come back to their call site (flow.h), found from
// what their paths do with the stack pointer R6 before they return.
//
// A JSB pushes its return address on R6 and RTN pops it, so a routine comes back to its
// call site unless a path of its own changes the stack between the two. Two ways of doing
// so are common in the system ROMs and each is plain in the code:
// - The stack pointer loaded afresh from memory: an error exit of the tape code (HP-85
//   020312, reached from TERRNO at 020337) stores its error number, calls TAPEXT, then
//   LDMD R6,=SAVER6 / RTN: it returns to wherever the stack was saved, not to its caller.
// - The caller's return address popped into a register and never used: FTR73 (HP-85
//   055006) is PUMD R40,+R12 / POMD R0,-R6 / RTN. The POMD takes the two bytes that the
//   call pushed, and the RTN pops the next return address: that of the caller's caller.
// A path that calls one of these ends there; a path that jumps or falls into one is walked
// on through its code, so the routine that does so comes to the same RTN.
//
// Where a path does anything else with R6 (a push, a pop of another size, a register whose
// number is not known), its RTN counts as coming back: the rule guesses only where the code
// leaves no doubt. A routine that stores R6 and loads it again (STMD R6,=X ... LDMD R6,=X)
// comes back, by the same rule.
#include "analysis/flow.h"

#include <vector>

#include "analysis/flow_walker.h"
#include "disasm/instruction_decoder.h"
#include "inputs/machine.h"

namespace {

using namespace flow_walk;

// What a path has done with the stack pointer since its routine's entry.
enum StackState : uint8_t {
    STACK_UNTOUCHED, // nothing but calls, which come back to it
    STACK_USED,      // pushed, popped or named otherwise: its RTN may well come back
    STACK_DROPPED,   // the caller's return address popped, nothing done with R6 since
    STACK_RELOADED,  // loaded from memory: a RTN goes where the stack was saved
};
constexpr size_t STACK_STATES = 4;

// How a routine that is called comes back, as far as its paths show.
enum Comeback : uint8_t {
    COMES_BACK,        // to its call site (or nothing is known)
    TO_CALLERS_CALLER, // having dropped its caller's return address
    NEVER_BACK,        // to where the stack was saved
};

constexpr int MOST_STEPS = 64; // of one routine's paths: a longer search comes back
constexpr int MOST_ROUNDS = 4;  // a routine's answer may change its callers'

struct StackPath {
    int64_t offset = 0;
    uint8_t arp = REGISTER_UNKNOWN;
    uint8_t drp = REGISTER_UNKNOWN;
    StackState state = STACK_UNTOUCHED;
};

struct Search {
    DecodeInputs& inputs;
    FlowCache& cache;
    const std::vector<InlineRoutine>& routines;
    std::vector<uint8_t> comeback;  // Comeback of the image's routines, by offset
    std::vector<uint32_t> walkedIn; // by offset and state: the walk that came there last
    uint32_t walk = 0;
};

bool loadsFromMemory(uint8_t opcode) {
    constexpr uint8_t LOADS[] = {0245, 0255, 0261, 0265, 0271, 0275}; // LDMD and LDMI, each form
    for (uint8_t load : LOADS) {
        if (opcode == load) return true;
    }
    return false;
}

// POMD Rn,-R6 of the two bytes of an address (Rn below R40 and even, or Rn6 above), into
// any register but the program counter.
bool popsReturnAddress(const Instruction& s) {
    constexpr uint8_t OPCODE_POMD_DOWN = 0343;
    const int n = registerOf(s, OPERAND_DATA_REGISTER);
    const int bytes = n < 040 ? 2 - (n & 1) : 8 - (n & 7);
    return s.opcode == OPCODE_POMD_DOWN && registerOf(s, OPERAND_ADDRESS_REGISTER) == RETURN_STACK &&
           n != REGISTER_UNKNOWN && n != DRP_OF_GTO && bytes == WORD_BYTES;
}

StackState stateAfter(const Instruction& s, StackState state) {
    if (s.lonePrefix || state == STACK_USED || state == STACK_RELOADED) return state;
    if (loadsFromMemory(s.opcode) && registerOf(s, OPERAND_DATA_REGISTER) == RETURN_STACK) return STACK_RELOADED;
    if (state == STACK_UNTOUCHED && popsReturnAddress(s)) return STACK_DROPPED;
    return namesRegister(s, RETURN_STACK) ? STACK_USED : state;
}

// Where a return from the path's routine goes, by what the path did with R6.
Comeback returnFrom(StackState state) {
    switch (state) {
    case STACK_UNTOUCHED:
    case STACK_USED:
        return COMES_BACK;
    case STACK_DROPPED:
        return TO_CALLERS_CALLER;
    case STACK_RELOADED:
        return NEVER_BACK;
    }
    return COMES_BACK;
}

// How a call of the address comes back; `skip` gets the bytes of its in-line parameters.
Comeback callComesBack(const Search& search, uint16_t address, int& skip) {
    skip = 0;
    if (const InlineParameters* parameters = inlineParametersAt(search.routines, address)) {
        skip = inlineLength(*parameters);
        // ERROR+, and the routines that pass their callers' parameters on to it, return
        // to the caller's caller.
        return parameters->returnsBehind ? COMES_BACK : TO_CALLERS_CALLER;
    }
    const int64_t at = offsetOfAddress(search.inputs.image, address);
    if (at < 0 || at >= static_cast<int64_t>(search.comeback.size())) return COMES_BACK;
    return static_cast<Comeback>(search.comeback[static_cast<size_t>(at)]);
}

// How the routine at the offset comes back: COMES_BACK where a path of its returns to the
// call site, leaves the image, or the paths grow too long; otherwise TO_CALLERS_CALLER where
// a path drops the caller's return address, and NEVER_BACK where every one ends where the
// stack was saved.
Comeback walkRoutine(Search& search, int64_t routine) {
    const ProgramImage& image = search.inputs.image;
    const int64_t size = static_cast<int64_t>(image.size);
    ++search.walk;
    std::vector<StackPath> paths = {{routine, REGISTER_UNKNOWN, REGISTER_UNKNOWN, STACK_UNTOUCHED}};
    bool drops = false, never = false;
    // A path that returns from the routine, going where `how` says: false when it comes back.
    auto ends = [&](Comeback how) {
        drops = drops || how == TO_CALLERS_CALLER;
        never = never || how == NEVER_BACK;
        return how != COMES_BACK;
    };
    for (int steps = 0; !paths.empty(); ++steps) {
        const StackPath at = paths.back();
        paths.pop_back();
        if (at.offset < 0 || at.offset >= size || steps >= MOST_STEPS) return COMES_BACK;
        uint32_t& walked = search.walkedIn[static_cast<size_t>(at.offset) * STACK_STATES + at.state];
        if (walked == search.walk) continue;
        walked = search.walk;
        ++search.cache.counts.searchSteps;
        const Instruction s = cachedStep(search.inputs, search.cache, at.offset, at.arp, at.drp);
        const int64_t next = at.offset + s.length;
        if (s.opcode == OPCODE_RTN) {
            if (!ends(returnFrom(at.state))) return COMES_BACK;
        } else if (s.isGto || s.opcode >= FIRST_JUMP) {
            // Into another routine or within this one: its code is walked on either way.
            if (!leadsToAddress(s)) return COMES_BACK;
            const int64_t target = offsetOfAddress(image, s.reference.target);
            if (s.isGto) {
                paths.push_back({target, REGISTER_UNKNOWN, REGISTER_UNKNOWN, at.state});
                continue;
            }
            paths.push_back({target, s.after.arp, s.after.drp, at.state});
            if (s.opcode != OPCODE_JMP) paths.push_back({next, s.after.arp, s.after.drp, at.state});
        } else if (s.opcode == OPCODE_JSB_LITERAL) {
            int skip = 0;
            switch (callComesBack(search, s.reference.target, skip)) {
            case COMES_BACK:
                paths.push_back({next + skip, REGISTER_UNKNOWN, REGISTER_UNKNOWN, at.state});
                break;
            case TO_CALLERS_CALLER: // returns from this routine
                if (!ends(returnFrom(at.state))) return COMES_BACK;
                break;
            case NEVER_BACK:
                ends(NEVER_BACK);
                break;
            }
        } else {
            paths.push_back({next, s.after.arp, s.after.drp, stateAfter(s, at.state)});
        }
    }
    if (drops) return TO_CALLERS_CALLER;
    return never ? NEVER_BACK : COMES_BACK;
}

} // namespace

void addRoutinesThatNeverReturn(DecodeInputs& inputs, FlowCache& cache, std::vector<InlineRoutine>& routines) {
    const ProgramImage& image = inputs.image;
    const int64_t size = static_cast<int64_t>(image.size);
    std::vector<bool> called(image.size, false);
    std::vector<int64_t> candidates;
    for (int64_t o = 0; o + 2 < size; ++o) {
        if (imageByte(image, o) != OPCODE_JSB_LITERAL) continue;
        const uint16_t target = imageWord(image, o + 1);
        const int64_t at = offsetOfAddress(image, target);
        if (at < 0 || at >= size || called[static_cast<size_t>(at)] || inlineParametersAt(routines, target)) continue;
        called[static_cast<size_t>(at)] = true;
        candidates.push_back(at);
    }
    Search search{inputs, cache, routines, std::vector<uint8_t>(image.size, COMES_BACK),
                  std::vector<uint32_t>(image.size * STACK_STATES, 0), 0};
    // Each routine's answer stands on those of the routines it calls: the rounds go on while
    // one changes.
    for (int round = 0; round < MOST_ROUNDS; ++round) {
        bool changed = false;
        for (int64_t at : candidates) {
            const uint8_t how = walkRoutine(search, at);
            changed = changed || how != search.comeback[static_cast<size_t>(at)];
            search.comeback[static_cast<size_t>(at)] = how;
        }
        if (!changed) break;
    }
    for (int64_t at : candidates) {
        const uint8_t how = search.comeback[static_cast<size_t>(at)];
        if (how == COMES_BACK) continue;
        const InlineParameters* parameters = how == NEVER_BACK ? &STACK_RELOADER : &RETURN_DROPPER;
        routines.push_back({static_cast<uint16_t>(image.base + at), parameters});
    }
}
