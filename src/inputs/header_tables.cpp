// Reading the header tables of an option ROM or a binary program (header_tables.h).
#include "inputs/header_tables.h"

#include <cstdint>

#include "inputs/machine.h"
#include "inputs/text_items.h"

namespace {

// Turns the pointer words near the front of an image into header addresses, keyword entries and
// the bounds of the parse table. The layout is settled first, then five words are read, and a walk
// over the keywords pairs each with its runtime and parse words by position. The extents rest on
// the same walk, because the parse table may overlap the keyword bytes.
constexpr uint8_t ATTRIBUTE_MARK = 0100; // either top bit set in the byte before a routine
constexpr uint32_t OPTION_ROM_BASE = 060000;

// Signed, so an address below the base gives a negative index that callers can test for.
int64_t offsetOf(const ProgramImage& image, int address) {
    return static_cast<int64_t>(address) - static_cast<int64_t>(image.base);
}

// One keyword table entry as the walk reads it at offset k.
struct KeywordEntry {
    bool complete = false; // false when the image ends before the entry does
    bool hasText = false;
    int64_t length = 0;
    std::string text; // top bits cleared, control characters as blanks
};

// A first byte with the top bit set over a control code is a whole entry without text. Otherwise
// the top bit marks the last character: octal 101, 302 reads as "AB", length 2. An entry cut off
// by the image's end keeps complete false.
KeywordEntry readKeywordEntry(const ProgramImage& image, int64_t k) {
    KeywordEntry entry;
    uint8_t first = imageByte(image, k);
    if (first >= TOP_BIT && (first & LOW_SEVEN_BITS) < FIRST_PRINTABLE) {
        entry.complete = true;
        entry.length = 1;
        return entry;
    }
    entry.hasText = true;
    for (int64_t at = k; at < static_cast<int64_t>(image.size); ++at) {
        uint8_t b = imageByte(image, at);
        uint8_t c = b & LOW_SEVEN_BITS;
        entry.text.push_back(textCharacter(c));
        if (b & TOP_BIT) {
            entry.complete = true;
            entry.length = at - k + 1;
            return entry;
        }
    }
    return entry;
}

} // namespace

bool headerLayoutOf(const ProgramImage& image, const Options& options, HeaderLayout& layout) {
    // Tested before the option, so an image at 60000 octal gets the ROM layout even without isRom;
    // a ROM at another base gets none.
    if (image.base == OPTION_ROM_BASE) {
        layout = HEADER_ROM;
        return true;
    }
    if (!options.isRom) {
        layout = HEADER_BPGM;
        return true;
    }
    return false;
}

HeaderTables readHeaderTables(const ProgramImage& image, HeaderLayout layout) {
    HeaderTables header;
    header.layout = layout;
    header.wordsOffset = layout == HEADER_ROM ? ROM_TABLES_OFFSET : BPGM_TABLES_OFFSET;
    if (layout == HEADER_ROM) {
        header.romNumber = imageByte(image, 0);
        header.complement = imageByte(image, 1);
    }
    const int64_t words = header.wordsOffset;
    header.runtime = imageWord(image, words);
    header.tokens = imageWord(image, words + WORD_BYTES);
    header.parse = imageWord(image, words + 2 * WORD_BYTES);
    header.messages = imageWord(image, words + 3 * WORD_BYTES);
    header.init = imageWord(image, words + 4 * WORD_BYTES);
    return header;
}

bool findHeaderTables(const ProgramImage& image, const Options& options, HeaderTables& header) {
    HeaderLayout layout;
    if (!headerLayoutOf(image, options, layout)) return false;
    header = readHeaderTables(image, layout);
    return true;
}

