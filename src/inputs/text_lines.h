// Line splitting, number fields, scanning a line and the case rule for names, shared by
// the globals reader and the listing reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where each line of a split text starts; each line is zero-terminated in place.
// The table grows with the text: no line is ever dropped.
struct LineTable {
    std::vector<char*> lines;
};

// Cuts text[0..length) into lines at CR, LF or CR LF, overwriting each line end with
// a zero byte; a UTF-8 byte-order mark at the start is skipped. text[length] must be a
// zero byte. Replaces what the table held.
void splitLines(char* text, size_t length, LineTable& table);

// Reads one number field at the cursor (octal, or decimal with a trailing D) and moves
// the cursor past it. Never fails: a field without a number reads as 0. Values that do
// not fit 32 bits wrap modulo 2^32.
int32_t parseNumber(const char*& cursor);

// Blanks are spaces and tabs; a line's digits are 0-9.
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }
// The first character at or after the cursor that is not a blank.
inline const char* skipBlanks(const char* cursor) {
    while (isBlank(*cursor)) ++cursor;
    return cursor;
}
// Whether the text at the cursor starts with the first `length` characters of `word`,
// ignoring the case of ASCII letters. Stops at the text's zero byte, never reading past it.
bool startsWithWord(const char* cursor, const char* word, size_t length);

// Names compare without regard to the case of the ASCII letters a-z / A-Z; every other
// byte (including bytes above 127) compares as itself.
constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool sameName(const char* a, const char* b);
// The name with a-z turned to A-Z: the key under which name indexes file a name.
std::string nameKey(const char* name);
