// The listing (and under -s the source) around the body: title, help block, DAD and EQU
// blocks, ABS or NAM header, the body loop, the FIN line and the dump of every annotation
// as dot commands.
#include "output/listing_frame.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "base/banner.h"
#include "base/console.h"
#include "disasm/body_pass.h"
#include "disasm/line_decoder.h"
#include "inputs/listing_columns.h"
#include "output/frame_pieces.h"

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

// One block of symbols of one kind, then its separator.
void writeSymbolBlock(const AnnotationList& list, const Options& options, OutputFile& output,
                      AnnotationKind kind) {
    std::string line;
    for (const Annotation* symbol : symbolBlock(list, kind)) {
        symbolLine(line, *symbol, options.sourceOnly);
        writeLine(output, options, line);
    }
    writeLine(output, options, SEPARATOR);
}

std::string disLine(const std::string& text) { return frameLine(SEPARATOR, text); }

// The ABS or NAM line; returns the body's first address.
uint32_t writeHeader(const Options& options, const ProgramImage& image, OutputFile& output) {
    if (options.isRom) {
        writeLine(output, options, disLine(formatText("ABS %o", image.base)));
        return bodyStart(image, true);
    }
    if (options.model85) {
        writeLine(output, options,
                  disLine("NAM " + programName(image, BPGM_NAME_LENGTH_85)));
    } else {
        writeLine(output, options,
                  disLine(formatText("NAM %o,%s", imageByte(image, BPGM_NUMBER_OFFSET),
                                     programName(image, BPGM_NAME_LENGTH_87).c_str())));
    }
    return bodyStart(image, false);
}

void writeBody(DecodeInputs& inputs, OutputFile& output, uint32_t start) {
    decodeBody(inputs, start, [&](const DisasmState& state) { writeLine(output, inputs.options, state.lineBuffer); });
}

// A dot command's keyword, address and number, put together in a buffer of fixed size;
// a name or comment after them is written out from where it is kept. The dump has a line
// or more for every record, so each costs as few steps as can be.
constexpr size_t DOT_KEYWORD_LENGTH = 4; // ".lab", ".cod", ...
struct DotFields {
    char text[DOT_KEYWORD_LENGTH + 2 * (1 + OCTAL_DIGITS_MAX) + 1];
    char* end;
};

// What stands between a dot command's keyword and its address: a blank, or for what the
// analysis made (and the next --analyze may decide again) a '*'.
constexpr char DOT_SEPARATOR = ' ';
char separatorFor(const Annotation& record, uint8_t part) { return record.made & part ? MADE_MARK : DOT_SEPARATOR; }

// The keyword, then the address after the separator.
void startDot(DotFields& fields, const char* keyword, uint32_t address, char separator = DOT_SEPARATOR) {
    std::memcpy(fields.text, keyword, DOT_KEYWORD_LENGTH);
    fields.text[DOT_KEYWORD_LENGTH] = separator;
    fields.end = putOctal(fields.text + DOT_KEYWORD_LENGTH + 1, address);
}

// A number after a blank.
void addNumber(DotFields& fields, uint32_t number) {
    *fields.end++ = ' ';
    fields.end = putOctal(fields.end, number);
}

std::string_view fieldsText(const DotFields& fields) {
    return {fields.text, static_cast<size_t>(fields.end - fields.text)};
}

// Writes the dot command with the fields so far, and then the text after a blank.
void writeDot(OutputFile& output, DotFields& fields, std::string_view text) {
    *fields.end++ = ' ';
    writeListingLine(output, fieldsText(fields), text);
}

void writeDot(OutputFile& output, const DotFields& fields) {
    writeListingLine(output, fieldsText(fields), {});
}

