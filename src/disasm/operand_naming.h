// Turns a 16-bit operand into a name (labels, forced names, symbols, globals) or octal.
#pragma once

#include <cstdint>
#include <string>

#include "disasm/disasm_state.h"

// A 16-bit operand and where it stands.
struct Operand {
    uint16_t value = 0;
    bool isLiteral = true;    // false only for the target of a relative jump (it picks the warning)
    uint32_t lineAddress = 0; // the address of its line, for the warning
    int64_t offset = 0;       // image index of its first byte: a ROM-number definition finds
                              // its ROM number in the byte two after it
    // How the line refers to the value, and where the reference is collected (none: it
    // is not); a quiet collection also keeps the operand's messages off the console.
    ReferenceKind kind = REF_LITERAL;
    LineReferences* references = nullptr;
};

// Appends the operand's name, steered by the flags of the line's record (none: nullptr),
// to the line; the value in octal when nothing names it, with a warning unless warnings are
// off. May mark a DAD or EQU symbol named by a forced name as used. Adds the reference to
// operand.references when there is one.
void appendOperand(std::string& line, DecodeInputs& inputs, const Annotation* record,
                   const Operand& operand);
