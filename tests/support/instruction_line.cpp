/*
 * Decodes one instruction of an image and writes its text for tests, the operand named first
 * because the text takes that name.
 */
#include "support/instruction_line.h"

#include "disasm/instruction_text.h"
#include "disasm/operand_naming.h"

InstructionLine instructionLine(DecodeInputs& inputs, int64_t offset, RegisterPointers before,
                                const Annotation* record, uint16_t count, uint32_t lineAddress) {
    InstructionLine line;
    const Instruction& insn = line.instruction =
        decodeInstruction(inputs.image, offset, before, marksOf(record, count));
    std::string_view name;
    // Declared outside the block so that a name viewing this buffer would still be valid when the
    // text is appended below.
    char digits[OCTAL_DIGITS_MAX];
    if (insn.refers) {
        const WordOperand operand{insn.reference.target, insn.reference.kind, lineAddress, operandOffset(insn)};
        name = shownName(nameOperand(inputs, record, operand, true), insn.reference.target, digits);
    }
    appendInstructionText(line.text, insn, name);
    return line;
}
