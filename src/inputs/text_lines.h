// Line splitting and number fields, shared by the globals reader and the listing reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where each line of a split text starts; each line is zero-terminated in place.
struct LineTable {
    std::vector<char*> lines;
};

// Cuts text[0..length) into lines at CR, LF or CR LF, overwriting each line end with
// a zero byte. text[length] must be a zero byte. Replaces what the table held.
void splitLines(char* text, size_t length, LineTable& table);

// Reads one number field at the cursor (octal, or decimal with a trailing D) and moves
// the cursor past it. Never fails: a field without a number reads as 0.
int32_t parseNumber(const char*& cursor);
