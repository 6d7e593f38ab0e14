// The Series 80 instruction set as the tool writes it: the mnemonic and operand form of
// every opcode byte, which forms take the data and address registers, and register texts.
// Pure data; nothing here has state.
#pragma once

#include <cstdint>
#include <string>

enum OperandForm : uint8_t {
    FORM_ARP,         // 000-077: an ARP prefix
    FORM_DRP,         // 100-177: a DRP prefix
    FORM_REG,         // MNEM DR
    FORM_REG_REG,     // MNEM DR,AR
    FORM_NONE,        // MNEM alone
    FORM_IMM_BYTE,    // MNEM DR,=n
    FORM_IMM_MULTI,   // MNEM DR,= and a literal of 1 to 8 bytes, or GTO
    FORM_DIRECT,      // MNEM DR,=NAME
    FORM_INDEXED,     // MNEM DR,XAR,NAME
    FORM_STACK,       // MNEM DR,+AR or MNEM DR,-AR
    FORM_JUMP,        // MNEM NAME (relative target)
    FORM_JSB_INDEXED, // JSB XAR,NAME
    FORM_JSB_DIRECT,  // JSB =NAME
};

// The value of a register pointer that is not known (written R#).
constexpr uint8_t REGISTER_UNKNOWN = 0xFF;

// Bytes 000-077 are ARP prefixes, 100-177 DRP prefixes and 200-377 instructions.
constexpr bool isPrefixByte(uint8_t byte) { return byte < 0200; }
constexpr bool isArpByte(uint8_t byte) { return byte < 0100; }
constexpr bool isDrpByte(uint8_t byte) { return byte >= 0100 && byte < 0200; }
// The register number a prefix byte selects.
constexpr uint8_t prefixRegister(uint8_t byte) { return byte & 077; }

// 256 entries of exactly four characters ("ARP ", "LDBD"), indexed by the opcode byte.
// It is the mnemonic column of the opcode table in opcode_table.cpp.
extern const char* const (&mnemonicTable)[256];

OperandForm operandForm(uint8_t opcode);
// Whether a DRP / an ARP in front of an instruction of this form merges into it.
bool formTakesDr(OperandForm form);
bool formTakesAr(OperandForm form);

// Appends the opcode's mnemonic, all four characters, to the line.
void appendMnemonic(std::string& line, uint8_t opcode);

// Appends "R#" for 0xFF (not known), "R*" for 1, otherwise R and the number in octal.
void appendRegister(std::string& line, uint8_t value);
// The same with X in place of R.
void appendIndexRegister(std::string& line, uint8_t value);
