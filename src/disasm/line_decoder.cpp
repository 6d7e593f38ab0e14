// Line decoding: one body line at a time, a full-line comment or one code or data item,
// with the annotation list walked in step with the image.
#include "disasm/line_decoder.h"

#include <algorithm>

#include "disasm/instruction_decoder.h"
#include "disasm/opcode_table.h"
#include "disasm/operand_naming.h"
#include "run/console.h"

namespace {

// Address and first byte, then blanks up to the ':' column.
constexpr size_t COLUMN_FIRST_BYTE = 8;
// Width of one further byte in the bytes column ("%3.3o" and a blank).
constexpr size_t BYTE_COLUMN_WIDTH = 4;
// At most this many bytes of an item are shown.
constexpr int64_t BYTES_SHOWN = 4;
constexpr uint16_t SEQ_CODE_LINE = 0xFFFF;
// Bytes below this are control codes, written as blanks in ASC and ASP text.
constexpr uint8_t FIRST_PRINTABLE = 040;
constexpr uint8_t ASP_LAST_BYTE = 0x80;

bool isSymbol(const Annotation& record) {
    return record.kind == KIND_DAD || record.kind == KIND_EQU;
}

// Kinds 0 to 10 (the region kinds and KIND_COM) set the kind in force when passed.
bool setsRegion(const Annotation& record) { return record.kind <= KIND_COM; }

char textCharacter(uint8_t byte) {
    return byte < FIRST_PRINTABLE ? ' ' : static_cast<char>(byte);
}

// The walk once the cursor has run off the end starts again at the head and, when no record
// stops it, passes them all: the kind in force becomes that of the last record of kind 0-10.
// That result is found from the tail (once per body) instead of walking the whole list on
// every later line. Returns false when some record is not behind the position, so the full
// walk is needed.
bool kindAfterWholeList(const AnnotationList& list, DisasmState& state, uint8_t& kind) {
    if (!state.tailKnown) {
        const Annotation* record = list.tail;
        while (record && isSymbol(*record)) record = record->prev;
        state.lastNonSymbol = record;
        while (record && !setsRegion(*record)) record = record->prev;
        state.lastRegionRecord = record;
        state.tailKnown = true;
    }
    if (state.lastNonSymbol && state.lastNonSymbol->key >= state.position) return false;
    if (state.lastRegionRecord) kind = state.lastRegionRecord->kind;
    return true;
}

// Steps the cursor over the records behind the position; returns the stop record or none,
// and sets the region kind in force.
Annotation* walkAnnotations(Run& run, DisasmState& state) {
    if (!state.currentAnnotation) {
        uint8_t kind = state.regionKind;
        if (kindAfterWholeList(run.annotations, state, kind)) {
            state.regionKind = kind;
            return nullptr;
        }
        state.currentAnnotation = run.annotations.head;
    }
    uint8_t kind = state.regionKind;
    Annotation* record = state.currentAnnotation;
    while (record) {
        if (record->key < state.position) {
            if (setsRegion(*record)) kind = record->kind;
        } else if (!isSymbol(*record)) {
            break;
        }
        record = record->next;
    }
    state.currentAnnotation = record;
    state.regionKind = kind;
    return record;
}

// Appends the data item of the line's region kind; advances itemOffset.
void appendItem(Run& run, DisasmState& state, Annotation* record) {
    const ProgramImage& image = run.image;
    std::string& line = state.lineBuffer;
    int count = state.regionCount == 0 ? 1 : state.regionCount;
    switch (state.regionKind) {
    case KIND_BYT:
        line += "BYT  ";
        for (int i = 0; i < count && line.size() < LINE_FULL; ++i) {
            line += formatText("%o", imageByte(image, state.itemOffset++));
            if (i + 1 < count) line += ',';
        }
        return;
    case KIND_ASC:
        line += "ASC  \"";
        for (int i = 0; i < count && line.size() < LINE_FULL; ++i)
            line += textCharacter(imageByte(image, state.itemOffset++));
        line += '"';
        return;
    case KIND_ASP: {
        line += "ASP  \"";
        const int64_t lastOffset = static_cast<int64_t>(image.size) - 1;
        for (;;) {
            bool full = line.size() >= LINE_FULL;
            bool atImageEnd = state.itemOffset >= lastOffset;
            uint8_t byte = imageByte(image, state.itemOffset++);
            if (full || atImageEnd || (byte & ASP_LAST_BYTE)) {
                line += textCharacter(static_cast<uint8_t>(byte & ~ASP_LAST_BYTE));
                break;
            }
            line += textCharacter(byte);
        }
        line += '"';
        return;
    }
    case KIND_BSZ:
        line += formatText("BSZ  %o", count);
        state.itemOffset += count;
        return;
    case KIND_DEF: {
        uint16_t value = imageWord(image, state.itemOffset);
        line += "DEF  " + operandText(run, state, value, record, true);
        state.itemOffset += 2;
        return;
    }
    case KIND_DRP: {
        uint8_t byte = imageByte(image, state.itemOffset++);
        uint8_t reg = byte & 077;
        line += formatText("%s %s", mnemonicTable[byte], registerText(reg).c_str());
        if (byte >= 0100 && byte <= 0177)
            state.currentDrp = reg;
        else
            state.currentArp = reg;
        return;
    }
    default: // KIND_COD; no other kind is ever in force on a code or data line
        line += decodeInstruction(run, state, record);
        return;
    }
}

} // namespace

