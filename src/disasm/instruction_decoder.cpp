// The instruction decoder: merges ARP/DRP prefixes into the instruction after them, then
// settles the instruction's operands, one small reader per operand form, and the register
// pointers it leaves.
#include "disasm/instruction_decoder.h"

#include "inputs/machine.h"

namespace {

// Two prefixes, the opcode and the longest literal: within what an item may read.
static_assert(MOST_MERGED_PREFIXES + 1 + MAX_LITERAL_BYTES <= ITEM_BYTES_MAX);

// How a multi-byte literal is shown.
struct LiteralShape {
    bool named;
    int length; // bytes of the literal
};

// A multi-byte literal's length is not in the opcode. A load runs to the end of its
// register's pair (registers 0-37) or bank of eight (40-77), so the length is guessed from
// the DRP in force, and a two-byte load is taken as an address and named. The guess is wrong
// whenever the DRP is not what we think; a count on the line's record overrides it.
LiteralShape literalShape(const InstructionMarks& marks, uint8_t drp) {
    const uint16_t count = marks.count;
    if (count >= 3) {
        int length = count % 256;
        return {false, length >= 1 && length <= MAX_LITERAL_BYTES ? length : 1};
    }
    if (count == 2) return marks.forcedName ? LiteralShape{true, WORD_BYTES} : LiteralShape{false, 2};
    if (count == 1) return {false, 1};
    if (drp <= 037) return (drp & 1) ? LiteralShape{false, 1} : LiteralShape{true, WORD_BYTES};
    int inBank = drp & 7;
    if (inBank == 7) return {false, 1};
    if (inBank == 6) return {true, WORD_BYTES};
    return {false, MAX_LITERAL_BYTES - inBank};
}

// How many prefixes at `offset` merge into the instruction after them, when its form takes
// them (setting the register pointers they carry into `selected`); -1 for a prefix that
// nothing takes: an instruction of its own.
int mergedPrefixes(const ProgramImage& image, int64_t offset, RegisterPointers& selected) {
    const uint8_t b0 = imageByte(image, offset);
    const uint8_t b1 = imageByte(image, offset + 1);
    const uint8_t b2 = imageByte(image, offset + 2);
    if (!isPrefixByte(b0)) return 0;

    const uint8_t r0 = prefixRegister(b0);
    if (!isPrefixByte(b1)) {
        const OperandForm form = operandForm(b1);
        if (isArpByte(b0) && formTakesAr(form)) {
            selected.arp = r0;
            return 1;
        }
        if (!isArpByte(b0) && formTakesDr(form)) {
            selected.drp = r0;
            return 1;
        }
    } else if (isArpByte(b0) != isArpByte(b1) && !isPrefixByte(b2) && formTakesDr(operandForm(b2)) &&
               formTakesAr(operandForm(b2))) {
        const uint8_t r1 = prefixRegister(b1);
        selected.arp = isArpByte(b0) ? r0 : r1;
        selected.drp = isArpByte(b0) ? r1 : r0;
        return 2;
    }
    return -1;
}

void addOperand(Instruction& insn, OperandKind kind, int length, int32_t value) {
    insn.operands[insn.operandCount++] = {kind, static_cast<uint8_t>(length), value};
    insn.length = static_cast<uint8_t>(insn.length + length);
}

void addDr(Instruction& insn) { addOperand(insn, OPERAND_DATA_REGISTER, 0, insn.selected.drp); }
void addAr(Instruction& insn, OperandKind kind) { addOperand(insn, kind, 0, insn.selected.arp); }

void refer(Instruction& insn, ReferenceKind kind, uint16_t target) {
    insn.refers = true;
    insn.reference = {kind, target};
}

// The literal's bytes from the first operand byte on.
void addLiteral(Instruction& insn, const ProgramImage& image, int length) {
    const int64_t at = operandOffset(insn);
    for (int i = 0; i < length; ++i) insn.literal[i] = imageByte(image, at + i);
    addOperand(insn, OPERAND_LITERAL, length, imageWord(image, at));
}

// A 16-bit address operand.
void addAddress(Instruction& insn, const ProgramImage& image, OperandKind kind, ReferenceKind reference) {
    const uint16_t address = imageWord(image, operandOffset(insn));
    addOperand(insn, kind, WORD_BYTES, address);
    refer(insn, reference, address);
}

// LDM and the other multi-byte literals; LDM into the program counter is a GTO.
void addMultiByteLiteral(Instruction& insn, const ProgramImage& image, const InstructionMarks& marks) {
    addDr(insn);
    if (insn.opcode == OPCODE_LDM_LITERAL && (insn.selected.drp == DRP_OF_GTO || marks.gto)) {
        // GTO loads the program counter, which is then incremented before the next fetch.
        insn.isGto = true;
        addLiteral(insn, image, WORD_BYTES);
        refer(insn, REF_GTO, static_cast<uint16_t>(insn.operands[1].value + 1));
        return;
    }
    const LiteralShape shape = literalShape(marks, insn.selected.drp);
    insn.namedLiteral = shape.named;
    addLiteral(insn, image, shape.length);
    if (shape.named) refer(insn, REF_LITERAL, static_cast<uint16_t>(insn.operands[1].value));
}

// A relative jump: its displacement, and the target it counts from the byte after it.
void addDisplacement(Instruction& insn, const ProgramImage& image) {
    const int8_t displacement = static_cast<int8_t>(imageByte(image, operandOffset(insn)));
    addOperand(insn, OPERAND_DISPLACEMENT, 1, displacement);
    // A jump never has a merged prefix, so its opcode stands at its first byte.
    refer(insn, REF_JUMP, static_cast<uint16_t>(image.base + insn.offset + JUMP_BASE + displacement));
}

void addOperands(Instruction& insn, const ProgramImage& image, const InstructionMarks& marks) {
    switch (insn.form) {
    case FORM_ARP:
        addAr(insn, OPERAND_ADDRESS_REGISTER);
        return;
    case FORM_DRP:
    case FORM_REG:
        addDr(insn);
        return;
    case FORM_REG_REG:
    case FORM_STACK:
        addDr(insn);
        addAr(insn, OPERAND_ADDRESS_REGISTER);
        return;
    case FORM_NONE:
        return;
    case FORM_IMM_BYTE:
        addDr(insn);
        addLiteral(insn, image, 1);
        return;
    case FORM_IMM_MULTI:
        addMultiByteLiteral(insn, image, marks);
        return;
    case FORM_DIRECT:
        addDr(insn);
        addAddress(insn, image, OPERAND_DIRECT, REF_DIRECT);
        return;
    case FORM_INDEXED:
        addDr(insn);
        addAr(insn, OPERAND_INDEX_REGISTER);
        addAddress(insn, image, OPERAND_INDEXED, REF_INDEXED);
        return;
    case FORM_JUMP:
        addDisplacement(insn, image);
        return;
    case FORM_JSB_INDEXED:
        addAr(insn, OPERAND_INDEX_REGISTER);
        addAddress(insn, image, OPERAND_INDEXED, REF_INDEXED);
        return;
    case FORM_JSB_DIRECT:
        addAddress(insn, image, OPERAND_DIRECT, REF_JSB);
        return;
    }
}

// After a subroutine call, PAD or a GTO nothing is known of the register pointers.
bool forgetsRegisters(const Instruction& insn) {
    return insn.form == FORM_JSB_INDEXED || insn.form == FORM_JSB_DIRECT || insn.opcode == OPCODE_PAD ||
           insn.isGto;
}

} // namespace

