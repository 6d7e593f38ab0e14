// The header that an option ROM or a binary program begins with, read in one place for the
// seeding of a first listing and for the analysis alike: an option ROM's number and its
// complement, the five table words (in a ROM behind those two bytes, in a binary program
// behind its 26-byte header), and the keyword table they lead to, walked entry by entry
// with the runtime and parse table words of each keyword.
//
// Addresses here are plain ints, as the header words and the image base give them. Every
// image byte is read through imageByte/imageWord, so tables that run off a short image read
// as zeros.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/options.h"
#include "inputs/machine.h"
#include "inputs/program_image.h"

enum HeaderLayout : uint8_t {
    HEADER_ROM,  // an option ROM: its number and complement, then the table words
    HEADER_BPGM, // a binary program: its header, then the table words
};

// Which header an image is read with on its first run: a ROM in the 60000 window (or a
// binary program loaded there) an option ROM's, another binary program a binary program's,
// a ROM in another window none (false).
bool headerLayoutOf(const ProgramImage& image, const Options& options, HeaderLayout& layout);

constexpr int ROM_NUMBER_BYTES = 2; // an option ROM's number, then its complement

struct HeaderTables {
    HeaderLayout layout = HEADER_ROM;
    int64_t wordsOffset = 0; // image index of the first table word
    uint8_t romNumber = 0;   // an option ROM's first two bytes
    uint8_t complement = 0;
    int runtime = 0;  // R: the table of the runtime routines' addresses
    int tokens = 0;   // T: the keyword table (TOKENS)
    int parse = 0;    // P: the table of the parse routines' addresses
    int messages = 0; // E: the table of warning and error messages
    int init = 0;     // I: the ROM's initialization routine
};

HeaderTables readHeaderTables(const ProgramImage& image, HeaderLayout layout);
// Both: the header tables of the image as its first run reads them; false when it has none.
bool findHeaderTables(const ProgramImage& image, const Options& options, HeaderTables& header);

// One entry of the keyword table, with the addresses of the runtime-table and parse-table
// words that belong to it (the n-th entry's are the n-th words behind each table's first).
struct KeywordTableEntry {
    bool hasText = false;
    std::string text; // top bits cleared, control characters as blanks
    int runtimeWord = 0;
    int parseWord = 0;
};

// The keyword table's entries, in order, up to its end (or the first entry the image cuts
// short).
std::vector<KeywordTableEntry> keywordTable(const ProgramImage& image, const HeaderTables& header);

// Where the keyword table and the parse table lie. The tables of a ROM are packed close,
// and some share bytes: a table's first word belongs to no keyword, so the parse table's
// first word may stand on the keyword table's last bytes, or its last keyword's word on the
// runtime table's first word. The keyword table ends with its 377, the parse table where
// the next of the header's tables begins (the keyword table, the runtime table's second
// word, the message table, INIT); a keyword whose parse-table word would lie past that
// end, or inside the keyword table, has none (its attribute byte means something else).
struct TableExtents {
    int keywordsEnd = 0;   // past the keyword table's 377 (or where its walk stopped)
    int parseFirst = 0;    // the parse table's first word, or the first one past the keyword table
    int parseEnd = 0;      // where the next table begins
};
TableExtents tableExtents(const ProgramImage& image, const HeaderTables& header);
// Whether the parse-table word at `word` lies inside the parse table.
bool inParseTable(const TableExtents& extents, const HeaderTables& header, int word);
// Whether the parse table has a word of its own (one that is not the keyword table's)
// before the next table.
inline bool hasParseRegion(const TableExtents& extents) {
    return extents.parseEnd - extents.parseFirst >= WORD_BYTES;
}

// Whether the attribute byte in front of the runtime routine at `routine` (an image index)
// has either top bit set: its keyword then has a parse routine, and the byte is the
// routine's one prefix byte.
bool attributeMarked(const ProgramImage& image, int64_t routine);
// The bytes that the first listing's seed marks in front of a runtime routine: one for a
// marked attribute byte, else as many as the high nibble two bytes back gives.
int routinePrefixBytes(const ProgramImage& image, int64_t routine);

// The attribute bytes that the system reads in front of a routine before it calls it. The
// runtime dispatcher reads the byte before a token's runtime routine, and the byte before
// that one when the first is below 100 octal; the parse dispatcher reads the one byte before a parse routine.
int runtimeAttributeBytes(const ProgramImage& image, int64_t routine);
constexpr int PARSE_ATTRIBUTE_BYTES = 1;
