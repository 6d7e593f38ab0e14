// What the lines of the body refer to: each 16-bit operand that names an address, with
// the line it stands on and how it was named, and where every code or data line starts.
// Collected by a pass over the body (body_pass.h) for labelling targets and for the
// cross-reference.
#pragma once

#include <cstdint>
#include <vector>

// How a line refers to an address.
enum ReferenceKind : uint8_t {
    REF_JSB,     // JSB =address
    REF_JUMP,    // a relative jump's target
    REF_GTO,     // GTO address (LDM into the program counter)
    REF_DEF,     // a definition word
    REF_DIRECT,  // the address of a direct or indirect load, store or compare (LDBD R36,=A)
    REF_INDEXED, // the base address of an indexed form (LDMD R40,X20,A; JSB X22,A)
    REF_LITERAL, // a two-byte literal value (LDM R26,=A): a number, never a target
};
constexpr int REFERENCE_KINDS = REF_LITERAL + 1;

// What named the operand in the line's text.
enum ReferenceNaming : uint8_t {
    NAMED_BY_LABEL,  // a label of the listing at that address
    NAMED_BY_GLOBAL, // a DAD entry of the globals table
    NOT_NAMED,       // nothing: the line shows the number
    NAMED_OTHERWISE, // a forced name, or a definition word of another ROM or of the system:
                     // a value of somewhere else, not an address of this image's range
};

// What names an operand: the name (none: its number stands), and where it comes from.
struct OperandName {
    const char* text = nullptr;
    ReferenceNaming naming = NOT_NAMED;
};

struct LineReference {
    uint16_t line = 0;   // the referring line's address
    uint16_t target = 0; // the address referred to
    ReferenceKind kind = REF_LITERAL;
    ReferenceNaming naming = NOT_NAMED;
};

// An indexed operand is a number added to the index register: a table's address where the
// register holds an index into it, an offset where the register holds the address (the
// 12 of LDMD R64,X26,12). Which one the code means, the decoder cannot know; the tool
// takes the small numbers for offsets, since no table that code indexes lies in the first
// 1000 octal bytes, where the system ROM keeps its start and its vectors. A literal's value
// there is a number too (a count, a register's address), whatever name the listing gives it.
constexpr uint16_t DISPLACEMENTS_END = 01000;

inline bool isDisplacement(const LineReference& reference) {
    return reference.kind == REF_INDEXED && reference.target < DISPLACEMENTS_END;
}

struct LineReferences {
    std::vector<LineReference> references; // in the order of the lines
    std::vector<uint16_t> lineStarts;      // every code or data line's address, ascending
};
