// Decodes one instruction at state.itemOffset, with any ARP/DRP prefixes merged into it.
#pragma once

#include <string>

#include "disasm/disasm_state.h"

// Appends the item text to the line; advances state.itemOffset past the bytes consumed
// (1 to 10) and keeps state.currentArp / state.currentDrp up to date. `record` is the
// annotation at the line's code position, or nullptr; it can force the GTO form and the
// operand's name.
void appendInstruction(std::string& line, DecodeInputs& inputs, DisasmState& state,
                       const Annotation* record);