void decodeLine(Run& run, DisasmState& state) {
    const ProgramImage& image = run.image;
    const Options& options = run.options;
    std::string& line = state.lineBuffer;
    Annotation* lineRecord = nullptr;

    for (;;) {
        // 1. The line's start: address, first byte, blanks to the label column.
        uint32_t address = state.position >> 16;
        state.itemOffset = static_cast<int64_t>(address) - static_cast<int64_t>(image.base);
        line = formatText("%6.6o  %3.3o", address, imageByte(image, state.itemOffset));
        padTo(line, COLUMN_LABEL);

        // 2. The walk: the region kind in force and the stop record.
        Annotation* stop = walkAnnotations(run, state);
        bool straddle = false;
        if (stop) {
            if (state.position < stop->key && keySeq(state.position) != SEQ_CODE_LINE)
                state.position = std::min(state.position | SEQ_CODE_LINE, stop->key);
            // A definition word is not begun one byte before a record of the next address,
            // unless that record is another definition: the byte is decoded as code.
            if (keySeq(state.position) == SEQ_CODE_LINE && keySeq(stop->key) == SEQ_CODE_LINE &&
                stop->key == state.position + 0x10000 && state.regionKind == KIND_DEF) {
                if (stop->kind != KIND_DEF) state.regionKind = KIND_COD;
                straddle = true;
            }
        }
        // Full-line comments never change the region.
        if (!straddle && state.regionKind == KIND_COM) state.regionKind = state.previousKind;

        if (stop && stop->key == state.position) {
            if (keySeq(stop->key) == SEQ_CODE_LINE) {
                lineRecord = stop;
                break;
            }
            // A full-line comment before the address's code line.
            state.position += 1;
            if (options.deleteComments) continue;
            line.assign(COLUMN_LABEL, ' ');
            line += "! " + stop->comment;
            return;
        }
        break;
    }

    // 3. Label column and count.
    const int64_t firstOffset = state.itemOffset;
    if (lineRecord) {
        line += lineRecord->label;
        if (lineRecord->kind != KIND_LAB) state.regionKind = lineRecord->kind;
        if (lineRecord->label[0] != '\0') {
            state.currentArp = REGISTER_UNKNOWN;
            state.currentDrp = REGISTER_UNKNOWN;
        }
        state.regionCount = lineRecord->aux;
    } else {
        state.regionCount = 0;
    }
    padTo(line, COLUMN_TEXT);
    state.previousKind = state.regionKind;

    // 4. The item, then 5. the next line's position (the address kept to 16 bits).
    appendItem(run, state, lineRecord);
    state.position = static_cast<uint32_t>(static_cast<int64_t>(image.base) + state.itemOffset)
                     << 16;

    // 6. End-of-line comment, or the bare mark of -c.
    bool hasComment = lineRecord && !lineRecord->comment.empty();
    if ((hasComment || options.markUncommented) && !options.deleteComments) {
        line += ' ';
        padTo(line, COLUMN_BANG);
        line += "! ";
        if (hasComment) line += lineRecord->comment;
    }

    // 7. Bytes column and colon.
    const int64_t consumed = state.itemOffset - firstOffset;
    for (int64_t k = 1; k < std::min(consumed, BYTES_SHOWN); ++k) {
        std::string byteText = formatText("%3.3o ", imageByte(image, firstOffset + k));
        line.replace(COLUMN_FIRST_BYTE + BYTE_COLUMN_WIDTH * static_cast<size_t>(k),
                     byteText.size(), byteText);
    }
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') line[COLUMN_COLON] = ':';
}
