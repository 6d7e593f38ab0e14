// The decoder's state over the body of one listing.
#pragma once

#include <cstdint>
#include <string>

#include "annotations/annotation_list.h"
#include "disasm/instruction_decoder.h"
#include "disasm/line_references.h"
#include "base/options.h"
#include "inputs/globals.h"
#include "inputs/opcode_table.h"
#include "inputs/program_image.h"

// What decoding the body reads: the settings, the image, the system's names and the
// annotations (not const: operand naming marks the symbols it uses).
struct DecodeInputs {
    const Options& options;
    const ProgramImage& image;
    const GlobalTable& globals;
    AnnotationList& annotations;
};

// One line of the body, settled before any text is written: a full-line comment, or a
// code or data item with what its 16-bit operand (if any) names.
struct BodyLine {
    bool isComment = false;             // a full-line comment: its record's comment
    uint32_t address = 0;               // the line's address
    const Annotation* record = nullptr; // the line's record; none when the address has none
    AnnotationKind kind = KIND_COD;     // the region kind in force for its item
    int64_t first = 0;                  // image index of the item's first byte
    int64_t end = 0;                    // image index of the byte after it
    uint16_t count = 0;                 // the item's count as its region gives it (BYT, ASC, BSZ)
    RegisterPointers before;            // the register pointers in force as the item begins
    Instruction instruction;            // of a code line, and the prefix of a .drp line
                                        // (hasInstruction); a data line's means nothing
    bool refers = false;                // a 16-bit operand: an instruction's, or a DEF word
    OperandReference reference;
    OperandName name;                   // what names it
};

// Whether the line's item is an instruction: a code line's, or a .drp line's prefix alone.
inline bool hasInstruction(const BodyLine& line) { return !isDataKind(line.kind); }

struct DisasmState {
    uint32_t position = 0;                   // address<<16 | seq of the next line
    Annotation* currentAnnotation = nullptr; // first record not yet passed; none: start at head
    AnnotationKind regionKind = KIND_COD;
    AnnotationKind previousKind = KIND_COD;
    uint16_t regionCount = 0;
    uint8_t currentArp = REGISTER_UNKNOWN;
    uint8_t currentDrp = REGISTER_UNKNOWN;
    int64_t itemOffset = 0; // index of the next image byte to consume
    BodyLine line;          // the last line read
    std::string lineBuffer; // its text, where the pass writes text
    bool quiet = false;     // the pass prints no warnings or errors

    // Found once, the first time the cursor has run off the list's end (records are not
    // added while the body is written): the last record that is not a DAD or EQU symbol,
    // and the last record whose kind sets the region when passed.
    bool tailKnown = false;
    const Annotation* lastNonSymbol = nullptr;
    const Annotation* lastRegionRecord = nullptr;
};