InstructionMarks marksOf(const Annotation* record, uint16_t count) {
    InstructionMarks marks;
    marks.count = count;
    if (record != nullptr) {
        marks.gto = (record->flags & FLAG_GTO) != 0;
        marks.forcedName = (record->flags & (FLAG_FEQ | FLAG_FDA | FLAG_FGL)) != 0;
    }
    return marks;
}

namespace {

// What every record gets, before its form adds its operands.
void startRecord(Instruction& insn, int64_t offset, RegisterPointers before) {
    insn.offset = offset;
    insn.length = 1;
    insn.prefixBytes = 0;
    insn.lonePrefix = false;
    insn.isGto = false;
    insn.namedLiteral = false;
    insn.before = before;
    insn.selected = before;
    insn.operandCount = 0;
    insn.refers = false;
    insn.reference = {};
}

} // namespace

void decodePrefixAloneInto(Instruction& insn, const ProgramImage& image, int64_t offset, RegisterPointers before) {
    startRecord(insn, offset, before);
    insn.opcode = imageByte(image, offset);
    insn.lonePrefix = true;
    const uint8_t reg = prefixRegister(insn.opcode);
    if (isDrpByte(insn.opcode)) {
        insn.form = FORM_DRP;
        insn.selected.drp = reg;
        addDr(insn);
    } else {
        insn.form = FORM_ARP;
        insn.selected.arp = reg;
        addAr(insn, OPERAND_ADDRESS_REGISTER);
    }
    insn.after = insn.selected;
}

void decodeInstructionInto(Instruction& insn, const ProgramImage& image, int64_t offset, RegisterPointers before,
                           const InstructionMarks& marks) {
    RegisterPointers selected = before;
    const int prefixes = mergedPrefixes(image, offset, selected);
    if (prefixes < 0) return decodePrefixAloneInto(insn, image, offset, before);
    startRecord(insn, offset, before);
    insn.selected = selected;
    insn.prefixBytes = static_cast<uint8_t>(prefixes);
    for (int i = 0; i < prefixes; ++i) insn.prefixes[i] = imageByte(image, offset + i);
    insn.opcode = imageByte(image, offset + prefixes);
    insn.form = operandForm(insn.opcode);
    insn.length = static_cast<uint8_t>(prefixes + 1);
    addOperands(insn, image, marks);
    insn.after = forgetsRegisters(insn) ? RegisterPointers{} : insn.selected;
}
