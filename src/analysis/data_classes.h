// The data of an image: the tables its header names, and what the flow never reaches,
// classified by its bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/image_map.h"
#include "analysis/inline_parameters.h"
#include "disasm/line_references.h"
#include "inputs/header_tables.h"
#include "inputs/program_image.h"

// The header's words (RUNTIM, TOKENS, PARSE, ERMSGS, INIT) as DEF words, the ROM number
// and its complement as bytes, the keyword table and the message table as ASP strings up
// to the 377 that ends each (the 377 a byte; a table without one ends before a string
// that would take a routine or the byte in front of it), and the runtime and parse tables
// as DEF words, one for each keyword (a parse word only for a keyword whose runtime
// routine's attribute byte is marked); in ROM 0, one for each token the system's
// dispatchers index them with. Returns the routines the tables lead to: INIT first, then
// the runtime and the parse routines inside the image.
std::vector<int64_t> markHeaderTables(const ProgramImage& image, const HeaderTables& header, ImageMap& map);

// A system ROM at 0: the words in front of the reset entry (the first word) are the reset
// and interrupt vectors, as DEF words. Returns their targets inside the image.
std::vector<int64_t> markVectors(const ProgramImage& image, ImageMap& map);

// The attribute bytes in front of each runtime and parse routine of the keywords, which the
// system reads before it calls the routine (runtimeAttributeBytes), as bytes; none that the
// code before them reached.
void markAttributeBytes(const ProgramImage& image, const HeaderTables& header, ImageMap& map);
// Those bytes, by image offset, whoever reached them: no routine of the image starts on one.
std::vector<bool> attributeBytes(const ProgramImage& image, const HeaderTables& header);

// The runtime table's words past the keywords' (of tokens without a keyword, which the
// system dispatches through the table as it does the others), as far as they are free
// bytes before the header's next table and point into the image: DEF words. Taken after
// the flow, so that no reached code passes for them.
void markRuntimeTableTail(const ProgramImage& image, const HeaderTables& header, ImageMap& map);

// An 8 KB ROM's last four bytes, its checksums, as bytes when the flow has not reached them.
void markChecksums(const ProgramImage& image, ImageMap& map);

// The first byte of each run of free bytes that the line decoder reads as code that calls or
// jumps to code (a reached instruction, a global, or an instruction of the run itself).
std::vector<int64_t> codeLikeStretches(DecodeInputs& inputs, const ImageMap& map);

// Every byte that a jump, JSB or GTO of the free bytes, read as the line decoder reads
// each run of them from its start, names; with `reads`, every byte that they read, write or
// index instead (an indexed operand's displacement names none).
std::vector<int64_t> freeRunTargets(DecodeInputs& inputs, const ImageMap& map, bool reads = false);

// The calls of the system's routines with in-line parameters (ERROR, ROMJSB: outside the
// image) among the free bytes, read as the line decoder reads each run of them from its
// start: code that no path reaches (an error exit), whose parameters the flow takes.
std::vector<int64_t> freeParameterCalls(DecodeInputs& inputs, const ImageMap& map,
                                        const std::vector<InlineRoutine>& routines);

// The free bytes that a jump, JSB or GTO of the free bytes, read as the line decoder reads
// them, names: where code that no path reaches may start.
std::vector<int64_t> freeTargets(DecodeInputs& inputs, const ImageMap& map);

// Leaves each run of free bytes that reads as code that calls or jumps to code as it is
// (decoded as today); classifies every other: a string whose last byte has its top bit set as ASP,
// a run of printable characters as ASC, a run of zeros as BSZ, a word that points at a
// reached instruction as DEF; what is left stays free (decoded as today) where the line
// decoder reads it as code that calls or jumps to code, and becomes BYT otherwise. Code
// jumps into the middle of no text or table: a run left as code that does, once the data
// is classified, is BYT (only those: not the runs that jump into them in turn).
void classifyFreeBytes(DecodeInputs& inputs, ImageMap& map);

// The last word on bytes left to decode as today: a line of them (as the body decodes,
// `references`) whose jump, call or GTO lands inside a line of the image is no code, and
// becomes BYT; the lines around it stay as they decode. Returns whether any did.
bool bytesWhereLinesMiss(DecodeInputs& inputs, ImageMap& map, const LineReferences& references);