namespace {

// Walks the keyword table, filling `entries` when given; returns the image index just past
// the 377 that ends it, or where the walk stopped (the image's end, an entry cut short).
int64_t walkKeywords(const ProgramImage& image, const HeaderTables& header, std::vector<KeywordTableEntry>* entries) {
    int64_t size = image.size;
    int64_t k = offsetOf(image, header.tokens);
    for (int i = 0; k >= 0 && k < size; ++i) {
        // Must come before the entry is read, or 377 would pass for a one-character name.
        if (imageByte(image, k) == TABLE_END) return k + 1;
        KeywordEntry entry = readKeywordEntry(image, k);
        if (!entry.complete) break;
        k += entry.length;
        // Entries without text count in i too, and the first word of both tables is skipped: at i
        // = 2 the words lie 2 + 2 * 2 = 6 bytes in.
        if (entries != nullptr)
            entries->push_back({entry.hasText, entry.text, header.runtime + WORD_BYTES + WORD_BYTES * i,
                                header.parse + WORD_BYTES + WORD_BYTES * i});
    }
    return k;
}

} // namespace

std::vector<KeywordTableEntry> keywordTable(const ProgramImage& image, const HeaderTables& header) {
    std::vector<KeywordTableEntry> entries;
    walkKeywords(image, header, &entries);
    return entries;
}

TableExtents tableExtents(const ProgramImage& image, const HeaderTables& header) {
    TableExtents extents;
    extents.keywordsEnd = static_cast<int>(static_cast<int64_t>(image.base) + walkKeywords(image, header, nullptr));
    const int next[] = {header.tokens, header.runtime + WORD_BYTES, header.messages, header.init};
    extents.parseEnd = INT32_MAX;
    // The nearest table start above parse ends it; with none above, the limit stays open.
    for (int table : next) {
        if (table > header.parse && table < extents.parseEnd) extents.parseEnd = table;
    }
    extents.parseFirst = header.parse;
    const bool onKeywords = header.parse + WORD_BYTES > header.tokens && header.parse < extents.keywordsEnd;
    if (!onKeywords) return extents;
    // Behind the keyword table, from the first word a keyword has there; none when no
    // keyword has one.
    const int past = extents.keywordsEnd - header.parse;
    // Rounds up to whole words counted from parse: 5 bytes of overlap give (5 + 1) / 2 * 2 = 6.
    extents.parseFirst = header.parse + (past + WORD_BYTES - 1) / WORD_BYTES * WORD_BYTES;
    for (const KeywordTableEntry& entry : keywordTable(image, header)) {
        // Index 0 is left out because the mark sits in the byte before the routine.
        const int64_t routine = offsetOf(image, imageWord(image, offsetOf(image, entry.runtimeWord)));
        if (routine > 0 && routine < static_cast<int64_t>(image.size) && attributeMarked(image, routine) &&
            inParseTable(extents, header, entry.parseWord))
            return extents;
    }
    // With first equal to end, inParseTable refuses every word.
    extents.parseFirst = extents.parseEnd;
    return extents;
}

bool inParseTable(const TableExtents& extents, const HeaderTables& header, int word) {
    // Sharing a single byte with the keywords is enough to rule a word out.
    const bool onKeywords = word + WORD_BYTES > header.tokens && word < extents.keywordsEnd;
    return !onKeywords && word >= extents.parseFirst && extents.parseEnd - word >= WORD_BYTES;
}

bool attributeMarked(const ProgramImage& image, int64_t routine) {
    return imageByte(image, routine - 1) >= ATTRIBUTE_MARK;
}

int routinePrefixBytes(const ProgramImage& image, int64_t routine) {
    if (attributeMarked(image, routine)) return 1;
    // h runs from 0 to 15, giving 2 to 6 bytes: 6 gives 7 / 4 + 2 = 3, and 7 gives 8 / 4 + 2 = 4.
    int h = imageByte(image, routine - 2) >> 4;
    return (h + 1) / 4 + 2;
}

int runtimeAttributeBytes(const ProgramImage& image, int64_t routine) {
    return attributeMarked(image, routine) ? 1 : 2;
}
