// Builds one body line of the listing under the annotations.
#pragma once

#include "disasm/disasm_state.h"
#include "run/run.h"

// Layout of a code or data line.
constexpr size_t COLUMN_COLON = 23;
constexpr size_t COLUMN_LABEL = 24;
constexpr size_t COLUMN_TEXT = 33;
constexpr size_t COLUMN_BANG = 55;
constexpr size_t LINE_FULL = 253;

// Fills state.lineBuffer with the next line and advances the state.
void decodeLine(Run& run, DisasmState& state);
