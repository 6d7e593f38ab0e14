// An instruction's text as the listing makes it, for the tests of the decoder and of the
// naming: decoded with the register pointers and the marks of a line's record, its operand
// named (messages printed), and written.
#pragma once

#include <string>

#include "disasm/disasm_state.h"

struct InstructionLine {
    Instruction instruction;
    std::string text;
};

// The instruction at `offset` of the image, on a line at `lineAddress` whose record is
// `record` (none: nullptr) with the region count `count`.
InstructionLine instructionLine(DecodeInputs& inputs, int64_t offset, RegisterPointers before,
                                const Annotation* record, uint16_t count, uint32_t lineAddress);
