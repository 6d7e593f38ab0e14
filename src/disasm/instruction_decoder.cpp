// Placeholder: replaced by the real implementation.
#include "disasm/instruction_decoder.h"
std::string decodeInstruction(Run&, DisasmState& state, Annotation*) { state.itemOffset += 1; return "NOP1"; }
