// The routines with in-line parameters, found by their global names.
#include "analysis/inline_parameters.h"

#include "inputs/text_lines.h"

// Matches a fixed table of routine names against the globals, then answers by address whether a
// call carries in-line parameters. findInlineRoutines pairs each address found with a pointer into
// this table, and inlineParametersAt hands that pointer back, so the entries must stay in place.
const InlineParameters INLINE_ROUTINES[3] = {
    {"ROMJSB", 1, 1},
    {"ERROR", 0, 1},
    {"ERROR+", 0, 1},
};

const InlineParameters RETURN_BYTE_READER = {"", 0, 1};

std::vector<InlineRoutine> findInlineRoutines(const GlobalTable& globals) {
    std::vector<InlineRoutine> routines;
    for (const InlineParameters& parameters : INLINE_ROUTINES) {
        InlineRoutine found;
        for (const GlobalSymbol& symbol : globals.entries) {
            if (symbol.isEqu == 0 && sameName(symbol.name, parameters.routine)) {
                // The scan goes on after a match, so a later entry overwrites this one; the
                // address keeps the value's low 16 bits.
                found.address = static_cast<uint16_t>(symbol.value & 0xFFFF);
                found.parameters = &parameters;
            }
        }
        if (found.parameters != nullptr) routines.push_back(found);
    }
    return routines;
}

const InlineParameters* inlineParametersAt(const std::vector<InlineRoutine>& routines, uint16_t target) {
    for (const InlineRoutine& routine : routines) {
        if (routine.address == target) return routine.parameters;
    }
    return nullptr;
}
