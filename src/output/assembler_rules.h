// What the Capricorn assembler (CAPASM, with its option -s 8 and no globals table) takes
// and what it makes of it, as the exact source must predict it: the names it takes, the
// ARP and DRP it believes selected and when it writes a prefix itself, the room a literal
// has in a register, the ASC and ASP texts it takes, and the NAM header it builds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "disasm/disasm_state.h"
#include "inputs/machine.h"
#include "inputs/program_image.h"

constexpr int NOT_SELECTED = -1;      // the assembler knows no ARP (DRP) in force

// The ARP and DRP the assembler believes selected. After a JSB or a PAD it forgets both at
// its next statement; a statement with a label of its own forgets them too, unless it is a
// JMP.
struct AssemblerRegisters {
    int arp = NOT_SELECTED;
    int drp = NOT_SELECTED;
    bool forgetAtNext = false;
};

// What the assembler believes at the start of a statement.
void startStatement(AssemblerRegisters& registers, bool labelled, bool isJmp);

// A name the assembler takes in a label field and as an operand: 1 to 8 characters from
// blank to 'z' and '|', without blanks, quotes and commas, not starting with '!' or '='.
bool assemblerName(std::string_view name);
// In a literal a name must not start with a digit: the assembler reads it as a number.
bool literalName(std::string_view name);

// The bytes a multi-byte literal may have in a register: to the end of its pair (registers
// 0-37, none in R*) or of its bank of eight (40-77); any number in R#.
int literalRoom(uint8_t reg);

// Text that any Python reads as a source line: what is not 7-bit becomes '?'.
std::string plainText(std::string_view text);

// How one register operand is written and whether its prefix comes from a line of its own.
struct RegisterPlan {
    bool shown = false;
    uint8_t value = REGISTER_UNKNOWN;
    bool prefixed = false;     // the image has its prefix in front of the instruction
    bool hash = false;         // written as R# (X#): the assembler then writes no prefix
    bool ownLine = false;      // its prefix is written as an ARP or DRP line before
    bool lineWrites() const { return prefixed && !ownLine && !hash; }
};

// The plan for a register operand that the instruction shows (or not), with the register
// `value`, its prefix in the image or not, while the assembler believes `believed` selected;
// `mustHash` where the operand must be written as R# whatever the assembler believes.
RegisterPlan planRegister(bool shown, uint8_t value, bool prefixed, int believed, bool mustHash);

// The ASC (or ASP) item that gives the image's bytes [first, end): the text in quotes when
// the assembler takes every character, with a count in front of it when it holds a quote;
// empty when no such item gives those bytes.
std::string textItem(const ProgramImage& image, int64_t first, int64_t end, bool isAsp);

// NAM when the assembler rebuilds the binary program's header byte for byte: the name,
// the type byte, for the HP-87 the length, the number and the name again, zeros
// elsewhere. Empty when it does not.
std::string namLine(const ProgramImage& image, bool model85);
