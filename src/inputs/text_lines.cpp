// Line splitting and number fields: the two tools every reader of user-written text uses.
#include "inputs/text_lines.h"

#include <cstring>

namespace {

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

// A UTF-8 byte-order mark, which some editors put in front of a text they save.
const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

} // namespace

LineCursor startLines(char* text, size_t length) {
    // The mark is no part of the first line: read as text, it would make a listing's title
    // a full-line comment that comes back on every run.
    const size_t markLength = sizeof BYTE_ORDER_MARK - 1;
    size_t at = length >= markLength && std::memcmp(text, BYTE_ORDER_MARK, markLength) == 0
                    ? markLength
                    : 0;
    return LineCursor{text, length, at, LineEnds{text, length}};
}

void splitLines(char* text, size_t length, LineTable& table) {
    table.lines.clear();
    table.lines.reserve(length / 32 + 1); // a guess at the count of lines, to grow seldom
    LineCursor cursor = startLines(text, length);
    while (char* line = nextLine(cursor)) table.lines.push_back(line);
}

// The decimal form is tried first: a run of 0-9 followed by D or d. Anything else is
// read as octal, which stops at the first character outside 0-7 (so 8 and 9 end it).
int32_t parseNumber(const char*& cursor) {
    const char* const start = skipBlanks(cursor);
    // Most fields are octal: read that way first, and try the decimal form only when a
    // digit 8 or 9 or a D follows.
    const char* at = start;
    uint32_t octal = 0;
    while (isOctalDigit(*at)) octal = octal * 8u + static_cast<uint32_t>(*at++ - '0');
    if (!isDecimalDigit(*at) && *at != 'D' && *at != 'd') {
        cursor = at;
        return static_cast<int32_t>(octal);
    }

    const char* digits = start;
    uint32_t decimal = 0;
    while (isDecimalDigit(*digits)) decimal = decimal * 10u + static_cast<uint32_t>(*digits++ - '0');
    if (*digits == 'D' || *digits == 'd') {
        cursor = digits + 1;
        return static_cast<int32_t>(decimal);
    }
    cursor = at;
    return static_cast<int32_t>(octal);
}

bool startsWithWord(const char* cursor, const char* word, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (cursor[i] == '\0' || upperAscii(cursor[i]) != upperAscii(word[i])) return false;
    }
    return true;
}

bool sameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (upperAscii(*a) != upperAscii(*b)) return false;
        if (*a == 0) return true;
    }
}

std::string nameKey(const char* name) {
    std::string key(name);
    for (char& c : key) c = upperAscii(c);
    return key;
}
