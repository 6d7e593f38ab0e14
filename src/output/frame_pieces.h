// The pieces of the frame that the listing, the -s source and the exact source (-x) share:
// the symbol lines and the order of their blocks, the binary program's name, the lines in
// the item column (ABS, NAM, FIN) and the FIN line itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "annotations/annotation_list.h"
#include "inputs/program_image.h"

// What the listing's own lines start with, and alone a separator line; the reader skips
// every line that starts with it.
constexpr const char* SEPARATOR = ".dis";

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
