// The text of an instruction, written from its record alone: the mnemonic, a blank and the
// operand fields, one writer per operand kind. It reads no image byte and names nothing:
// what stands for the 16-bit operand is given.
#pragma once

#include <string>
#include <string_view>

#include "disasm/instruction_decoder.h"

// Appends the instruction's text to the line; `name` stands for its 16-bit operand (a
// jump's target, an address, a named literal, a GTO's target) where it has one. A register
// whose pointer is not known shows as R# (X#).
void appendInstructionText(std::string& line, const Instruction& insn, std::string_view name);
