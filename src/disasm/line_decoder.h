// Builds one body line of the listing under the annotations.
#pragma once

#include "disasm/disasm_state.h"

// Fills state.lineBuffer with the next line and advances the state.
void decodeLine(DecodeInputs& inputs, DisasmState& state);
