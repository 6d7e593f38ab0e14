// The first run's seed text: dot commands that label the header's tables, mark the
// in-line parameters of the ROMJSB, ERROR and ERROR+ calls, mark each runtime routine
// the keyword table leads to, and put each keyword beside its table words.
//
// Addresses here are plain ints, as the header words and the image base give them, and
// are written as 32-bit unsigned octal: a value below 0 (only possible with a tiny base)
// shows as 37777777777 and so on rather than being clipped. Every image byte is read
// through imageByte/imageWord, so tables that run off a short image read as zeros.
#include "annotations/seeding.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/console.h"
#include "inputs/machine.h"
#include "inputs/text_items.h"
#include "inputs/text_lines.h"

namespace {

constexpr int ROM_LAST_FILLER = 077773;     // highest byte below the ROM checksums
constexpr int JSB_SITE_LENGTH = 4;          // opcode, address word, one byte after it
constexpr uint16_t NO_TARGET = 0xFFFF;

// The address the seed gives a ROM's table words (in the 60000 window) and a binary
// program's (its header's size, whatever address the program is loaded at).
constexpr int ROM_TABLES_ADDRESS = 060000 + ROM_TABLES_OFFSET;
constexpr int BPGM_TABLES_ADDRESS = BPGM_TABLES_OFFSET;

struct CallTargets {
    uint16_t romJsb = NO_TARGET;
    uint16_t error = NO_TARGET;
    uint16_t errorPlus = NO_TARGET;
};

// Octal as the listing's dot commands write it: the int's 32 bits, unsigned.
unsigned octal(int value) { return static_cast<unsigned>(value); }

int64_t offsetOf(const ProgramImage& image, int address) {
    return static_cast<int64_t>(address) - static_cast<int64_t>(image.base);
}

uint8_t byteAt(const ProgramImage& image, int address) {
    return imageByte(image, offsetOf(image, address));
}

// The ROM number and its complement, then each table word: its comment, and the label
// and region of what it points to. `words` is the address of the first table word.
void appendHeaderLines(SeedText& seed, int words, const HeaderTables& h, const TableExtents& extents) {
    if (h.layout == HEADER_ROM) {
        appendLine(seed, ".byt 60000 2");
        appendLine(seed, ".eol 60000 ROM# and complement");
    }
    auto eol = [&](int word, const char* text) {
        appendLine(seed, formatText(".eol %o %s", octal(words + 2 * word), text));
    };
    appendLine(seed, formatText(".def %o", octal(words)));
    eol(0, "ptr to table of runtime addresses");
    appendLine(seed, formatText(".lab %o RUNTIM", octal(h.runtime)));
    appendLine(seed, formatText(".def %o", octal(h.runtime)));
    eol(1, "ptr to table of TOKENS (ASCII keywords)");
    appendLine(seed, formatText(".lab %o TOKENS", octal(h.tokens)));
    appendLine(seed, formatText(".asp %o", octal(h.tokens)));
    appendLine(seed, formatText(".lab %o PARSE", octal(h.parse)));
    // A parse table whose first word stands on the keyword table's end begins behind it.
    if (extents.parseFirst == h.parse || hasParseRegion(extents))
        appendLine(seed, formatText(".def %o", octal(extents.parseFirst)));
    eol(2, "ptr to table of parse addresses");
    appendLine(seed, formatText(".lab %o ERMSGS", octal(h.messages)));
    eol(3, "ptr to table of warning and error messages");
    appendLine(seed, formatText(".lab %o INIT", octal(h.init)));
    appendLine(seed, formatText(".cod %o", octal(h.init)));
    eol(4, "Address of ROM initialization routine");
}

// The three system routines whose calls carry in-line parameters, from the DAD
// entries of the globals table; a later entry of the same name wins.
CallTargets findCallTargets(const GlobalTable& globals) {
    CallTargets targets;
    for (const GlobalSymbol& symbol : globals.entries) {
        if (symbol.isEqu != 0) continue;
        uint16_t value = static_cast<uint16_t>(symbol.value & 0xFFFF);
        if (sameName(symbol.name, "ROMJSB")) targets.romJsb = value;
        if (sameName(symbol.name, "ERROR")) targets.error = value;
        if (sameName(symbol.name, "ERROR+")) targets.errorPlus = value;
    }
    return targets;
}

// Every JSB to one of the targets, at every offset (matches may overlap): the call
// and the code after it are code, its in-line parameters data.
void appendCallSites(SeedText& seed, const ProgramImage& image, const CallTargets& targets) {
    int64_t lastSite = static_cast<int64_t>(image.size) - JSB_SITE_LENGTH;
    for (int64_t o = 0; o <= lastSite; ++o) {
        if (imageByte(image, o) != OPCODE_JSB_LITERAL) continue;
        uint16_t target = imageWord(image, o + 1);
        int a = static_cast<int>(image.base + o);
        if (target == targets.romJsb) {
            int romIsSystem = imageByte(image, o + 5) == 0 ? 1 : 0;
            appendLine(seed, formatText(".cod %o", octal(a)));
            appendLine(seed, formatText(".def %o %d", octal(a + 3), romIsSystem));
            appendLine(seed, formatText(".byt %o", octal(a + 5)));
            appendLine(seed, formatText(".cod %o", octal(a + 6)));
        }
        if (target == targets.error || target == targets.errorPlus) {
            appendLine(seed, formatText(".cod %o", octal(a)));
            appendLine(seed, formatText(".byt %o", octal(a + 3)));
            appendLine(seed, formatText(".cod %o", octal(a + 4)));
        }
    }
}

// Walks the keyword table: each keyword becomes the comment of its runtime-table word
// (and of its parse-table word for a routine with a one-byte prefix, where that word lies
// inside the parse table), and each routine the runtime table leads to is marked as code
// once, with its prefix bytes as data.
void appendKeywords(SeedText& seed, const ProgramImage& image, const HeaderTables& h, const TableExtents& extents) {
    std::vector<bool> seenRoutines(image.size, false);
    int64_t size = image.size;
    int base = static_cast<int>(image.base);
    for (const KeywordTableEntry& entry : keywordTable(image, h)) {
        int ri = entry.runtimeWord;
        int pi = entry.parseWord;
        if (entry.hasText) appendLine(seed, formatText(".eol %o ", octal(ri)) + entry.text);

        int m = imageWord(image, offsetOf(image, ri));
        if (m <= base || static_cast<int64_t>(m) >= base + size) continue;
        if (entry.hasText && attributeMarked(image, offsetOf(image, m)) && inParseTable(extents, h, pi))
            appendLine(seed, formatText(".eol %o ", octal(pi)) + entry.text);
        size_t routineOffset = static_cast<size_t>(m - base);
        if (seenRoutines[routineOffset]) continue;
        int count = routinePrefixBytes(image, offsetOf(image, m));
        appendLine(seed, formatText(".cod %o", octal(m)));
        appendLine(seed, formatText(".byt %o %o", octal(m - count), octal(count)));
        seenRoutines[routineOffset] = true;
    }
}

// The run of zero bytes that fills the ROM up to its checksums, and the checksums.
void appendRomTail(SeedText& seed, const ProgramImage& image) {
    int base = static_cast<int>(image.base);
    int j = base - 1;
    for (int address = ROM_LAST_FILLER; address >= base; --address) {
        if (byteAt(image, address) != 0) {
            j = address;
            break;
        }
    }
    if (j < ROM_LAST_FILLER)
        appendLine(seed, formatText(".bsz %o %o", octal(j + 1), octal(ROM_LAST_FILLER - j)));
    appendLine(seed, ".byt 77774 4");
    appendLine(seed, ".eol 77774 ROM checksums");
}

} // namespace

void appendLine(SeedText& seed, const std::string& line) {
    static const char LINE_END[] = "\r\n";
    size_t needed = line.size() + sizeof LINE_END - 1;
    if (seed.text.size() > SEED_CAPACITY || needed > SEED_CAPACITY - seed.text.size()) return;
    seed.text += line;
    seed.text += LINE_END;
}

void seedListing(const ProgramImage& image, const GlobalTable& globals, HeaderLayout layout, SeedText& seed) {
    bool rom = layout == HEADER_ROM;
    const HeaderTables header = readHeaderTables(image, layout);
    const TableExtents extents = tableExtents(image, header);
    appendHeaderLines(seed, rom ? ROM_TABLES_ADDRESS : BPGM_TABLES_ADDRESS, header, extents);
    appendCallSites(seed, image, findCallTargets(globals));
    appendKeywords(seed, image, header, extents);
    if (rom) appendRomTail(seed, image);
}
