// Line decoding: one body line at a time, a full-line comment or one code or data item,
// with the annotation list walked in step with the image. Reading a line settles what it
// is; its text is written from that alone.
#include "disasm/line_decoder.h"

#include <algorithm>

#include "base/console.h"
#include "disasm/instruction_decoder.h"
#include "disasm/instruction_text.h"
#include "disasm/operand_naming.h"
#include "inputs/listing_columns.h"
#include "inputs/machine.h"
#include "inputs/opcode_table.h"
#include "inputs/text_items.h"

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

// Step 1, the line's start: the image index of the address's first byte.
void startLine(const ProgramImage& image, DisasmState& state) {
    const uint32_t address = keyAddress(state.position);
    state.itemOffset = static_cast<int64_t>(address) - static_cast<int64_t>(image.base);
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

// Step 3, the line's record: it sets the region kind and count, and what the register
// pointers are where the listing says so (a label: nothing is known of them).
void takeRecord(DisasmState& state, const Annotation* record) {
    if (record) {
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

// A data item stops growing once its line is LINE_FULL long: the room its text has behind
// its mnemonic (BYT, BSZ and DEF take five characters, ASC and ASP six with the quote).
constexpr size_t MNEMONIC_FIELD = 5;
constexpr size_t BYT_ROOM = LINE_FULL - (COLUMN_TEXT + MNEMONIC_FIELD);
constexpr size_t TEXT_ROOM = LINE_FULL - (COLUMN_TEXT + TEXT_ITEM_OPENING_LENGTH);
// Room for a full line's items: the last one begun before LINE_FULL may pass it by a
// byte's digits and comma, and ASC and ASP close with a quote.
static_assert(COLUMN_TEXT < LINE_FULL);
constexpr size_t ITEMS_MOST = LINE_FULL + BYTE_COLUMN_WIDTH;
// A line reads fewer bytes than it has columns, so the image's usable bytes reach past
// the last item begun below the top of the address space (ASP also looks at whether the
// image ends there).
static_assert(LINE_FULL < ITEM_BYTES_MAX);

// A BYT item at `offset`: `count` bytes, as many as begin within its room, with a comma
// after each but the count's last. Writes its characters into `out` unless it is nullptr.
struct BytItem {
    int64_t bytes = 0;
    size_t characters = 0;
};

BytItem bytItem(const ProgramImage& image, int64_t offset, int count, char* out) {
    BytItem item;
    for (int i = 0; i < count && item.characters < BYT_ROOM; ++i) {
        const uint8_t byte = imageByte(image, offset + item.bytes++);
        const size_t digits = byte < 010 ? 1 : byte < 0100 ? 2 : 3;
        if (out != nullptr) putOctal(out + item.characters, byte);
        item.characters += digits;
        if (i + 1 < count) {
            if (out != nullptr) out[item.characters] = ',';
            ++item.characters;
        }
    }
    return item;
}

// The 16-bit operand of the line's item, named.
void nameWord(DecodeInputs& inputs, DisasmState& state, const Annotation* record, OperandReference reference,
              int64_t operandOffset) {
    BodyLine& line = state.line;
    line.refers = true;
    line.reference = reference;
    line.name = nameOperand(inputs, record, {reference.target, reference.kind, line.address, operandOffset},
                            !state.quiet);
}

// Step 4, the data item of the line's region kind, or the instruction; advances itemOffset
// past its bytes.
void readItem(DecodeInputs& inputs, DisasmState& state, const Annotation* record) {
    const ProgramImage& image = inputs.image;
    BodyLine& line = state.line;
    const int count = state.regionCount == 0 ? 1 : state.regionCount;
    line.count = static_cast<uint16_t>(count);
    const RegisterPointers pointers{state.currentArp, state.currentDrp};
    line.before = pointers;
    switch (state.regionKind) {
    case KIND_BYT:
        state.itemOffset += bytItem(image, state.itemOffset, count, nullptr).bytes;
        return;
    case KIND_ASC:
    case KIND_ASP: {
        const TextItemKind kind = state.regionKind == KIND_ASC ? TEXT_ASC : TEXT_ASP;
        state.itemOffset += static_cast<int64_t>(
            textItemCharacters(image, state.itemOffset, kind, static_cast<size_t>(count), TEXT_ROOM, nullptr));
        return;
    }
    case KIND_BSZ:
        state.itemOffset += count;
        return;
    case KIND_DEF:
        nameWord(inputs, state, record, {REF_DEF, imageWord(image, state.itemOffset)}, state.itemOffset);
        state.itemOffset += WORD_BYTES;
        return;
    case KIND_DRP:
    case KIND_COD:
    // A full-line comment, a bare label or a symbol never is the kind in force on a code
    // or data line: the walk and the record step see to that.
    case KIND_COM:
    case KIND_LAB:
    case KIND_DAD:
    case KIND_EQU: {
        Instruction& insn = line.instruction;
        if (state.regionKind == KIND_DRP)
            decodePrefixAloneInto(insn, image, state.itemOffset, pointers);
        else
            decodeInstructionInto(insn, image, state.itemOffset, pointers, marksOf(record, state.regionCount));
        if (insn.refers) nameWord(inputs, state, record, insn.reference, operandOffset(insn));
        state.currentArp = insn.after.arp;
        state.currentDrp = insn.after.drp;
        state.itemOffset += insn.length;
        return;
    }
    }
}

// Steps 3 to 5 for the code or data item at the position.
void readItemLine(DecodeInputs& inputs, DisasmState& state, const Annotation* record) {
    // The fields one by one: clearing the whole line first would cost more than reading it.
    BodyLine& line = state.line;
    line.isComment = false;
    line.address = keyAddress(state.position);
    line.record = record;
    line.first = state.itemOffset;
    line.refers = false;
    line.reference = {};
    line.name = {};
    takeRecord(state, record);
    line.kind = state.regionKind;
    readItem(inputs, state, record);
    line.end = state.itemOffset;
    // Step 5, the next line's position (the address kept to 16 bits).
    state.position = static_cast<uint32_t>(static_cast<int64_t>(inputs.image.base) + state.itemOffset) << 16;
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

// A label always fits the label column, so it is written over the blanks there.
static_assert(NAME_MAX_LENGTH <= COLUMN_TEXT - COLUMN_LABEL);

// The bytes column from the item's second byte on.
void fillBytesColumn(const ProgramImage& image, std::string& text, const BodyLine& line) {
    const int64_t consumed = line.end - line.first;
    for (int64_t k = 1; k < std::min(consumed, static_cast<int64_t>(BYTES_SHOWN)); ++k) {
        // Three octal digits and a blank, over what stands there.
        char* at = &text[COLUMN_FIRST_BYTE + BYTE_COLUMN_WIDTH * static_cast<size_t>(k)];
        putOctalTriple(at, imageByte(image, line.first + k));
        at[BYTE_DIGITS] = ' ';
    }
}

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

bool showsComment(const Options& options, const Annotation* record) {
    const bool hasComment = record && !record->comment.empty();
    return (hasComment || options.markUncommented) && !options.deleteComments;
}

void readLine(DecodeInputs& inputs, DisasmState& state) {
    for (;;) {
        startLine(inputs.image, state);
        LineRecord at = findLineRecord(inputs.annotations, state);
        if (!at.isComment) {
            readItemLine(inputs, state, at.record);
            return;
        }
        // A full-line comment before the address's code line is a line of its own; under
        // -d the walk goes on to what follows it.
        const uint32_t address = keyAddress(state.position);
        state.position += 1;
        if (!inputs.options.deleteComments) {
            state.line = BodyLine{};
            state.line.isComment = true;
            state.line.address = address;
            state.line.record = at.record;
            return;
        }
    }
}

void appendItemText(std::string& text, const ProgramImage& image, const BodyLine& line, std::string_view name) {
    char digits[OCTAL_DIGITS_MAX];
    if (name.empty() && line.refers) name = shownName(line.name, line.reference.target, digits);
    // The items of BYT, ASC and ASP lines are gathered in `items` and appended in one piece.
    char items[ITEMS_MOST];
    switch (line.kind) {
    case KIND_BYT: {
        text += "BYT  ";
        text.append(items, bytItem(image, line.first, line.count, items).characters);
        return;
    }
    case KIND_ASC:
    case KIND_ASP: {
        const TextItemKind kind = line.kind == KIND_ASC ? TEXT_ASC : TEXT_ASP;
        text += textItemOpening(kind);
        size_t n = textItemCharacters(image, line.first, kind, line.count, TEXT_ROOM, items);
        items[n++] = '"';
        text.append(items, n);
        return;
    }
    case KIND_BSZ:
        text += "BSZ  ";
        appendOctal(text, line.count);
        return;
    case KIND_DEF:
        text += "DEF  ";
        text += name;
        return;
    case KIND_DRP:
    case KIND_COD:
    case KIND_COM:
    case KIND_LAB:
    case KIND_DAD:
    case KIND_EQU:
        appendInstructionText(text, line.instruction, name);
        return;
    }
}

void writeLineText(const DecodeInputs& inputs, DisasmState& state) {
    const BodyLine& line = state.line;
    std::string& text = state.lineBuffer;
    if (line.isComment) {
        text.assign(COLUMN_LABEL, ' ');
        text += "! ";
        text += line.record->comment;
        return;
    }
    // The address, the first byte and blanks up to the item column. The columns are of
    // fixed width (a 16-bit address has six octal digits, a byte three), so the line is
    // blanked and the digits are put in place, and the label over the blanks.
    const ProgramImage& image = inputs.image;
    text.assign(COLUMN_TEXT, ' ');
    putOctalTriple(&text[0], line.address >> OCTAL_TRIPLE_BITS);
    putOctalTriple(&text[BYTE_DIGITS], line.address);
    putOctalTriple(&text[COLUMN_FIRST_BYTE], imageByte(image, line.first));
    if (line.record) {
        char* at = &text[COLUMN_LABEL];
        for (const char* c = line.record->label; *c != '\0'; ++c) *at++ = *c;
    }
    appendItemText(text, image, line);
    // The end-of-line comment, or the bare mark of -c.
    if (showsComment(inputs.options, line.record))
        appendCommentPart(text, line.record && !line.record->comment.empty() ? line.record->comment : std::string_view());
    fillBytesColumn(image, text, line);
    text[COLUMN_COLON] = ':';
}

void decodeLine(DecodeInputs& inputs, DisasmState& state) {
    readLine(inputs, state);
    writeLineText(inputs, state);
}
