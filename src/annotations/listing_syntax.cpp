// The syntax of a listing's lines: names, comments and the dot commands.
#include "annotations/listing_syntax.h"

#include <array>
#include <cstring>

#include "inputs/text_lines.h"

namespace {

constexpr size_t DOT_KEYWORD_LENGTH = 4; // '.' and three letters
constexpr size_t MNEMONIC_LENGTH = 3;    // ASC, ASP

// What follows the keyword and its separator.
enum Operands {
    OPERANDS_NONE,                // ignored line
    OPERANDS_ADDRESS,             // address
    OPERANDS_ADDRESS_NUMBER,      // address count, or address value
    OPERANDS_ADDRESS_NAME,        // address name
    OPERANDS_ADDRESS_TEXT,        // address text
    OPERANDS_ADDRESS_NUMBER_TEXT, // address number text
    OPERANDS_ADDRESS_REGISTER,    // address, and a register number when one follows
};

struct DotKeyword {
    const char* keyword;
    DotCommand command;
    Operands operands;
};

// Compared in this order against the first four characters of the line.
constexpr DotKeyword dotKeywords[] = {
    {".dis", DOT_DIS, OPERANDS_NONE},
    {".byt", DOT_BYT, OPERANDS_ADDRESS_NUMBER},
    {".arp", DOT_ARP, OPERANDS_ADDRESS_REGISTER},
    {".drp", DOT_DRP, OPERANDS_ADDRESS_REGISTER},
    {".def", DOT_DEF, OPERANDS_ADDRESS_NUMBER},
    {".cod", DOT_COD, OPERANDS_ADDRESS_NUMBER},
    {".asc", DOT_ASC, OPERANDS_ADDRESS_NUMBER},
    {".asp", DOT_ASP, OPERANDS_ADDRESS},
    {".bsz", DOT_BSZ, OPERANDS_ADDRESS_NUMBER},
    {".lab", DOT_LAB, OPERANDS_ADDRESS_NAME},
    {".eol", DOT_EOL, OPERANDS_ADDRESS_TEXT},
    {".com", DOT_COM, OPERANDS_ADDRESS_NUMBER_TEXT},
    {".feq", DOT_FEQ, OPERANDS_ADDRESS_NAME},
    {".fda", DOT_FDA, OPERANDS_ADDRESS_NAME},
    {".fgl", DOT_FGL, OPERANDS_ADDRESS_NAME},
    {".gto", DOT_GTO, OPERANDS_ADDRESS},
};

// A keyword's letters after the '.', in upper case, as one number (0 when the text ends
// before the third letter).
constexpr uint32_t packedKeyword(const char* word) {
    uint32_t letters = 0;
    for (size_t i = 1; i < DOT_KEYWORD_LENGTH; ++i) {
        if (word[i] == '\0') return 0;
        letters = letters << 8 | static_cast<unsigned char>(upperAscii(word[i]));
    }
    return letters;
}

// The packed letters of every entry of the keyword table, in its order.
constexpr auto packedKeywords = [] {
    std::array<uint32_t, std::size(dotKeywords)> packed{};
    for (size_t i = 0; i < packed.size(); ++i) packed[i] = packedKeyword(dotKeywords[i].keyword);
    return packed;
}();

// A keyword is found without comparing it with every entry: its packed letters, multiplied
// by this number, pick one slot of a small table, which holds the index of the only entry
// that can match (or -1). The assertion below proves that no two keywords share a slot.
constexpr uint32_t KEYWORD_MULTIPLIER = 0x85EBCA6Bu;
constexpr unsigned KEYWORD_SLOT_BITS = 6;

constexpr size_t keywordSlot(uint32_t letters) {
    return static_cast<uint32_t>(letters * KEYWORD_MULTIPLIER) >> (32 - KEYWORD_SLOT_BITS);
}

constexpr auto keywordBySlot = [] {
    std::array<int8_t, size_t(1) << KEYWORD_SLOT_BITS> slots{};
    for (int8_t& slot : slots) slot = -1;
    for (size_t i = 0; i < packedKeywords.size(); ++i)
        slots[keywordSlot(packedKeywords[i])] = static_cast<int8_t>(i);
    return slots;
}();

constexpr bool everyKeywordHasItsOwnSlot() {
    for (size_t i = 0; i < packedKeywords.size(); ++i) {
        if (keywordBySlot[keywordSlot(packedKeywords[i])] != static_cast<int8_t>(i)) return false;
    }
    return true;
}
static_assert(everyKeywordHasItsOwnSlot());

} // namespace

