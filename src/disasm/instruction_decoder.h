// The instruction decoder: one instruction at an offset of the image, with any ARP/DRP
// prefixes merged into it, settled in a record that holds no text: its bytes, its opcode
// and form, the register pointers before, for and after it, its operands and the address it
// names. The rules of the register pointers live here and nowhere else. The listing, the
// sources, the reference pass and the flow analysis all read this record; the text is
// written from it (instruction_text.h).
#pragma once

#include <cstdint>

#include "annotations/annotation_list.h"
#include "disasm/line_references.h"
#include "inputs/opcode_table.h"
#include "inputs/program_image.h"

constexpr int MOST_MERGED_PREFIXES = 2; // an ARP and a DRP, in either order
constexpr int MAX_LITERAL_BYTES = 8;
constexpr int MOST_OPERANDS = 3;        // DR, XAR and an address
constexpr int JUMP_BASE = 2;            // a jump's displacement counts from the byte after it

// The register pointers: the ARP and the DRP, REGISTER_UNKNOWN where nothing is known.
struct RegisterPointers {
    uint8_t arp = REGISTER_UNKNOWN;
    uint8_t drp = REGISTER_UNKNOWN;
    bool operator==(const RegisterPointers&) const = default;
};

enum OperandKind : uint8_t {
    OPERAND_DATA_REGISTER,    // DR; value: the DRP selected
    OPERAND_ADDRESS_REGISTER, // AR (Rn, or +Rn / -Rn in the stack form); value: the ARP selected
    OPERAND_INDEX_REGISTER,   // AR as the index of an indexed form (Xn); value: the ARP selected
    OPERAND_LITERAL,          // `length` literal bytes (Instruction::literal); value: the first two as a word
    OPERAND_DIRECT,           // a 16-bit address that the instruction reads, writes or calls
    OPERAND_INDEXED,          // a 16-bit address added to the index register
    OPERAND_DISPLACEMENT,     // a relative jump's displacement, -200 to 177
};

struct InstructionOperand {
    OperandKind kind = OPERAND_LITERAL;
    uint8_t length = 0; // its bytes in the instruction (a register has none)
    int32_t value = 0;
};

// The address (or value) that the instruction's one 16-bit operand names, and how.
struct OperandReference {
    ReferenceKind kind = REF_LITERAL;
    uint16_t target = 0;
};

// One instruction as its bytes and the register pointers give it. A prefix that nothing
// takes is an instruction of its own (lonePrefix): ARP or DRP and its register.
struct Instruction {
    int64_t offset = 0;      // image index of its first byte (a merged prefix, or the opcode)
    uint8_t length = 1;      // its bytes, merged prefixes included (1 to 10)
    uint8_t prefixBytes = 0; // the prefixes merged in front of the opcode, in the image's order
    uint8_t prefixes[MOST_MERGED_PREFIXES] = {};
    uint8_t opcode = 0;      // the instruction byte after them; a lone prefix: the prefix
    OperandForm form = FORM_NONE;
    bool lonePrefix = false;
    bool isGto = false;        // LDM into R4, the program counter: GTO its operand plus one
    bool namedLiteral = false; // a two-byte literal taken as an address, shown by name
    RegisterPointers before;   // in force as the instruction begins
    RegisterPointers selected; // after its merged prefixes: what its operands use
    RegisterPointers after;    // in force for the next instruction
    uint8_t operandCount = 0;  // in the order the text shows them
    InstructionOperand operands[MOST_OPERANDS];
    uint8_t literal[MAX_LITERAL_BYTES] = {}; // the literal's bytes, as the image has them
    bool refers = false;       // a 16-bit operand: a jump's target, an address or a named literal
    OperandReference reference;
};

// What the line's record says of the instruction at its address.
struct InstructionMarks {
    uint16_t count = 0;       // the record's count: a multi-byte literal's length
    bool gto = false;         // .gto: an LDM is a GTO whatever the DRP
    bool forcedName = false;  // .feq, .fda or .fgl: a two-byte literal by count is a name
};
// The marks of a line's record (none: nullptr) and the count in force on the line.
InstructionMarks marksOf(const Annotation* record, uint16_t count);

// Decodes the instruction at `offset` with the register pointers `before` into `insn`:
// merges the prefixes there into the instruction after them when its form takes them, else
// the first prefix is a lone one. Bytes outside the image read as 0. The record is filled in
// place, so that one that is kept (a line's, a cache's) is not copied right after its
// fields are written, which costs more than decoding it: only the operands up to
// operandCount, the prefixes up to prefixBytes and the literal's bytes up to its length are
// the instruction's, what stands behind them is left from before.
void decodeInstructionInto(Instruction& insn, const ProgramImage& image, int64_t offset, RegisterPointers before,
                           const InstructionMarks& marks = {});

// The byte at `offset` as a prefix alone, whatever follows it: a DRP byte selects the DRP,
// any other byte the ARP (its low six bits). The listing's .drp items, and a prefix that a
// path of the flow jumps past.
void decodePrefixAloneInto(Instruction& insn, const ProgramImage& image, int64_t offset, RegisterPointers before);

// The same as a new record.
inline Instruction decodeInstruction(const ProgramImage& image, int64_t offset, RegisterPointers before,
                                     const InstructionMarks& marks = {}) {
    Instruction insn;
    decodeInstructionInto(insn, image, offset, before, marks);
    return insn;
}

inline Instruction decodePrefixAlone(const ProgramImage& image, int64_t offset, RegisterPointers before) {
    Instruction insn;
    decodePrefixAloneInto(insn, image, offset, before);
    return insn;
}

// Image index of the instruction's first operand byte, behind its opcode.
inline int64_t operandOffset(const Instruction& insn) { return insn.offset + insn.prefixBytes + 1; }

// Whether the instruction names an address that control or a table of addresses leads
// to: a jump's target, a JSB's, a GTO's, or an indexed form's base address.
inline bool leadsToAddress(const Instruction& insn) {
    return insn.refers && insn.reference.kind != REF_LITERAL && insn.reference.kind != REF_DIRECT;
}
// Whether it names the address of a direct (or indirect) load, store or compare.
inline bool readsDirect(const Instruction& insn) { return insn.refers && insn.reference.kind == REF_DIRECT; }
