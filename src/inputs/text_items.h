// The characters of a text item, as an ASC or ASP line shows the image's bytes: one rule
// for the line that writes them and for the reader that must tell them from a comment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "inputs/machine.h"
#include "inputs/program_image.h"

// A byte of text as a line shows it: control codes are blanks, every other byte itself.
inline char textCharacter(uint8_t byte) {
    return byte < FIRST_PRINTABLE ? ' ' : static_cast<char>(byte);
}

enum TextItemKind { TEXT_ASC, TEXT_ASP };

// A text item's line begins with its mnemonic, two blanks and the opening quote.
inline const char* textItemOpening(TextItemKind kind) { return kind == TEXT_ASC ? "ASC  \"" : "ASP  \""; }
constexpr size_t TEXT_ITEM_OPENING_LENGTH = 6;

// Writes the characters of the text item at `offset` into `out` and returns how many, which
// is also how many bytes the item takes. ASC: `count` bytes, at most `room`. ASP: the bytes
// up to and including the first with its top bit set, the last shown without that bit; a
// string that reaches `room` characters, or the image's last byte, ends there. `out` has
// room for `room` + 1 characters; with nullptr the characters are only counted.
size_t textItemCharacters(const ProgramImage& image, int64_t offset, TextItemKind kind, size_t count,
                          size_t room, char* out);
