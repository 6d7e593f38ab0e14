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

constexpr uint8_t SHORT_PREFIX_MARK = 0100;  // either top bit set in the byte before a routine
constexpr int ROM_LAST_FILLER = 077773;     // highest byte below the ROM checksums
constexpr int JSB_SITE_LENGTH = 4;          // opcode, address word, one byte after it
constexpr uint16_t NO_TARGET = 0xFFFF;

// The address the seed gives a ROM's table words (in the 60000 window) and a binary
// program's (its header's size, whatever address the program is loaded at).
constexpr int ROM_TABLES_ADDRESS = 060000 + ROM_TABLES_OFFSET;
constexpr int BPGM_TABLES_ADDRESS = BPGM_TABLES_OFFSET;

struct HeaderWords {
    int runtime = 0;  // R
    int tokens = 0;   // T
    int parse = 0;    // P
    int messages = 0; // E
    int init = 0;     // I
};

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

HeaderWords readHeader(const ProgramImage& image, int firstOffset) {
    HeaderWords header;
    header.runtime = imageWord(image, firstOffset);
    header.tokens = imageWord(image, firstOffset + 2);
    header.parse = imageWord(image, firstOffset + 4);
    header.messages = imageWord(image, firstOffset + 6);
    header.init = imageWord(image, firstOffset + 8);
    return header;
}

// The ROM number and its complement, then each table word: its comment, and the label
// and region of what it points to. `words` is the address of the first table word.
void appendHeaderLines(SeedText& seed, SeedScheme scheme, int words, const HeaderWords& h) {
    if (scheme == SEED_ROM) {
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
    appendLine(seed, formatText(".def %o", octal(h.parse)));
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

// Number of prefix bytes in front of the runtime routine at `routine`: one when the
// byte before it has either top bit set, else from the high nibble two bytes back.
int prefixCount(const ProgramImage& image, int routine) {
    if (byteAt(image, routine - 1) >= SHORT_PREFIX_MARK) return 1;
    int h = byteAt(image, routine - 2) >> 4;
    return (h + 1) / 4 + 2;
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

// The keyword table's entries up to its end (or the first entry the image cuts short),
// each with the addresses of its runtime-table and parse-table words.
std::vector<KeywordTableEntry> walkKeywordTable(const ProgramImage& image, const HeaderWords& h) {
    std::vector<KeywordTableEntry> entries;
    int64_t size = image.size;
    int64_t k = offsetOf(image, h.tokens);
    for (int i = 0; k >= 0 && k < size; ++i) {
        if (imageByte(image, k) == TABLE_END) break;
        KeywordEntry entry = readKeywordEntry(image, k);
        if (!entry.complete) break;
        k += entry.length;
        entries.push_back({entry.hasText, entry.text, h.runtime + 2 + 2 * i, h.parse + 2 + 2 * i});
    }
    return entries;
}

// Walks the keyword table: each keyword becomes the comment of its runtime-table word
// (and of its parse-table word for a routine with a one-byte prefix), and each routine
// the runtime table leads to is marked as code once, with its prefix bytes as data.
void appendKeywords(SeedText& seed, const ProgramImage& image, const HeaderWords& h) {
    std::vector<bool> seenRoutines(image.size, false);
    int64_t size = image.size;
    int base = static_cast<int>(image.base);
    for (const KeywordTableEntry& entry : walkKeywordTable(image, h)) {
        int ri = entry.runtimeWord;
        int pi = entry.parseWord;
        if (entry.hasText) appendLine(seed, formatText(".eol %o ", octal(ri)) + entry.text);

        int m = imageWord(image, offsetOf(image, ri));
        if (m <= base || static_cast<int64_t>(m) >= base + size) continue;
        if (entry.hasText && byteAt(image, m - 1) >= SHORT_PREFIX_MARK)
            appendLine(seed, formatText(".eol %o ", octal(pi)) + entry.text);
        size_t routineOffset = static_cast<size_t>(m - base);
        if (seenRoutines[routineOffset]) continue;
        int count = prefixCount(image, m);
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

bool seedSchemeOf(const ProgramImage& image, const Options& options, SeedScheme& scheme) {
    if (image.base == 060000) {
        scheme = SEED_ROM;
        return true;
    }
    if (!options.isRom) {
        scheme = SEED_BPGM;
        return true;
    }
    return false;
}

std::vector<KeywordTableEntry> readKeywordTable(const ProgramImage& image, SeedScheme scheme) {
    bool rom = scheme == SEED_ROM;
    return walkKeywordTable(image, readHeader(image, rom ? ROM_TABLES_OFFSET : BPGM_TABLES_OFFSET));
}

void seedListing(const ProgramImage& image, const GlobalTable& globals, SeedScheme scheme,
                 SeedText& seed) {
    bool rom = scheme == SEED_ROM;
    HeaderWords header = readHeader(image, rom ? ROM_TABLES_OFFSET : BPGM_TABLES_OFFSET);
    appendHeaderLines(seed, scheme, rom ? ROM_TABLES_ADDRESS : BPGM_TABLES_ADDRESS, header);
    appendCallSites(seed, image, findCallTargets(globals));
    appendKeywords(seed, image, header);
    if (rom) appendRomTail(seed, image);
}