Name readName(const char*& cursor) {
    Name name;
    size_t length = 0;
    while (*cursor != '\0' && !isBlank(*cursor) && length < NAME_MAX_LENGTH) {
        name.text[length++] = *cursor++;
    }
    return name;
}

bool readsBackAsName(const Name& name) { return name.text[0] != '!'; }

std::string_view commentText(const char* cursor) {
    const void* end = std::memchr(cursor, '\0', COMMENT_MAX_LENGTH);
    size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - cursor) : COMMENT_MAX_LENGTH;
    return std::string_view(cursor, length);
}

const char* afterBang(const char* bang) {
    const char* text = bang + 1;
    if (isBlank(*text)) ++text;
    return text;
}

const char* wordEnd(const char* word) {
    while (*word != '\0' && !isBlank(*word)) ++word;
    return word;
}

std::string_view nonEmptyText(std::string_view text) { return text.empty() ? std::string_view(" ") : text; }

const char* commentSearchStart(const char* code) {
    // Most code lines start with another letter: they are let go at the first one.
    if (upperAscii(code[0]) != 'A' || (!startsWithWord(code, "ASC", MNEMONIC_LENGTH) &&
                                       !startsWithWord(code, "ASP", MNEMONIC_LENGTH))) {
        return code;
    }
    const char* opening = code + MNEMONIC_LENGTH;
    if (!isBlank(*opening)) return code;
    opening = skipBlanks(opening);
    if (*opening != '"') return code;
    for (const char* quote = opening + 1; *quote != '\0'; ++quote) {
        if (*quote != '"') continue;
        const char* behind = skipBlanks(quote + 1);
        if (*behind == '\0' || *behind == '!') return quote + 1;
    }
    return code;
}

std::string_view endOfLineComment(const char* lineStart, const char* from) {
    std::string_view comment;
    const char* cursor = from;
    for (;;) {
        const char* bang = std::strchr(cursor, '!');
        while (bang != nullptr && !(bang > lineStart && isBlank(bang[-1])))
            bang = std::strchr(bang + 1, '!');
        if (bang == nullptr) return comment;
        const char* text = afterBang(bang);
        comment = commentText(text);
        if (comment.size() < COMMENT_MAX_LENGTH) return comment;
        cursor = text + COMMENT_MAX_LENGTH;
        if (*cursor == '\0') return comment;
    }
}

Name dotName(const DotLine& dot) {
    const char* cursor = skipBlanks(dot.operand);
    return readName(cursor);
}

std::string_view dotText(const DotLine& dot) {
    const char* cursor = dot.operand;
    if (isBlank(*cursor)) ++cursor;
    return nonEmptyText(commentText(cursor));
}

bool parseDotLine(const char* start, DotLine& dot) {
    const uint32_t letters = packedKeyword(start);
    const DotKeyword* found = nullptr;
    if (letters != 0) {
        const int8_t index = keywordBySlot[keywordSlot(letters)];
        if (index >= 0 && packedKeywords[static_cast<size_t>(index)] == letters)
            found = &dotKeywords[index];
    }
    if (found == nullptr || found->operands == OPERANDS_NONE) return false;
    dot.command = found->command;
    dot.start = start;

    const char* cursor = start + DOT_KEYWORD_LENGTH;
    dot.made = *cursor == MADE_MARK;
    if (*cursor != '\0') ++cursor; // the separator, whatever it is
    dot.address = static_cast<uint32_t>(parseNumber(cursor));
    switch (found->operands) {
    case OPERANDS_NONE:
    case OPERANDS_ADDRESS:
        break;
    case OPERANDS_ADDRESS_NUMBER:
        dot.number = parseNumber(cursor);
        break;
    case OPERANDS_ADDRESS_NAME:
    case OPERANDS_ADDRESS_TEXT:
        dot.operand = cursor;
        break;
    case OPERANDS_ADDRESS_NUMBER_TEXT:
        dot.number = parseNumber(cursor);
        dot.operand = cursor;
        break;
    case OPERANDS_ADDRESS_REGISTER:
        cursor = skipBlanks(cursor);
        dot.hasNumber = isDecimalDigit(*cursor);
        if (dot.hasNumber) dot.number = parseNumber(cursor);
        break;
    }
    return true;
}

