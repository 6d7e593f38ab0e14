// Instruction text: each piece goes straight onto the line, so a line makes no strings of
// its own.
#include "disasm/instruction_text.h"

#include "base/console.h"

namespace {

// Counts only in FORM_STACK opcodes: set, the address register gets a '-', clear, a '+'.
constexpr uint8_t STACK_DECREMENT_BIT = 2;

// `length` has to be the operand's own: the record is filled in place, so `literal` may hold an
// earlier instruction's bytes behind it.
void appendLiteralBytes(std::string& line, const Instruction& insn, int length) {
    for (int i = 0; i < length; ++i) {
        if (i > 0) line += ',';
        appendOctal(line, insn.literal[i]);
    }
}

// One operand, behind the comma that separates it from the one before.
void appendOperandText(std::string& line, const Instruction& insn, const InstructionOperand& operand,
                       std::string_view name) {
    const uint8_t reg = static_cast<uint8_t>(operand.value);
    switch (operand.kind) {
    case OPERAND_DATA_REGISTER:
        appendRegister(line, reg);
        return;
    case OPERAND_ADDRESS_REGISTER:
        if (insn.form == FORM_STACK) line += (insn.opcode & STACK_DECREMENT_BIT) ? '-' : '+';
        appendRegister(line, reg);
        return;
    case OPERAND_INDEX_REGISTER:
        appendIndexRegister(line, reg);
        return;
    case OPERAND_LITERAL:
        line += '=';
        // The flag, not the length, decides: a two-byte literal whose length came from a count may
        // still be shown as bytes.
        if (insn.namedLiteral)
            line += name;
        else
            appendLiteralBytes(line, insn, operand.length);
        return;
    case OPERAND_DIRECT:
        line += '=';
        line += name;
        return;
    case OPERAND_INDEXED:
    // The operand's value is the raw displacement; what is shown is the target, through `name`.
    case OPERAND_DISPLACEMENT:
        line += name;
        return;
    }
}

} // namespace

void appendInstructionText(std::string& line, const Instruction& insn, std::string_view name) {
    // A GTO's record still holds the LDM's register and literal operands. Returning here keeps
    // them out of the text, since `name` already stands for the literal plus one.
    if (insn.isGto) {
        line += "GTO ";
        line += name;
        return;
    }
    appendMnemonic(line, insn.opcode);
    if (insn.operandCount == 0) return;
    line += ' ';
    for (int i = 0; i < insn.operandCount; ++i) {
        if (i > 0) line += ',';
        appendOperandText(line, insn, insn.operands[i], name);
    }
}
