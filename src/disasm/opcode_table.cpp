// Placeholder: replaced by the real implementation.
#include "disasm/opcode_table.h"
// Constant answers whatever opcode or register is asked: null mnemonic pointers, no operand form,
// fixed register texts.
const char* const mnemonicTable[256] = {};
OperandForm operandForm(uint8_t) { return FORM_NONE; }
bool formTakesDr(OperandForm) { return false; }
bool formTakesAr(OperandForm) { return false; }
std::string registerText(uint8_t) { return "R#"; }
std::string indexRegisterText(uint8_t) { return "X#"; }
