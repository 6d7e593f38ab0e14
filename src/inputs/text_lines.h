// Line splitting, number fields, scanning a line and the case rule for names, shared by
// the globals reader and the listing reader.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Where each line of a split text starts; each line is zero-terminated in place.
// The table grows with the text: no line is ever dropped.
struct LineTable {
    std::vector<char*> lines;
};

// Finds the line ends of a text (CR, LF, or CR LF as one), from positions that only move
// forward.
struct LineEnds {
    static constexpr size_t NOT_SEARCHED = std::numeric_limits<size_t>::max();
    const char* text = nullptr;
    size_t length = 0;
};
// The first CR or LF at or after `from`, or `length` when there is none. One pass looks
// for both, sixteen bytes at a time where the processor compares that many at once (every
// x86-64 one does), else eight at a time where eight remain: a line is a few dozen bytes,
// which two searches of the library, one for each end, would each begin afresh.
inline size_t lineEndFrom(const LineEnds& ends, size_t from) {
    size_t at = from;
#if defined(__SSE2__)
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i lfs = _mm_set1_epi8('\n');
    for (; at + 16 <= ends.length; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ends.text + at));
        const int marks = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, crs), _mm_cmpeq_epi8(bytes, lfs)));
        if (marks != 0) return at + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(marks)));
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t ONES = 0x0101010101010101ull;
        constexpr uint64_t HIGHS = 0x8080808080808080ull;
        for (; at + 8 <= ends.length; at += 8) {
            uint64_t word;
            std::memcpy(&word, ends.text + at, 8);
            const uint64_t cr = word ^ (ONES * '\r');
            const uint64_t lf = word ^ (ONES * '\n');
            // The high bit of each zero byte of cr or lf (and perhaps of bytes after the
            // first one): the lowest marks the first line end.
            const uint64_t marks = (((cr - ONES) & ~cr) | ((lf - ONES) & ~lf)) & HIGHS;
            if (marks != 0) return at + static_cast<size_t>(std::countr_zero(marks)) / 8;
        }
    }
    for (; at < ends.length; ++at) {
        if (ends.text[at] == '\r' || ends.text[at] == '\n') return at;
    }
    return ends.length;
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
