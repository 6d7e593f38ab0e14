// Builds one body line of the listing under the annotations.
#pragma once

#include <string>
#include <string_view>

#include "disasm/disasm_state.h"

// Fills state.lineBuffer with the next line and advances the state.
void decodeLine(DecodeInputs& inputs, DisasmState& state);

// The last record of the list that is not a DAD or EQU symbol; none when there is none.
const Annotation* lastNonSymbol(const AnnotationList& list);

// Appends an end-of-line comment part: blanks up to the comment column (at least one),
// "! " and the text.
void appendCommentPart(std::string& line, std::string_view text);
