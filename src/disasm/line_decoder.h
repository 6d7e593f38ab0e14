// Builds one body line of the listing under the annotations: reading the line settles what
// it is (BodyLine), and its text is written from that.
#pragma once

#include <string>
#include <string_view>

#include "disasm/disasm_state.h"

// Reads the next line into state.line and advances the state; writes no text.
void readLine(DecodeInputs& inputs, DisasmState& state);
// Writes the text of state.line into state.lineBuffer.
void writeLineText(const DecodeInputs& inputs, DisasmState& state);
// Both: fills state.lineBuffer with the next line and advances the state.
void decodeLine(DecodeInputs& inputs, DisasmState& state);

// Appends the text of a code or data line's item, as the item column shows it; `name`,
// when not empty, stands in place of the name or number of its 16-bit operand.
void appendItemText(std::string& text, const ProgramImage& image, const BodyLine& line, std::string_view name = {});

// The last record of the list that is not a DAD or EQU symbol; none when there is none.
const Annotation* lastNonSymbol(const AnnotationList& list);

// Whether a line with this record (none: nullptr) has an end-of-line comment part: its
// comment, or under -c the bare mark; never under -d.
bool showsComment(const Options& options, const Annotation* record);
// Appends an end-of-line comment part: blanks up to the comment column (at least one),
// "! " and the text.
void appendCommentPart(std::string& line, std::string_view text);
