// The routines with in-line parameters, found by their global names or the model's facts.
#include "analysis/inline_parameters.h"

#include "inputs/text_lines.h"

const InlineParameters RETURN_BYTE_READER = {"", 0, 1, true, 0, 0};
const InlineParameters STACK_RELOADER = {"", 0, 0, false, 0, 0};
const InlineParameters RETURN_DROPPER = {"", 0, 0, false, 0, 0};

// Returns one entry per row of SYSTEM_INLINE_ROUTINES, in its order, each pointing at the row
// itself, so the table must outlive the result.
std::vector<InlineRoutine> findInlineRoutines(const GlobalTable& globals, bool model85) {
    std::vector<InlineRoutine> routines;
    for (const InlineParameters& parameters : SYSTEM_INLINE_ROUTINES) {
        InlineRoutine found{model85 ? parameters.address85 : parameters.address87, &parameters};
        for (const GlobalSymbol& symbol : globals.entries) {
            // An entry with isEqu set is passed over, so its value cannot replace the ROM address;
            // the mask keeps 16 bits, 0x12345 giving 0x2345.
            if (symbol.isEqu == 0 && sameName(symbol.name, parameters.routine))
                found.address = static_cast<uint16_t>(symbol.value & 0xFFFF);
        }
        routines.push_back(found);
    }
    return routines;
}

const InlineParameters* inlineParametersAt(const std::vector<InlineRoutine>& routines, uint16_t target) {
    for (const InlineRoutine& routine : routines) {
        // The first match wins where two routines share an address.
        if (routine.address == target) return routine.parameters;
    }
    return nullptr;
}
