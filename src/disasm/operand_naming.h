// Turns a 16-bit operand into a name (labels, forced names, symbols, globals) or octal.
#pragma once

#include <cstdint>
#include <string>

#include "disasm/disasm_state.h"
#include "run/run.h"

// The name of `value` as the operand of the line at state.position, steered by the flags
// of the line's record (none: nullptr); the value in octal when nothing names it, with a
// warning unless warnings are off. isLiteral is false only for the target of a relative
// jump (it picks the warning). Callers leave state.itemOffset at the first byte of the
// operand being named: a ROM-number definition takes its ROM number from the byte two
// after it (after a 16-bit operand's two bytes; two after a jump's offset byte).
// May mark a DAD or EQU symbol named by a forced name as used.
std::string operandText(Run& run, const DisasmState& state, uint16_t value, Annotation* record,
                        bool isLiteral);
