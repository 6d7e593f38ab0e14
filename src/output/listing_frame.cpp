// The listing's frame around the body: title, help block, DAD and EQU blocks, ABS or NAM
// header, the body loop, the FIN line and the dump of every annotation as dot commands.
#include "output/listing_frame.h"

#include <algorithm>
#include <vector>

#include "disasm/line_decoder.h"
#include "run/banner.h"
#include "run/console.h"

namespace {

// Regenerated on every run; the reader skips every line that starts with ".dis".
const char* const helpBlock[] = {
    ".dis =========================================================================",
    ".dis The KORVAND program assumes that:",
    ".dis   1) WhiteSpace at the start of lines is discardable.",
    ".dis   2) If the first character on a line is a '.' the line is a DOT COMMAND.",
    ".dis   3) If the first character is a ':' is a DAD or EQU.",
    ".dis   4) Any line starting with a digit is a line of object/source code.",
    ".dis   3) All other lines are full-line comments.  If the first non-WhiteSpace",
    ".dis      character is not a '!' then a '!' is added.  Full-line comments are",
    ".dis      automatically indented to the normal 'label' column.",
    ".dis   4) For HP-85, code LABELS are 1 to 6 characters long and begin in",
    ".dis      column 25 (the column immediately after the ':' column).  For HP-87,",
    ".dis      code LABELS are 1 to 8 characters long.",
    ".dis   5) Actual code starts after WhiteSpace after any LABEL (or non-label).",
    ".dis   6) End-of-line comments start after the first '!' character that has a",
    ".dis       WhiteSpace character BEFORE it, AFTER the source code.",
    ".dis   7) All DADs and EQUs are moved to the start of the file, and there can",
    ".dis      be NO full-line comments mixed in with them.  Sorry about that.",
    ".dis DOT ('.') COMMANDS can be placed anywhere, each on its own line.",
    ".dis",
    ".dis NOTE: All .dis lines are discarded, although this 'help' block is",
    ".dis   reinserted each time (so deleting it won't work).  All other",
    ".dis   DOT-COMMANDS are moved to the end of the file during processing and are",
    ".dis   sorted in increasing address order.",
    ".dis =========================================================================",
};
static_assert(std::size(helpBlock) == 24);

constexpr const char* SEPARATOR = ".dis";
// Symbol lines: blanks up to the ':' column, the name padded to this width.
constexpr size_t COLUMN_SYMBOL_COLON = 23;
constexpr size_t SYMBOL_NAME_WIDTH = 8;
// A symbol line's comment: its '!' stands at this offset unless the line is longer.
constexpr size_t SYMBOL_COLUMN_BANG = 55;
// The mask of a symbol key's line ordinal (its place among the DAD or EQU lines read).
constexpr uint32_t SYMBOL_ORDINAL_MASK = 0x3FFF;
constexpr int64_t BPGM_NAME_LENGTH_85 = 6;
constexpr int64_t BPGM_NAME_LENGTH_87 = 4;
constexpr int64_t BPGM_NUMBER_OFFSET = 7;
constexpr int64_t HIGHEST_ADDRESS = 0xFFFF;

// A symbol's line: "%s DAD %o:%o" (source: "%s DAD %o") or "%s EQU %o", then its comment.
std::string symbolLine(const Annotation& symbol, bool sourceOnly) {
    std::string name = symbol.label;
    padTo(name, SYMBOL_NAME_WIDTH);
    std::string line(COLUMN_SYMBOL_COLON, ' ');
    line += ':';
    if (symbol.kind == KIND_EQU)
        line += formatText("%s EQU %o", name.c_str(), keyAddress(symbol.key));
    else if (sourceOnly)
        line += formatText("%s DAD %o", name.c_str(), keyAddress(symbol.key));
    else
        line += formatText("%s DAD %o:%o", name.c_str(), keyAddress(symbol.key), symbol.aux);
    if (!symbol.comment.empty()) {
        if (line.size() < SYMBOL_COLUMN_BANG)
            padTo(line, SYMBOL_COLUMN_BANG);
        else if (line.back() != ' ')
            line += ' ';
        line += "! " + symbol.comment;
    }
    return line;
}

// One block of symbols of one kind, then its separator. Records that a forced name created
// (key 0, no value yet) come first in list order, then those read from DAD or EQU lines in
// the order of those lines.
void writeSymbolBlock(Run& run, OutputFile& output, uint8_t kind) {
    std::vector<const Annotation*> created;
    std::vector<const Annotation*> fromLines;
    for (const Annotation* record = run.annotations.head; record; record = record->next) {
        if (record->kind != kind) continue;
        (record->key == 0 ? created : fromLines).push_back(record);
    }
    std::stable_sort(fromLines.begin(), fromLines.end(),
                     [](const Annotation* a, const Annotation* b) {
                         return (a->key & SYMBOL_ORDINAL_MASK) < (b->key & SYMBOL_ORDINAL_MASK);
                     });
    for (const Annotation* symbol : created)
        writeLine(output, run.options, symbolLine(*symbol, run.options.sourceOnly));
    for (const Annotation* symbol : fromLines)
        writeLine(output, run.options, symbolLine(*symbol, run.options.sourceOnly));
    writeLine(output, run.options, SEPARATOR);
}

// A binary program's name from its first bytes: a zero byte ends it, trailing blanks go.
// Other control codes become blanks, so that the header stays one line.
std::string programName(const ProgramImage& image, int64_t length) {
    std::string name;
    for (int64_t i = 0; i < length; ++i) {
        uint8_t byte = imageByte(image, i);
        if (byte == 0) break;
        name += byte < 040 ? ' ' : static_cast<char>(byte);
    }
    size_t kept = name.find_last_not_of(' ');
    name.resize(kept == std::string::npos ? 0 : kept + 1);
    return name;
}

// The ABS or NAM line; returns the body's first address.
uint32_t writeHeader(Run& run, OutputFile& output) {
    const ProgramImage& image = run.image;
    const char* lead = ".dis                             "; // ABS and NAM in column 34
    if (run.options.isRom) {
        writeLine(output, run.options, formatText("%sABS %o", lead, image.base));
        return bodyStart(image, true);
    }
    if (run.options.model85) {
        writeLine(output, run.options,
                  formatText("%sNAM %s", lead, programName(image, BPGM_NAME_LENGTH_85).c_str()));
    } else {
        writeLine(output, run.options,
                  formatText("%sNAM %o,%s", lead, imageByte(image, BPGM_NUMBER_OFFSET),
                             programName(image, BPGM_NAME_LENGTH_87).c_str()));
    }
    return bodyStart(image, false);
}

// One line per decodeLine call until the position leaves the image, or would pass the top
// of the address space (the 16-bit position would wrap back into the image).
void writeBody(Run& run, OutputFile& output, uint32_t start) {
    DisasmState state;
    state.position = start << 16;
    state.currentAnnotation = run.annotations.head;
    const uint32_t base = run.image.base;
    do {
        decodeLine(run, state);
        writeLine(output, run.options, state.lineBuffer);
        if (static_cast<int64_t>(base) + state.itemOffset > HIGHEST_ADDRESS) break;
    } while ((state.position >> 16) - base < run.image.size);
}

// Every record as dot commands, in key order: region directive, .lab, .com or .eol, the
// forced names and .gto.
void writeDirectiveDump(Run& run, OutputFile& output) {
    bool anyComLine = false;
    uint32_t comAddress = 0;
    uint32_t comNumber = 0;
    auto write = [&](const std::string& line) { writeLine(output, run.options, line); };
    for (const Annotation* record = run.annotations.head; record; record = record->next) {
        const uint32_t address = keyAddress(record->key);
        switch (record->kind) {
        case KIND_COD: write(formatText(".cod %o %o", address, record->aux)); break;
        case KIND_BYT: write(formatText(".byt %o %o", address, record->aux)); break;
        case KIND_ASC: write(formatText(".asc %o %o", address, record->aux)); break;
        case KIND_ASP: write(formatText(".asp %o", address)); break;
        case KIND_BSZ: write(formatText(".bsz %o %o", address, record->aux)); break;
        case KIND_DEF:
            write(formatText(".def %o %d", address, record->flags & FLAG_DEF_ROM ? 1 : 0));
            break;
        case KIND_DRP: write(formatText(".drp %o", address)); break;
        default: break; // KIND_COM, KIND_LAB and the symbols have no region directive
        }
        if (record->kind != KIND_DAD && record->kind != KIND_EQU) {
            if (record->label[0] != '\0') write(formatText(".lab %o %s", address, record->label));
            if (!record->comment.empty()) {
                if (record->kind == KIND_COM) {
                    comNumber = anyComLine && address == comAddress ? comNumber + 1 : 0;
                    anyComLine = true;
                    comAddress = address;
                    write(formatText(".com %o %o %s", address, comNumber,
                                     record->comment.c_str()));
                } else {
                    write(formatText(".eol %o %s", address, record->comment.c_str()));
                }
            }
        }
        if (record->flags & FLAG_FEQ) write(formatText(".feq %o %s", address, record->forcedName));
        if (record->flags & FLAG_FDA) write(formatText(".fda %o %s", address, record->forcedName));
        if (record->flags & FLAG_FGL) write(formatText(".fgl %o %s", address, record->forcedName));
        if (record->flags & FLAG_GTO) write(formatText(".gto %o", address));
    }
}

} // namespace

void writeListing(Run& run, OutputFile& output, const std::string& timestamp) {
    const Options& options = run.options;
    writeLine(output, options,
              formatText(".dis %s %s disassembly - %s", bannerText, run.inputName.c_str(),
                         timestamp.c_str()));
    for (const char* line : helpBlock) writeLine(output, options, line);
    writeLine(output, options, SEPARATOR);

    writeSymbolBlock(run, output, KIND_DAD);
    writeSymbolBlock(run, output, KIND_EQU);

    uint32_t start = writeHeader(run, output);
    writeBody(run, output, start);

    if (options.sourceOnly)
        writeLine(output, options, "                       :         FIN");
    else
        writeLine(output, options, ".dis                   :         FIN");

    writeDirectiveDump(run, output);
}
