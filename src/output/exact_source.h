// The exact source (-x): the numbered source of -s, written so that the Capricorn
// assembler (CAPASM, run with its option -s 8 and no globals table) turns it back into the
// image's very bytes, whatever the image and whatever the annotations.
#pragma once

#include "disasm/disasm_state.h"
#include "output/line_writer.h"

// Writes the whole source file: the symbol lines, the definitions the source needs beyond
// them, the ABS or NAM header, the body and FIN. Decodes the body once, with the same
// console messages as -s.
void writeExactSource(DecodeInputs& inputs, OutputFile& output);
