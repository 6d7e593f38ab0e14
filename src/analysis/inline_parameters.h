// The system routines that take parameters written right behind their call: the routine
// reads them through its return address and returns past them. The one table of them, and
// what a call of one of them leaves behind it.
#pragma once

#include <cstdint>
#include <vector>

#include "inputs/globals.h"

// What stands behind a call, in this order: `definitionWords` DEF words (the first with the
// ROM number byte after it deciding its ROM flag, as ROMJSB's), then `bytes` single bytes.
struct InlineParameters {
    const char* routine; // the global's name
    int definitionWords;
    int bytes;
};

// ROMJSB: the routine's address (a DEF) and its ROM's number; ERROR and ERROR+: the
// error number.
extern const InlineParameters INLINE_ROUTINES[3];
// A routine of the image that pops its return address and reads the byte there: its
// callers' one byte behind the call (an error routine of the ROM's own).
extern const InlineParameters RETURN_BYTE_READER;

// A routine of the table at the address the globals give it.
struct InlineRoutine {
    uint16_t address = 0;
    const InlineParameters* parameters = nullptr;
};

// The routines of the table that the globals table names (a later DAD entry of the same
// name wins, as in the seeding). The flow adds those of the image that pass the
// parameters on (flow.h).
std::vector<InlineRoutine> findInlineRoutines(const GlobalTable& globals);

// The routine called at `target`, or nullptr when its calls take no in-line parameters.
const InlineParameters* inlineParametersAt(const std::vector<InlineRoutine>& routines, uint16_t target);

// The bytes a call's parameters take.
constexpr int inlineLength(const InlineParameters& parameters) {
    return 2 * parameters.definitionWords + parameters.bytes;
}
