// The cross-reference (NAME.xrf): every address that lines of the body refer to, in
// address order, with each line that refers to it.
#pragma once

#include <string>

#include "annotations/annotation_list.h"
#include "disasm/line_references.h"
#include "inputs/globals.h"
#include "inputs/program_image.h"

// The whole text, CR LF after every line. Lists the references that name an address as
// the listing shows it (by its label, a global or its number), leaving out forced names
// and definition words of other ROMs; a literal value only where a name stands for it.
// The displacements of indexed operands (numbers below 1000) come in a part of their own
// after the addresses, and the totals count them apart. The address word behind a
// JSB =ROMJSB line (ROMJSB where the globals or the model put it) is listed as a call
// (JSB) of the routine it names, where that is the image's own or the system's.
std::string crossReferenceText(const LineReferences& lines, const AnnotationList& annotations,
                               const GlobalTable& globals, const ProgramImage& image,
                               const std::string& inputName, bool model85);
