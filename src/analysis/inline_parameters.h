// The routines that take parameters written right behind their call: the routine reads
// them through its return address and returns past them (or, as ERROR+, to its caller's
// caller). The system's own are facts of the machine (machine_facts.h); here, which of
// them an analysis knows, and what a call of one of them leaves behind it.
#pragma once

#include <cstdint>
#include <vector>

#include "inputs/globals.h"
#include "inputs/machine_facts.h"

// A routine of the image that pops its return address and reads the byte there: its
// callers' one byte behind the call (an error routine of the ROM's own).
extern const InlineParameters RETURN_BYTE_READER;

// Routines of the image that never come back to their call site and take no parameters
// (flow.h): one that loads the stack pointer afresh before it returns, so that it returns
// to wherever the stack was saved, and one that pops its caller's return address and
// drops it, so that it returns to its caller's caller.
extern const InlineParameters STACK_RELOADER;
extern const InlineParameters RETURN_DROPPER;

// A routine of the table at the address the globals give it.
struct InlineRoutine {
    uint16_t address = 0;
    const InlineParameters* parameters = nullptr;
};

// The system's routines with in-line parameters, each at the address the globals table
// gives its name (a later DAD entry of the same name wins, as in the seeding), or where
// the globals name none, at its address in the model's system ROMs. The flow adds those
// of the image that pass the parameters on (flow.h).
std::vector<InlineRoutine> findInlineRoutines(const GlobalTable& globals, bool model85);

// The routine called at `target`, or nullptr when its calls take no in-line parameters.
const InlineParameters* inlineParametersAt(const std::vector<InlineRoutine>& routines, uint16_t target);
