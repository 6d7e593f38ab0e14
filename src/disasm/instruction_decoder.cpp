// The instruction decoder: merges ARP/DRP prefixes into the instruction after them, settles
// the instruction's operand (value, jump target, GTO target or literal bytes) in a small
// record, then writes the text from that record, one writer per operand form.
#include "disasm/instruction_decoder.h"

#include "base/console.h"
#include "inputs/opcode_table.h"
#include "disasm/operand_naming.h"
#include "inputs/machine.h"

namespace {

constexpr uint8_t STACK_DECREMENT_BIT = 2;
constexpr int MAX_LITERAL_BYTES = 8;
constexpr int JUMP_BASE = 2; // a jump's offset counts from the byte after it
// Two prefixes, the opcode and the longest literal: within what an item may read.
static_assert(2 + 1 + MAX_LITERAL_BYTES <= ITEM_BYTES_MAX);

// What one line's instruction is, settled before any text is written.
struct Instruction {
    uint32_t lineAddress = 0;
    uint8_t opcode = 0; // the instruction byte, or the prefix of a lone prefix line
    OperandForm form = FORM_NONE;
    uint8_t arp = REGISTER_UNKNOWN; // the register pointers in force for it
    uint8_t drp = REGISTER_UNKNOWN;
    int64_t operandOffset = 0; // image index of the first byte after the opcode
    int operandLength = 0;     // bytes after the opcode
    uint16_t value = 0;        // the 16-bit operand: address, jump target or GTO target
    bool isGto = false;        // LDM written as GTO
    bool namedLiteral = false; // a literal written as a named 16-bit value
    uint8_t literal[MAX_LITERAL_BYTES] = {}; // the bytes of a numeric literal (or the immediate byte)
};

// How a multi-byte literal is written.
struct LiteralShape {
    bool named;
    int length; // bytes of a numeric literal
};

// A multi-byte literal's length is not in the opcode. A load runs to the end of its
// register's pair (registers 0-37) or bank of eight (40-77), so the length is guessed from
// the DRP in force, and a two-byte load is taken as an address and named. The guess is wrong
// whenever the DRP is not what we think; a count on the line's record overrides it.
LiteralShape literalShape(uint16_t count, uint8_t drp, const Annotation* record) {
    if (count >= 3) {
        int length = count % 256;
        return {false, length >= 1 && length <= MAX_LITERAL_BYTES ? length : 1};
    }
    if (count == 2) {
        bool forced = record != nullptr && (record->flags & (FLAG_FEQ | FLAG_FDA | FLAG_FGL)) != 0;
        return forced ? LiteralShape{true, WORD_BYTES} : LiteralShape{false, 2};
    }
    if (count == 1) return {false, 1};
    if (drp <= 037) return (drp & 1) ? LiteralShape{false, 1} : LiteralShape{true, WORD_BYTES};
    int inBank = drp & 7;
    if (inBank == 7) return {false, 1};
    if (inBank == 6) return {true, WORD_BYTES};
    return {false, MAX_LITERAL_BYTES - inBank};
}

// Reads the prefixes at state.itemOffset and merges them into the instruction after them
// when its form takes them, setting the register pointers they carry; `opcodeOffset` is then
// the instruction's opcode. Returns false for a prefix that nothing takes: a line of its own.
bool mergePrefixes(const ProgramImage& image, DisasmState& state, int64_t& opcodeOffset) {
    int64_t at = state.itemOffset;
    uint8_t b0 = imageByte(image, at);
    uint8_t b1 = imageByte(image, at + 1);
    uint8_t b2 = imageByte(image, at + 2);
    opcodeOffset = at;
    if (!isPrefixByte(b0)) return true;

    uint8_t r0 = prefixRegister(b0);
    if (!isPrefixByte(b1)) {
        OperandForm form = operandForm(b1);
        if (isArpByte(b0) && formTakesAr(form)) {
            state.currentArp = r0;
            opcodeOffset = at + 1;
            return true;
        }
        if (!isArpByte(b0) && formTakesDr(form)) {
            state.currentDrp = r0;
            opcodeOffset = at + 1;
            return true;
        }
    } else if (isArpByte(b0) != isArpByte(b1) && !isPrefixByte(b2) && formTakesDr(operandForm(b2)) &&
               formTakesAr(operandForm(b2))) {
        uint8_t r1 = prefixRegister(b1);
        state.currentArp = isArpByte(b0) ? r0 : r1;
        state.currentDrp = isArpByte(b0) ? r1 : r0;
        opcodeOffset = at + 2;
        return true;
    }
    return false;
}

// Settles the instruction at state.itemOffset: its prefixes, opcode and operand.
Instruction decode(const ProgramImage& image, DisasmState& state, const Annotation* record) {
    Instruction insn;
    insn.lineAddress = keyAddress(state.position);
    int64_t opcodeOffset = 0;
    if (!mergePrefixes(image, state, opcodeOffset)) {
        insn.opcode = imageByte(image, state.itemOffset);
        insn.form = operandForm(insn.opcode);
        (insn.form == FORM_ARP ? state.currentArp : state.currentDrp) = prefixRegister(insn.opcode);
        insn.operandOffset = state.itemOffset + 1;
        insn.arp = state.currentArp;
        insn.drp = state.currentDrp;
        return insn;
    }
    insn.opcode = imageByte(image, opcodeOffset);
    insn.form = operandForm(insn.opcode);
    insn.operandOffset = opcodeOffset + 1;
    int64_t at = insn.operandOffset;

    switch (insn.form) {
    case FORM_ARP:
    case FORM_DRP:
    case FORM_REG:
    case FORM_REG_REG:
    case FORM_NONE:
    case FORM_STACK:
        break;
    case FORM_IMM_BYTE:
        insn.operandLength = 1;
        insn.literal[0] = imageByte(image, at);
        break;
    case FORM_IMM_MULTI: {
        bool gtoMarked = record != nullptr && (record->flags & FLAG_GTO) != 0;
        if (insn.opcode == OPCODE_LDM_LITERAL && (state.currentDrp == DRP_OF_GTO || gtoMarked)) {
            // GTO loads the program counter, which is then incremented before the next fetch.
            insn.isGto = true;
            insn.operandLength = WORD_BYTES;
            insn.value = static_cast<uint16_t>(imageWord(image, at) + 1);
            break;
        }
        LiteralShape shape = literalShape(state.regionCount, state.currentDrp, record);
        insn.namedLiteral = shape.named;
        insn.operandLength = shape.length;
        if (shape.named) {
            insn.value = imageWord(image, at);
        } else {
            for (int i = 0; i < shape.length; ++i) insn.literal[i] = imageByte(image, at + i);
        }
        break;
    }
    case FORM_DIRECT:
    case FORM_INDEXED:
    case FORM_JSB_INDEXED:
    case FORM_JSB_DIRECT:
        insn.operandLength = WORD_BYTES;
        insn.value = imageWord(image, at);
        break;
    case FORM_JUMP: {
        insn.operandLength = 1;
        // A jump never has a merged prefix, so its opcode stands at the line's address.
        int32_t offset = static_cast<int8_t>(imageByte(image, at));
        insn.value = static_cast<uint16_t>(image.base + opcodeOffset + JUMP_BASE + offset);
        break;
    }
    }
    insn.arp = state.currentArp;
    insn.drp = state.currentDrp;
    return insn;
}

void appendNumericLiteral(std::string& line, const Instruction& insn) {
    for (int i = 0; i < insn.operandLength; ++i) {
        if (i > 0) line += ',';
        appendOctal(line, insn.literal[i]);
    }
}

// How the instruction's 16-bit operand refers to its value.
ReferenceKind referenceKind(const Instruction& insn) {
    if (insn.isGto) return REF_GTO;
    switch (insn.form) {
    case FORM_JUMP: return REF_JUMP;
    case FORM_JSB_DIRECT: return REF_JSB;
    case FORM_DIRECT: return REF_DIRECT;
    case FORM_INDEXED:
    case FORM_JSB_INDEXED: return REF_INDEXED;
    default: return REF_LITERAL;
    }
}

// Appends the text of a settled instruction, from the record alone: the mnemonic, a blank,
// then the operand fields. Each piece goes straight onto the line, so a line makes no
// strings of its own.
void appendInstructionText(std::string& line, DecodeInputs& inputs, const Annotation* record,
                           const Instruction& insn, LineReferences* references,
                           DecodedItem& item) {
    auto name = [&](bool isLiteral) {
        item.nameStart = line.size();
        appendOperand(line, inputs, record,
                      {insn.value, isLiteral, insn.lineAddress, insn.operandOffset,
                       referenceKind(insn), references});
        item.nameEnd = line.size();
        item.nameValue = insn.value;
    };
    auto dr = [&] { appendRegister(line, insn.drp); };
    auto ar = [&] { appendRegister(line, insn.arp); };

    if (insn.isGto) {
        line += "GTO ";
        name(true);
        return;
    }
    appendMnemonic(line, insn.opcode);
    if (insn.form == FORM_NONE) return;
    line += ' ';
    switch (insn.form) {
    case FORM_ARP:
        ar();
        return;
    case FORM_DRP:
    case FORM_REG:
        dr();
        return;
    case FORM_REG_REG:
        dr();
        line += ',';
        ar();
        return;
    case FORM_STACK:
        dr();
        line += (insn.opcode & STACK_DECREMENT_BIT) ? ",-" : ",+";
        ar();
        return;
    case FORM_INDEXED:
        dr();
        line += ',';
        appendIndexRegister(line, insn.arp);
        line += ',';
        name(true);
        return;
    case FORM_NONE:
        return;
    case FORM_IMM_BYTE:
        dr();
        line += ",=";
        appendOctal(line, insn.literal[0]);
        return;
    case FORM_IMM_MULTI:
        dr();
        line += ",=";
        if (insn.namedLiteral)
            name(true);
        else
            appendNumericLiteral(line, insn);
        return;
    case FORM_DIRECT:
        dr();
        line += ",=";
        name(true);
        return;
    case FORM_JUMP:
        name(false);
        return;
    case FORM_JSB_INDEXED:
        appendIndexRegister(line, insn.arp);
        line += ',';
        name(true);
        return;
    case FORM_JSB_DIRECT:
        line += '=';
        name(true);
        return;
    }
}

// After a subroutine call, PAD or a GTO nothing is known of the register pointers.
bool forgetsRegisters(const Instruction& insn) {
    return insn.form == FORM_JSB_INDEXED || insn.form == FORM_JSB_DIRECT || insn.opcode == OPCODE_PAD ||
           insn.isGto;
}

} // namespace

void appendInstruction(std::string& line, DecodeInputs& inputs, DisasmState& state,
                       const Annotation* record) {
    Instruction insn = decode(inputs.image, state, record);
    DecodedItem& item = state.lastItem;
    item.opcode = insn.operandOffset - 1;
    item.arp = insn.arp;
    item.drp = insn.drp;
    item.isGto = insn.isGto;
    item.namedLiteral = insn.namedLiteral;
    appendInstructionText(line, inputs, record, insn, state.references, item);
    state.itemOffset = insn.operandOffset + insn.operandLength;
    if (forgetsRegisters(insn)) {
        state.currentArp = REGISTER_UNKNOWN;
        state.currentDrp = REGISTER_UNKNOWN;
    }
}
