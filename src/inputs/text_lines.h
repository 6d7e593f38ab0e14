// Line splitting, number fields, scanning a line and the case rule for names, shared by
// the globals reader and the listing reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// Where each line of a split text starts; each line is zero-terminated in place.
// The table grows with the text: no line is ever dropped.
struct LineTable {
    std::vector<char*> lines;
};

// Finds the line ends of a text (CR, LF, or CR LF as one) from positions that never go
// back: the next CR and the next LF are each searched for again only once the position has
// passed them, so every byte is looked at once for each, whatever line ends the text uses.
struct LineEnds {
    static constexpr size_t NOT_SEARCHED = std::numeric_limits<size_t>::max();
    const char* text = nullptr;
    size_t length = 0;
    size_t nextCr = NOT_SEARCHED;
    size_t nextLf = NOT_SEARCHED;
};
// The first CR or LF at or after `from`, or `length` when there is none.
inline size_t lineEndFrom(LineEnds& ends, size_t from) {
    auto next = [&](char end) {
        const void* found = std::memchr(ends.text + from, end, ends.length - from);
        return found ? static_cast<size_t>(static_cast<const char*>(found) - ends.text) : ends.length;
    };
    if (ends.nextCr == LineEnds::NOT_SEARCHED || ends.nextCr < from) ends.nextCr = next('\r');
    if (ends.nextLf == LineEnds::NOT_SEARCHED || ends.nextLf < from) ends.nextLf = next('\n');
    return ends.nextCr < ends.nextLf ? ends.nextCr : ends.nextLf;
}
// Where the line after a line end at `end` starts (`length` when the end is the text's).
// CR LF is one line end; a CR alone or an LF alone is one too.
inline size_t lineAfterEnd(const char* text, size_t length, size_t end) {
    if (end >= length) return length;
    bool crLf = text[end] == '\r' && end + 1 < length && text[end + 1] == '\n';
    return end + (crLf ? 2 : 1);
}

// Cuts text[0..length) into lines one at a time, in place: each line end is overwritten
// with zero bytes. A UTF-8 byte-order mark at the start is skipped; text[length] must be
// a zero byte. `at` is where the next line starts.
struct LineCursor {
    char* text = nullptr;
    size_t length = 0;
    size_t at = 0;
    LineEnds ends;
};
LineCursor startLines(char* text, size_t length);
// The next line, zero-terminated, or nullptr after the last one.
inline char* nextLine(LineCursor& cursor) {
    if (cursor.at >= cursor.length) return nullptr;
    char* line = cursor.text + cursor.at;
    const size_t end = lineEndFrom(cursor.ends, cursor.at);
    cursor.at = lineAfterEnd(cursor.text, cursor.length, end);
    for (size_t i = end; i < cursor.at; ++i) cursor.text[i] = 0;
    return line;
}

// All the lines of the text at once, as nextLine cuts them. Replaces what the table held.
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
