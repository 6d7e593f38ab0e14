// Turns a 16-bit operand into a name (labels, forced names, symbols, globals), or leaves it
// a number, with the console messages for operands that stay numbers.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/console.h"
#include "disasm/disasm_state.h"

// A 16-bit operand and where it stands.
struct WordOperand {
    uint16_t value = 0;
    // How the line refers to the value; a jump's target (REF_JUMP) picks its own warning.
    ReferenceKind kind = REF_LITERAL;
    uint32_t lineAddress = 0; // the address of its line, for the warning
    int64_t offset = 0;       // image index of its first byte: a ROM-number definition finds
                              // its ROM number in the byte two after it
};

// Names the operand, steered by the flags of the line's record (none: nullptr). May mark a
// DAD or EQU symbol named by a forced name as used. With `printing`, an unknown forced
// global is reported, and an operand that stays a number is warned of unless warnings are
// off.
OperandName nameOperand(DecodeInputs& inputs, const Annotation* record, const WordOperand& operand,
                        bool printing);

// The text that stands for the operand: its name, or its value in octal in `digits`.
std::string_view shownName(const OperandName& name, uint16_t value, char (&digits)[OCTAL_DIGITS_MAX]);
