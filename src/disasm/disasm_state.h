// The decoder's state over the body of one listing.
#pragma once

#include <cstdint>
#include <string>

#include "annotations/annotation_list.h"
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

// What the item of the last code or data line stands for, beside its text: for a writer
// that must know more than the line shows (the exact source of -x).
struct DecodedItem {
    int64_t first = 0;  // image index of the item's first byte
    int64_t opcode = 0; // code: image index of the instruction byte, after merged prefixes
    uint8_t arp = REGISTER_UNKNOWN; // code: the register pointers its operands show
    uint8_t drp = REGISTER_UNKNOWN;
    bool isGto = false;        // LDM written as GTO
    bool namedLiteral = false; // a literal written as a named 16-bit value
    size_t textEnd = 0;        // where the item text ends in lineBuffer (the comment follows)
    size_t nameStart = 0;      // the 16-bit operand's name (or number) in lineBuffer;
    size_t nameEnd = 0;        // none when empty
    uint16_t nameValue = 0;    // the value that name stands for
};

struct DisasmState {
    uint32_t position = 0;                   // address<<16 | seq of the next line
    Annotation* currentAnnotation = nullptr; // first record not yet passed; none: start at head
    AnnotationKind regionKind = KIND_COD;
    AnnotationKind previousKind = KIND_COD;
    uint16_t regionCount = 0;
    uint8_t currentArp = REGISTER_UNKNOWN;
    uint8_t currentDrp = REGISTER_UNKNOWN;
    int64_t itemOffset = 0; // index of the next image byte to consume
    std::string lineBuffer; // the line being built
    DecodedItem lastItem;   // of the last code or data line

    // Found once, the first time the cursor has run off the list's end (records are not
    // added while the body is written): the last record that is not a DAD or EQU symbol,
    // and the last record whose kind sets the region when passed.
    bool tailKnown = false;
    const Annotation* lastNonSymbol = nullptr;
    const Annotation* lastRegionRecord = nullptr;

    // A pass that collects what the lines refer to (none: the body is only written).
    LineReferences* references = nullptr;
};