// Writes the region directive that carries a record's kind (and count), for the kinds that
// have one.
void writeRegionDirective(OutputFile& output, const Annotation& record) {
    const uint32_t address = keyAddress(record.key);
    const char separator = separatorFor(record, MADE_REGION);
    DotFields fields;
    switch (record.kind) {
    case KIND_COD: startDot(fields, ".cod", address, separator); addNumber(fields, record.aux); break;
    case KIND_BYT: startDot(fields, ".byt", address, separator); addNumber(fields, record.aux); break;
    case KIND_ASC: startDot(fields, ".asc", address, separator); addNumber(fields, record.aux); break;
    case KIND_ASP: startDot(fields, ".asp", address, separator); break;
    case KIND_BSZ: startDot(fields, ".bsz", address, separator); addNumber(fields, record.aux); break;
    case KIND_DEF:
        startDot(fields, ".def", address, separator);
        addNumber(fields, record.flags & FLAG_DEF_ROM ? 1 : 0);
        break;
    case KIND_DRP: startDot(fields, ".drp", address, separator); break;
    case KIND_COM:
    case KIND_LAB:
    case KIND_DAD:
    case KIND_EQU:
        return;
    }
    writeDot(output, fields);
}

// Writes a dot command with a text: a label, a comment or a forced name.
void writeDotText(OutputFile& output, const char* keyword, uint32_t address, std::string_view text,
                  char separator = DOT_SEPARATOR) {
    DotFields fields;
    startDot(fields, keyword, address, separator);
    writeDot(output, fields, text);
}

// The register pointer that the flow into the address's line sets, when one is kept.
void writeAssumedRegister(OutputFile& output, const char* keyword, uint32_t address, uint8_t value,
                          char separator) {
    if (value == REGISTER_NOT_ASSUMED) return;
    DotFields fields;
    startDot(fields, keyword, address, separator);
    addNumber(fields, value);
    writeDot(output, fields);
}

// Every record as dot commands, in key order: region directive, .lab, .com or .eol, the
// forced names, .gto, and the register pointers assumed at the line (.arp, .drp), each
// part that the analysis made marked. A source file keeps no dot commands (writeLine drops
// them), so under -s none is made.
void writeDirectiveDump(const AnnotationList& list, const Options& options, OutputFile& output) {
    if (options.sourceOnly) return;
    bool anyComLine = false;
    uint32_t comAddress = 0;
    uint32_t comNumber = 0;
    for (const Annotation* record = list.head; record; record = record->next) {
        const uint32_t address = keyAddress(record->key);
        writeRegionDirective(output, *record);
        if (!isSymbol(*record)) {
            if (record->label[0] != '\0')
                writeDotText(output, ".lab", address, record->label, separatorFor(*record, MADE_LABEL));
            if (!record->comment.empty()) {
                if (record->kind == KIND_COM) {
                    comNumber = anyComLine && address == comAddress ? comNumber + 1 : 0;
                    anyComLine = true;
                    comAddress = address;
                    DotFields fields;
                    startDot(fields, ".com", address, separatorFor(*record, MADE_COMMENT));
                    addNumber(fields, comNumber);
                    writeDot(output, fields, record->comment);
                } else {
                    writeDotText(output, ".eol", address, record->comment);
                }
            }
        }
        if (record->flags & FLAG_FEQ) writeDotText(output, ".feq", address, record->forcedName);
        if (record->flags & FLAG_FDA) writeDotText(output, ".fda", address, record->forcedName);
        if (record->flags & FLAG_FGL) writeDotText(output, ".fgl", address, record->forcedName);
        if (record->flags & FLAG_GTO) {
            DotFields fields;
            startDot(fields, ".gto", address);
            writeDot(output, fields);
        }
        writeAssumedRegister(output, ".arp", address, record->assumedArp, separatorFor(*record, MADE_ARP));
        writeAssumedRegister(output, ".drp", address, record->assumedDrp, separatorFor(*record, MADE_DRP));
    }
}

} // namespace

void writeListing(DecodeInputs& inputs, const std::string& inputName, OutputFile& output,
                  const std::string& timestamp, const std::string& recordLine) {
    const Options& options = inputs.options;
    writeLine(output, options,
              formatText(".dis %s %s disassembly - %s", bannerText, inputName.c_str(),
                         timestamp.c_str()));
    if (!recordLine.empty()) writeLine(output, options, recordLine);
    for (const char* line : helpBlock) writeLine(output, options, line);
    writeLine(output, options, SEPARATOR);

    writeSymbolBlock(inputs.annotations, options, output, KIND_DAD);
    writeSymbolBlock(inputs.annotations, options, output, KIND_EQU);

    uint32_t start = writeHeader(options, inputs.image, output);
    writeBody(inputs, output, start);

    writeLine(output, options, finLine(options.sourceOnly));

    writeDirectiveDump(inputs.annotations, options, output);
}
