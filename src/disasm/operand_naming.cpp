// Placeholder: replaced by the real implementation.
#include "disasm/operand_naming.h"
std::string operandText(Run&, const DisasmState&, uint16_t, Annotation*, bool) { return "0"; }
