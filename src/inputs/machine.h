// What the Series 80 machine itself fixes, for every step that reads its bytes: the size of
// an address word, the top of the address space, the text bytes, and the opcodes that the
// steps ahead of the decoder (seeding, the flow analysis, the exact source) look for.
#pragma once

#include <cstdint>

constexpr int WORD_BYTES = 2;                 // an address word, low byte first
constexpr int64_t HIGHEST_ADDRESS = 0xFFFF;

// Text: the top bit marks the last character of a string; 377 ends a keyword or message
// table.
constexpr uint8_t TOP_BIT = 0200;
constexpr uint8_t LOW_SEVEN_BITS = 0177;
constexpr uint8_t FIRST_PRINTABLE = 040;
constexpr uint8_t LAST_PRINTABLE = 0176;
constexpr uint8_t TABLE_END = 0377;

constexpr uint8_t OPCODE_LDMD_INDEXED = 0265;
constexpr uint8_t OPCODE_LDM_LITERAL = 0251;
constexpr uint8_t OPCODE_RTN = 0236;
constexpr uint8_t OPCODE_PAD = 0237;
constexpr uint8_t OPCODE_JSB_INDEXED = 0306;
constexpr uint8_t OPCODE_JSB_LITERAL = 0316; // JSB with a 16-bit literal address
constexpr uint8_t OPCODE_NOP3 = 0326;
constexpr uint8_t OPCODE_NOP1 = 0336;
constexpr uint8_t OPCODE_POBI_DOWN = 0352;    // POBI Rn,-Rm: pops an address off Rm, loads the byte there
constexpr uint8_t OPCODE_JMP = 0360;          // the first of the relative jumps
constexpr uint8_t RETURN_STACK = 6;           // R6: JSB pushes its return address there
constexpr uint8_t DRP_OF_GTO = 4;             // LDM into R4, the program counter, is a jump
