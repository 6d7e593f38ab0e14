// Line decoding: one body line at a time, a full-line comment or one code or data item,
// with the annotation list walked in step with the image.
#include "disasm/line_decoder.h"

#include <algorithm>
#include <cstring>

#include "base/console.h"
#include "disasm/instruction_decoder.h"
#include "inputs/listing_columns.h"
#include "inputs/opcode_table.h"
#include "disasm/operand_naming.h"
#include "inputs/machine.h"
#include "inputs/text_items.h"
#include "inputs/text_lines.h"

namespace {

// Kinds 0 to 10 (the region kinds and KIND_COM) set the kind in force when passed.
bool setsRegion(const Annotation& record) { return record.kind <= KIND_COM; }

// The walk once the cursor has run off the end starts again at the head and, when no record
// stops it, passes them all: the kind in force becomes that of the last record of kind 0-10.
// That result is found from the tail (once per body) instead of walking the whole list on
// every later line. Returns false when some record is not behind the position, so the full
// walk is needed.
bool kindAfterWholeList(const AnnotationList& list, DisasmState& state, AnnotationKind& kind) {
    if (!state.tailKnown) {
        const Annotation* record = lastNonSymbol(list);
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
Annotation* walkAnnotations(AnnotationList& list, DisasmState& state) {
    if (!state.currentAnnotation) {
        AnnotationKind kind = state.regionKind;
        if (kindAfterWholeList(list, state, kind)) {
            state.regionKind = kind;
            return nullptr;
        }
        state.currentAnnotation = list.head;
    }
    AnnotationKind kind = state.regionKind;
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

// Step 1, the line's start: address, first byte, blanks up to the item column. The columns
// are of fixed width (a 16-bit address has six octal digits, a byte three), so the line is
// blanked and the digits are put in place; the label step puts the label over the blanks.
void startLine(const ProgramImage& image, DisasmState& state) {
    uint32_t address = keyAddress(state.position);
    state.itemOffset = static_cast<int64_t>(address) - static_cast<int64_t>(image.base);
    std::string& line = state.lineBuffer;
    line.assign(COLUMN_TEXT, ' ');
    putOctalTriple(&line[0], address >> OCTAL_TRIPLE_BITS);
    putOctalTriple(&line[BYTE_DIGITS], address);
    putOctalTriple(&line[COLUMN_FIRST_BYTE], imageByte(image, state.itemOffset));
}

// What stands at the position: a full-line comment, or the code or data item of the
// address with its record (none when the address has none).
struct LineRecord {
    bool isComment = false;
    Annotation* record = nullptr;
};

// Step 2, the walk: the region kind in force and the record of the line.
LineRecord findLineRecord(AnnotationList& list, DisasmState& state) {
    Annotation* stop = walkAnnotations(list, state);
    bool straddle = false;
    if (stop) {
        if (state.position < stop->key && keySeq(state.position) != SEQ_ADDRESS)
            state.position = std::min(state.position | SEQ_ADDRESS, stop->key);
        // A definition word is not begun one byte before a record of the next address,
        // unless that record is another definition: the byte is decoded as code.
        if (keySeq(state.position) == SEQ_ADDRESS && keySeq(stop->key) == SEQ_ADDRESS &&
            stop->key == state.position + 0x10000 && state.regionKind == KIND_DEF) {
            if (stop->kind != KIND_DEF) state.regionKind = KIND_COD;
            straddle = true;
        }
    }
    // Full-line comments never change the region.
    if (!straddle && state.regionKind == KIND_COM) state.regionKind = state.previousKind;

    if (!stop || stop->key != state.position) return {};
    return {keySeq(stop->key) != SEQ_ADDRESS, stop};
}

// A label always fits the label column, so it is written over the blanks there.
static_assert(NAME_MAX_LENGTH <= COLUMN_TEXT - COLUMN_LABEL);

// Step 3, the label column; the line's record sets the region kind and count.
void putLabel(DisasmState& state, const Annotation* record) {
    if (record) {
        char* at = &state.lineBuffer[COLUMN_LABEL];
        for (const char* c = record->label; *c != '\0'; ++c) *at++ = *c;
        if (record->kind != KIND_LAB) state.regionKind = record->kind;
        if (record->label[0] != '\0') {
            state.currentArp = REGISTER_UNKNOWN;
            state.currentDrp = REGISTER_UNKNOWN;
        }
        // What the flow into the line sets, where the listing keeps it.
        if (record->assumedArp != REGISTER_NOT_ASSUMED) state.currentArp = record->assumedArp;
        if (record->assumedDrp != REGISTER_NOT_ASSUMED) state.currentDrp = record->assumedDrp;
        state.regionCount = record->aux;
    } else {
        state.regionCount = 0;
    }
    state.previousKind = state.regionKind;
}

// Step 4, the data item of the line's region kind, or the instruction; advances itemOffset.
void appendItem(DecodeInputs& inputs, DisasmState& state, const Annotation* record) {
    const ProgramImage& image = inputs.image;
    std::string& line = state.lineBuffer;
    int count = state.regionCount == 0 ? 1 : state.regionCount;
    // Room for a full line's items: the last one begun before LINE_FULL may pass it by a
    // byte's digits and comma, and ASC and ASP close with a quote.
    static_assert(COLUMN_TEXT < LINE_FULL);
    // A line reads fewer bytes than it has columns, so the image's usable bytes reach past
    // the last item begun below the top of the address space (ASP also looks at whether
    // the image ends there).
    static_assert(LINE_FULL < ITEM_BYTES_MAX);
    char items[LINE_FULL + BYTE_COLUMN_WIDTH];
    switch (state.regionKind) {
    // The items of BYT, ASC and ASP lines are gathered in `items` and appended in one piece;
    // `full` is where the line, with what is gathered, has reached LINE_FULL.
    case KIND_BYT: {
        line += "BYT  ";
        char* at = items;
        const char* full = items + (LINE_FULL - line.size());
        for (int i = 0; i < count && at < full; ++i) {
            at = putOctal(at, imageByte(image, state.itemOffset++));
            if (i + 1 < count) *at++ = ',';
        }
        line.append(items, static_cast<size_t>(at - items));
        return;
    }
    case KIND_ASC:
    case KIND_ASP: {
        TextItemKind kind = state.regionKind == KIND_ASC ? TEXT_ASC : TEXT_ASP;
        line += textItemOpening(kind);
        size_t n = textItemCharacters(image, state.itemOffset, kind, static_cast<size_t>(count),
                                      LINE_FULL - line.size(), items);
        state.itemOffset += static_cast<int64_t>(n);
        items[n++] = '"';
        line.append(items, n);
        return;
    }
    case KIND_BSZ:
        line += "BSZ  ";
        appendOctal(line, static_cast<uint32_t>(count));
        state.itemOffset += count;
        return;
    case KIND_DEF: {
        Operand operand{imageWord(image, state.itemOffset), true, keyAddress(state.position),
                        state.itemOffset, REF_DEF, state.references};
        line += "DEF  ";
        state.lastItem.nameStart = line.size();
        appendOperand(line, inputs, record, operand);
        state.lastItem.nameEnd = line.size();
        state.lastItem.nameValue = operand.value;
        state.itemOffset += 2;
        return;
    }
    case KIND_DRP: {
        uint8_t byte = imageByte(image, state.itemOffset++);
        uint8_t reg = prefixRegister(byte);
        appendMnemonic(line, byte);
        line += ' ';
        appendRegister(line, reg);
        (isDrpByte(byte) ? state.currentDrp : state.currentArp) = reg;
        return;
    }
    case KIND_COD:
    // A full-line comment, a bare label or a symbol never is the kind in force on a code
    // or data line: the walk and the label step see to that.
    case KIND_COM:
    case KIND_LAB:
    case KIND_DAD:
    case KIND_EQU:
        appendInstruction(line, inputs, state, record);
        return;
    }
}

// COLUMN_BANG blanks and the "! " that starts an end-of-line comment.
constexpr size_t BANG_LENGTH = 2;
struct BangLead {
    char text[COLUMN_BANG + BANG_LENGTH];
};

constexpr BangLead makeBangLead() {
    BangLead lead{};
    for (size_t i = 0; i < COLUMN_BANG; ++i) lead.text[i] = ' ';
    lead.text[COLUMN_BANG] = '!';
    lead.text[COLUMN_BANG + 1] = ' ';
    return lead;
}

constexpr BangLead BANG_LEAD = makeBangLead();

} // namespace

const Annotation* lastNonSymbol(const AnnotationList& list) {
    const Annotation* record = list.tail;
    while (record && isSymbol(*record)) record = record->prev;
    return record;
}

void appendCommentPart(std::string& line, std::string_view text) {
    // At least one blank, blanks up to COLUMN_BANG, then "! ": the end of BANG_LEAD.
    const size_t blanks = line.size() + 1 >= COLUMN_BANG ? 1 : COLUMN_BANG - line.size();
    line.append(BANG_LEAD.text + COLUMN_BANG - blanks, blanks + BANG_LENGTH);
    line += text;
}

namespace {

// Step 6, the end-of-line comment, or the bare mark of -c.
void appendComment(const Options& options, DisasmState& state, const Annotation* record) {
    bool hasComment = record && !record->comment.empty();
    if ((hasComment || options.markUncommented) && !options.deleteComments)
        appendCommentPart(state.lineBuffer, hasComment ? record->comment : std::string_view());
}

// Step 7, the bytes column from the item's second byte on, and the colon.
void fillBytesColumn(const ProgramImage& image, DisasmState& state, int64_t firstOffset) {
    std::string& line = state.lineBuffer;
    const int64_t consumed = state.itemOffset - firstOffset;
    for (int64_t k = 1; k < std::min(consumed, static_cast<int64_t>(BYTES_SHOWN)); ++k) {
        // Three octal digits and a blank, over what stands there.
        char* at = &line[COLUMN_FIRST_BYTE + BYTE_COLUMN_WIDTH * static_cast<size_t>(k)];
        putOctalTriple(at, imageByte(image, firstOffset + k));
        at[BYTE_DIGITS] = ' ';
    }
    if (!line.empty() && isDecimalDigit(line[0])) line[COLUMN_COLON] = ':';
}

// Steps 3 to 7 for the code or data item at the position.
void decodeItem(DecodeInputs& inputs, DisasmState& state, const Annotation* record) {
    const ProgramImage& image = inputs.image;
    const int64_t firstOffset = state.itemOffset;
    if (state.references) state.references->lineStarts.push_back(static_cast<uint16_t>(keyAddress(state.position)));
    state.lastItem = DecodedItem{};
    state.lastItem.first = firstOffset;
    putLabel(state, record);
    appendItem(inputs, state, record);
    state.lastItem.textEnd = state.lineBuffer.size();
    // Step 5, the next line's position (the address kept to 16 bits).
    state.position = static_cast<uint32_t>(static_cast<int64_t>(image.base) + state.itemOffset)
                     << 16;
    appendComment(inputs.options, state, record);
    fillBytesColumn(image, state, firstOffset);
}

} // namespace

void decodeLine(DecodeInputs& inputs, DisasmState& state) {
    for (;;) {
        startLine(inputs.image, state);
        LineRecord at = findLineRecord(inputs.annotations, state);
        if (!at.isComment) {
            decodeItem(inputs, state, at.record);
            return;
        }
        // A full-line comment before the address's code line is a line of its own; under
        // -d the walk goes on to what follows it.
        state.position += 1;
        if (!inputs.options.deleteComments) {
            state.lineBuffer.assign(COLUMN_LABEL, ' ');
            state.lineBuffer += "! ";
            state.lineBuffer += at.record->comment;
            return;
        }
    }
}
