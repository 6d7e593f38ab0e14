// Reading the header tables of an option ROM or a binary program (header_tables.h).
#include "inputs/header_tables.h"

#include "inputs/machine.h"
#include "inputs/text_items.h"

namespace {

constexpr uint8_t ATTRIBUTE_MARK = 0100; // either top bit set in the byte before a routine
constexpr uint32_t OPTION_ROM_BASE = 060000;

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

std::vector<KeywordTableEntry> keywordTable(const ProgramImage& image, const HeaderTables& header) {
    std::vector<KeywordTableEntry> entries;
    int64_t size = image.size;
    int64_t k = offsetOf(image, header.tokens);
    for (int i = 0; k >= 0 && k < size; ++i) {
        if (imageByte(image, k) == TABLE_END) break;
        KeywordEntry entry = readKeywordEntry(image, k);
        if (!entry.complete) break;
        k += entry.length;
        entries.push_back({entry.hasText, entry.text, header.runtime + WORD_BYTES + WORD_BYTES * i,
                           header.parse + WORD_BYTES + WORD_BYTES * i});
    }
    return entries;
}

bool attributeMarked(const ProgramImage& image, int64_t routine) {
    return imageByte(image, routine - 1) >= ATTRIBUTE_MARK;
}

int routinePrefixBytes(const ProgramImage& image, int64_t routine) {
    if (attributeMarked(image, routine)) return 1;
    int h = imageByte(image, routine - 2) >> 4;
    return (h + 1) / 4 + 2;
}
