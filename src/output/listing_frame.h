// The whole new file: title, help block, symbol blocks, header, body, FIN, dot commands.
#pragma once

#include <string>
#include <vector>

#include "disasm/disasm_state.h"
#include "output/line_writer.h"

// Writes the listing (or, under -s, the source) of the image named `inputName`.
void writeListing(DecodeInputs& inputs, const std::string& inputName, OutputFile& output,
                  const std::string& timestamp);

// The pieces of the frame that the exact source (-x) shares with the listing:

// Fills `line` with a symbol's line: the colon, the name padded to its width, then
// "DAD address:ROM" (source: "DAD address") or "EQU value", then its comment.
void symbolLine(std::string& line, const Annotation& symbol, bool sourceOnly);
// The symbols of one kind in the order of their block: records that a forced name created
// (key 0, no value yet) first in list order, then those read from DAD or EQU lines in the
// order of those lines.
std::vector<const Annotation*> symbolBlock(const AnnotationList& list, AnnotationKind kind);
// A binary program's name from its first bytes: a zero byte ends it, trailing blanks go.
// Other control codes become blanks, so that the header stays one line.
std::string programName(const ProgramImage& image, uint32_t length);
// A frame line with `text` in the item column behind `lead` (".dis", or nothing in source
// form): ABS, NAM and FIN.
std::string frameLine(const char* lead, const std::string& text);
// The FIN line.
std::string finLine(bool sourceOnly);
