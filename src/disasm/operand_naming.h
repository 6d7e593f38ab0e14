// Turns a 16-bit operand into a name (labels, forced names, symbols, globals) or octal.
#pragma once

#include <cstdint>
#include <string>

#include "disasm/disasm_state.h"
#include "run/run.h"

// isLiteral is false only for the target of a relative jump (it picks the warning).
std::string operandText(Run& run, const DisasmState& state, uint16_t value, Annotation* record,
                        bool isLiteral);
