// Line splitting and number fields: the two tools every reader of user-written text uses.
#include "inputs/text_lines.h"

#include <cstring>

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

// A UTF-8 byte-order mark, which some editors put in front of a text they save.
const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

} // namespace

void splitLines(char* text, size_t length, LineTable& table) {
    table.lines.clear();
    // The mark is no part of the first line: read as text, it would make a listing's title
    // a full-line comment that comes back on every run.
    const size_t markLength = sizeof BYTE_ORDER_MARK - 1;
    size_t at = length >= markLength && std::memcmp(text, BYTE_ORDER_MARK, markLength) == 0
                    ? markLength
                    : 0;
    // The next CR and the next LF at or after the cursor (`length` when there is none),
    // each found again only once the cursor has passed it: every byte is looked at once
    // for each, whatever line ends the text uses.
    auto next = [&](char end, size_t from) {
        const void* found = std::memchr(text + from, end, length - from);
        return found ? static_cast<size_t>(static_cast<const char*>(found) - text) : length;
    };
    table.lines.reserve(length / 32 + 1); // a guess at the count of lines, to grow seldom
    size_t nextCr = 0, nextLf = 0;
    bool started = false;
    while (at < length) {
        table.lines.push_back(text + at);
        if (!started || nextCr < at) nextCr = next(CR, at);
        if (!started || nextLf < at) nextLf = next(LF, at);
        started = true;
        at = nextCr < nextLf ? nextCr : nextLf;
        if (at == length) break; // the last line has no line end of its own
        // CR LF is one line end; a CR alone or an LF alone is one too.
        bool crLf = text[at] == CR && at + 1 < length && text[at + 1] == LF;
        text[at++] = 0;
        if (crLf) text[at++] = 0;
    }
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
