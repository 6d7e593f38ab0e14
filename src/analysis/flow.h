// Following the flow of control: from each entry point the instructions are decoded one
// after another with the listing's own instruction decoder, with the register
// pointers ARP and DRP carried along every path. A conditional jump goes both ways; JMP,
// GTO and RTN end a path; a call goes on behind itself, or behind the parameters of a
// routine that takes them in-line (none behind those of ERROR+, which returns to the
// caller's caller, nor behind the call of a routine that never comes back); an indexed
// call of address 0 goes through a table of DEF words (that of the indexed LDMD right
// before it, or of a pointer added to the index), whose targets are followed too, and one
// of another address calls the code fragments there; a pointer loaded as a literal and
// called through its register is code. Every reached instruction is marked in the map;
// where a path runs into data or into the middle of a reached instruction, it ends there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/image_map.h"
#include "analysis/inline_parameters.h"
#include "disasm/disasm_state.h"
#include "disasm/instruction_decoder.h"

// Where a path starts, with the register pointers in force there.
struct PathStart {
    int64_t offset = 0;
    uint8_t arp = REGISTER_UNKNOWN;
    uint8_t drp = REGISTER_UNKNOWN;
    // Behind a call's in-line parameters: a routine that reports an error may not come
    // back there, so data or an instruction there ends the path without counting against
    // its start.
    bool mayEnd = false;
    // A call of a routine with in-line parameters among bytes that no path reaches: the
    // call and its parameters alone, the bytes behind them left to the rest.
    bool callOnly = false;
};

// What the flow works out once for all its walks over one image. Its paths come to the
// same instructions again and again: the search for what a routine returns with walks the
// routines behind every call, and every start on trial walks anew. A step depends on the
// image, the offset and the pointers alone; what a routine returns with, on the steps of
// its paths, so it is found once for the whole image (from its first call on) rather than
// once for each walk.
//
// What the walks prove is kept too, where it holds in whatever order they come (flow.cpp
// gives the reasons). Without it, a table of many words would have every word's walk pass
// over the same bytes again, and routines that call each other both ways would be searched
// all over again for every call from a new walk:
// - answers of what a routine returns with that depend on other routines' answers but are
//   the same in every order of the search (exitOrderFree);
// - the first search of a walk from each routine (nothing of the walk's own known before
//   it): its answer and those it leaves to the walk depend on the routine alone, as long as
//   the routines it searched that had no answer kept for the image still have none;
// - for each call of followFlow, the paths from which the rest of a walk on trial runs into
//   data or into the middle of an instruction.
struct KeptAnswer {
    uint32_t routine = 0;
    uint8_t arp = REGISTER_UNKNOWN;
    uint8_t drp = REGISTER_UNKNOWN;
};
struct FirstSearch {
    PathStart exit;
    std::vector<KeptAnswer> walkAnswers;
    std::vector<int64_t> unkept;
};
struct FlowCounts {
    int64_t steps = 0;       // paths the walks took, one instruction each
    int64_t searchSteps = 0; // instructions the searches for what routines return with came to
    // What the proofs saved: walks ended by one, first searches taken as kept, and answers
    // kept as the same in every order.
    int64_t failuresKnown = 0;
    int64_t searchesKnown = 0;
    int64_t orderFreeAnswers = 0;
};
struct FlowCache {
    // One step for each offset, with the pointers it was decoded with.
    std::vector<Instruction> steps;
    std::vector<uint32_t> decodedWith; // 1 + (arp << 8 | drp) of the step kept; 0: none
    // The register pointers each routine returns with (by its offset), once found.
    std::vector<PathStart> exits;
    std::vector<bool> exitFound;
    // The routines whose answer depends on others' but is the same in every order of the
    // search (in exits too).
    std::vector<bool> exitOrderFree;
    std::vector<bool> provenOnce; // whose answer has been put to that proof
    // By routine: 1 + the index of its first search in firstSearches; 0: none.
    std::vector<uint32_t> firstSearchAt;
    std::vector<FirstSearch> firstSearches;
    size_t firstSearchAnswers = 0; // the walkAnswers of all of them
    // Counts the answers kept in exits: what a walk on trial proved holds only as long as no
    // answer is added.
    uint64_t answersKept = 0;
    // Off: every walk and search done anew (the tests compare the two).
    bool keepProofs = true;
    FlowCounts counts;
};
// The instruction at the offset with the register pointers (decodeInstruction), looked up
// in the cache first.
Instruction cachedStep(DecodeInputs& inputs, FlowCache& cache, int64_t offset, uint8_t arp, uint8_t drp);

// Adds to `routines` the routines of the image, called somewhere in it (a JSB to them at any
// byte), whose first instruction pops the return address off R6 and reads the byte there
// (POBI Rn,-R6): their calls take that one byte.
void addReturnByteReaders(DecodeInputs& inputs, std::vector<InlineRoutine>& routines);

// Adds to `routines` the routines of the image that pass their callers' in-line parameters
// on to one of them: called somewhere in the image (a JSB to them at any byte), and whose
// main path comes to a routine of the table, by JMP, GTO or falling into it, before any RTN
// (an error routine of the ROM's own that ends in a jump to ERROR+).
void addForwardingRoutines(DecodeInputs& inputs, FlowCache& cache, std::vector<InlineRoutine>& routines);

// Adds to `routines` the routines of the image, called somewhere in it, that never come back
// to their call site, as every path of theirs shows (flow_no_return.cpp): each path ends in a
// RTN after the stack pointer was loaded from memory (LDMD R6,=SAVER6: the RTN goes where the
// stack was saved; STACK_RELOADER), or in a RTN after the caller's return address was popped
// (POMD Rn,-R6, two bytes, nothing else done with R6 on the path: the RTN goes to the
// caller's caller; RETURN_DROPPER), or in a call of such a routine. Run after the others.
void addRoutinesThatNeverReturn(DecodeInputs& inputs, FlowCache& cache, std::vector<InlineRoutine>& routines);

// Whether the address word of a ROMJSB call at the offset names a routine of the image
// itself: an option ROM's, with its own number in the byte behind the word.
bool ownRomDefinition(const ProgramImage& image, int64_t offset);

// Whether the bytes at an entry point are no instruction's: four prefix bytes in a row,
// which code never has (text, a table of numbers).
bool looksLikeData(const ProgramImage& image, int64_t offset);

// Where a path comes to a prefix merged in front of a reached instruction's opcode, or to
// the opcode: the prefixes from the one before the offset back split off as items of their
// own (lone prefixes, which the listing writes as .drp), so that a line starts at the
// offset. Returns whether it did.
bool splitMergedPrefixes(const ProgramImage& image, ImageMap& map, int64_t offset);

// Follows every path from the starts (and from the targets found on the way) through the
// free bytes of the map, marking what it reaches. A start on trial, and each target of a
// table behind an indexed call, counts only when none of its paths runs into data or into
// the middle of an instruction; otherwise the map stays as it was before it. Starts not on
// trial are pinned first: no path runs across them. A start whose bytes are four prefixes
// in a row is no code and is passed over. A walk on trial that comes, with nothing else
// waiting, to a path from which an earlier trial of this call failed, over bytes that have
// not changed since, fails there.
void followFlow(DecodeInputs& inputs, const std::vector<InlineRoutine>& routines, ImageMap& map,
                FlowCache& cache, const std::vector<PathStart>& starts, bool onTrial);
