// The Series 80 instruction set as the tool writes it: mnemonics, operand forms and
// register texts. Pure data.
#pragma once

#include <cstdint>
#include <string>

enum OperandForm : uint8_t {
    FORM_ARP,
    FORM_DRP,
    FORM_REG,
    FORM_REG_REG,
    FORM_NONE,
    FORM_IMM_BYTE,
    FORM_IMM_MULTI,
    FORM_DIRECT,
    FORM_INDEXED,
    FORM_STACK,
    FORM_JUMP,
    FORM_JSB_INDEXED,
    FORM_JSB_DIRECT,
};

// 256 entries of exactly four characters ("ARP ", "LDBD").
extern const char* const mnemonicTable[256];

OperandForm operandForm(uint8_t opcode);
bool formTakesDr(OperandForm form);
bool formTakesAr(OperandForm form);

// "R#" for 0xFF, "R*" for 1, otherwise R and the number in octal.
std::string registerText(uint8_t value);
// The same with X in place of R.
std::string indexRegisterText(uint8_t value);
