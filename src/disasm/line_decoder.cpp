// Placeholder: replaced by the real implementation.
#include "disasm/line_decoder.h"
void decodeLine(Run&, DisasmState& state) { state.lineBuffer.clear(); state.position += 0x10000; }
