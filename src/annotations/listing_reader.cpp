// The listing reader: turns an edited listing (or the first run's seed text) back into
// annotations. Code lines give their labels and end-of-line comments, full-line comments
// their text and place, ':' lines their DAD and EQU symbols, and dot commands the region
// kinds, counts, forced names and everything else the body may no longer show. What the
// tool regenerates on every run (object bytes, instructions, ".dis" lines) is skipped.
#include "annotations/listing_reader.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "annotations/annotation_list.h"
#include "annotations/listing_syntax.h"
#include "base/console.h"
#include "inputs/listing_columns.h"
#include "inputs/machine.h"
#include "inputs/opcode_table.h"
#include "inputs/text_items.h"

namespace {

constexpr size_t SYMBOL_WORD_LENGTH = 3; // DAD, EQU

const char* const MESSAGE_BOGUS = "ERROR on line %d: something bogus";
const char* const MESSAGE_ROM_MISSING = "ERROR: DAD option ROM# missing on line %d";
const char* const MESSAGE_DUPLICATE = "ERROR: duplicate label %s\r\n";
const char* const MESSAGE_LABEL_AREA_WORD =
    "WARNING on line %d: %s stands right of the label column before no item of this line; it is kept as a comment\r\n";
const char* const MESSAGE_NAME_REFUSED =
    "WARNING on line %d: %s starts with '!' and is not taken as a %s; it is kept as a comment\r\n";

// No full-line comment read yet at an address (no comment key is this high).
constexpr uint32_t NO_COMMENT = 0xFFFFFFFF;
constexpr size_t ADDRESSES = 0x10000;
// A listing carries a label for every few hundred of its bytes, even a densely labelled one.
constexpr size_t LISTING_BYTES_PER_LABEL = 256;

// Reading state of one call of readListing.
struct Reader {
    AnnotationList& annotations;
    const Options& options;
    const ProgramImage& image;
    const LineCursor& lines;
    // The search ahead for the next code line (a line with a digit in its very first
    // column), which a full-line comment is keyed to: where the last search found one
    // (`length` for none), and its own state over the text, which only moves forward.
    size_t nextCodeLineAt = LineEnds::NOT_SEARCHED;
    LineEnds ahead = {};
    uint32_t readPosition = 0;     // key of the last code line or full-line comment read
    bool positionKnown = false;    // a code line or full-line comment has been read
    uint32_t dadOrdinal = 0;
    uint32_t equOrdinal = 0;
    // Every full-line comment is added by this reader, so it keeps their index itself:
    // a .com line or a comment line must not look at every comment read before it.
    // For each address the highest key of its full-line comments (a comment's line number
    // is the seq of its key); their keys run from seq 0 up to it (see commentKeyTaken).
    std::vector<uint32_t> lastCommentKey = std::vector<uint32_t>(ADDRESSES, NO_COMMENT);
    // The register pointers that .arp and .drp lines assume, in the order read.
    struct Assumed {
        uint32_t address;
        bool isArp;
        uint8_t number;
        bool made; // by the analysis: the user's own line for the pointer wins
    };
    std::vector<Assumed> assumed = {};
};

void setForcedName(Annotation& record, const Name& name) { copyName(record.forcedName, name.text); }

// Sets a label on a record found in place and reports it when another record carries it too.
void giveLabel(Reader& reader, Annotation& record, const Name& label) {
    setLabel(reader.annotations, record, label.text);
    if (countLabel(reader.annotations, label.text) > 1) {
        report(MESSAGE_DUPLICATE, label.text);
    }
}

Annotation* insert(Reader& reader, AnnotationKind kind, uint8_t flags, const char* label,
                   uint32_t key, std::string_view comment, uint16_t aux) {
    return insertAnnotation(reader.annotations, reader.options, kind, flags, label, key, comment,
                            aux);
}

// The words of the data and register items, and of GTO; every other line's item is an
// instruction, written with its mnemonic. ASC and ASP show text, which may hold blanks;
// every other item has one operand word.
struct ItemWord {
    const char* word;
    bool showsText;
};
constexpr int MERGED_PREFIXES_MAX = 2; // a DRP and an ARP in front of an instruction
constexpr size_t TAB_WIDTH = 8;
constexpr ItemWord ITEM_WORDS[] = {{"BYT", false}, {"ASC", true},  {"ASP", true},  {"BSZ", false},
                                   {"DEF", false}, {"ARP", false}, {"DRP", false}, {"GTO", false}};

size_t wordLength(const char* word) { return static_cast<size_t>(wordEnd(word) - word); }

bool sameWord(const char* word, size_t length, const char* mnemonic) {
    size_t mnemonicLength = std::strlen(mnemonic);
    while (mnemonicLength > 0 && mnemonic[mnemonicLength - 1] == ' ') --mnemonicLength;
    return length == mnemonicLength && startsWithWord(word, mnemonic, length);
}

// The words behind `cursor` up to the line's end or its end-of-line comment.
int wordsBeforeComment(const char* cursor) {
    int words = 0;
    for (cursor = skipBlanks(cursor); *cursor != '\0' && *cursor != '!'; cursor = skipBlanks(cursor)) {
        ++words;
        cursor = wordEnd(cursor);
    }
    return words;
}

// Whether the text from `word` reads as the item this tool writes on the line at the
// address: a data or register item's word with its operand, or the mnemonic of the
// instruction there (behind up to two register prefixes) with its operand, if it takes one.
bool readsAsOwnItem(const ProgramImage& image, uint32_t address, const char* word) {
    const size_t length = wordLength(word);
    if (length == 0 || *word == '!') return false;
    const int operands = wordsBeforeComment(word + length);
    for (const ItemWord& item : ITEM_WORDS) {
        if (sameWord(word, length, item.word)) return item.showsText ? operands >= 1 : operands == 1;
    }
    // A register item shows its byte as an instruction of its own, with a register.
    const int64_t offset = static_cast<int64_t>(address & HIGHEST_ADDRESS) - image.base;
    if (operands == 1 && sameWord(word, length, mnemonicTable[imageByte(image, offset)])) return true;
    for (int64_t at = offset; at < offset + MERGED_PREFIXES_MAX + 1; ++at) {
        uint8_t opcode = imageByte(image, at);
        if (isPrefixByte(opcode)) continue;
        if (!sameWord(word, length, mnemonicTable[opcode])) return false;
        return operands == (operandForm(opcode) == FORM_NONE ? 0 : 1);
    }
    return false;
}

// The column at which `at` stands in the line, a tab reaching the next multiple of eight.
size_t displayColumn(const char* line, const char* at) {
    size_t column = 0;
    for (const char* c = line; c < at; ++c)
        column = *c == '\t' ? (column / TAB_WIDTH + 1) * TAB_WIDTH : column + 1;
    return column;
}

// A word typed in the label area behind a blank or a tab after the ':'. The tool itself
// writes a label right after the ':', or nine blanks and the line's item: a word in the
// item's column or further right is the line's code, as is the line's own item anywhere.
// Returns where the line's code starts, and sets `label` when the word is a label: the rest
// of the line reads as the line's own item, while the line does not read so from the word
// itself. Otherwise, when it reads as neither, the word is kept in `kept`, to stand in front
// of the line's comment, and the user is told at its line: no word typed there is lost.
const char* readLabelArea(const Reader& reader, int lineNumber, uint32_t address, const char* line,
                          const char* afterColon, Name& label, std::string_view& kept) {
    const char* word = skipBlanks(afterColon);
    const size_t behindColon = displayColumn(line, word) - displayColumn(line, afterColon - 1);
    if (*word == '\0' || *word == '!' || behindColon >= COLUMN_TEXT - COLUMN_COLON ||
        readsAsOwnItem(reader.image, address, word))
        return word;
    const char* rest = skipBlanks(wordEnd(word));
    const size_t length = wordLength(word);
    if (length <= NAME_MAX_LENGTH && readsAsOwnItem(reader.image, address, rest)) {
        const char* cursor = word;
        label = readName(cursor);
        return rest;
    }
    kept = std::string_view(word, length);
    if (reader.options.warnings) {
        report(MESSAGE_LABEL_AREA_WORD, lineNumber, std::string(kept).c_str());
    }
    return rest;
}

// A name that could not come back is not taken: the user is told at its line. `what` is
// the kind of name.
void warnOfRefusedName(const Reader& reader, int lineNumber, std::string_view typed, const char* what) {
    if (!reader.options.warnings) return;
    report(MESSAGE_NAME_REFUSED, lineNumber, std::string(typed).c_str(), what);
}

// A word of the label area that is not taken (a refused label, or a word before no item of
// the line) stays on its line, as the start of the line's end-of-line comment; the comment
// the line had follows after a blank. Cut where every comment is cut, so that the next run
// reads back the same text.
std::string keptWordComment(std::string_view typed, std::string_view comment) {
    std::string text(typed);
    if (!comment.empty()) {
        text += ' ';
        text += comment;
    }
    if (text.size() > COMMENT_MAX_LENGTH) text.resize(COMMENT_MAX_LENGTH);
    return text;
}

// Where the quoted text of an ASC or ASP line ends (after its closing quote), when the line
// shows the image's bytes at its address as this tool writes them; null otherwise. The
// text's own characters may hold a quote, blanks and a '!': only the image tells where the
// text ends and a comment may begin. An ASC line's count stands at the listing's end, so its
// text is the longest run of the image's characters closed by a quote with nothing but
// blanks behind it up to the line's end or a '!'.
const char* writtenTextEnd(const ProgramImage& image, uint32_t address, const char* line,
                           const char* code) {
    TextItemKind kind = TEXT_ASC;
    if (std::strncmp(code, textItemOpening(TEXT_ASP), TEXT_ITEM_OPENING_LENGTH) == 0) {
        kind = TEXT_ASP;
    } else if (std::strncmp(code, textItemOpening(TEXT_ASC), TEXT_ITEM_OPENING_LENGTH) != 0) {
        return nullptr;
    }
    const char* text = code + TEXT_ITEM_OPENING_LENGTH;
    const size_t column = static_cast<size_t>(text - line);
    if (column >= LINE_FULL) return nullptr;
    const size_t room = LINE_FULL - column;
    char shown[LINE_FULL + 1];
    const int64_t offset = static_cast<int64_t>(address & HIGHEST_ADDRESS) - image.base;
    size_t n = textItemCharacters(image, offset, kind, room, room, shown);
    size_t same = 0;
    while (same < n && text[same] == shown[same]) ++same;
    if (kind == TEXT_ASP) return same == n && text[n] == '"' ? text + n + 1 : nullptr;
    for (size_t length = same; length > 0; --length) {
        if (text[length] != '"') continue;
        const char* behind = skipBlanks(text + length + 1);
        if (*behind == '\0' || *behind == '!') return text + length + 1;
    }
    return nullptr;
}

// A line that starts (after blanks) with a digit: the address, then a label after the
// ':' and an end-of-line comment.
void readCodeLine(Reader& reader, int lineNumber, const char* line, const char* start) {
    const char* cursor = start;
    uint32_t address = static_cast<uint32_t>(parseNumber(cursor));
    uint32_t key = addressKey(address);
    reader.readPosition = key;
    reader.positionKnown = true;

    cursor = std::strchr(cursor, ':');
    if (cursor == nullptr) return;
    ++cursor;

    Name label;
    std::string_view typed; // a word of the label area that is kept as a comment
    const char* code = nullptr;
    if (*cursor != '\0' && !isBlank(*cursor)) {
        const char* word = cursor;
        label = readName(cursor);
        if (!readsBackAsName(label)) {
            // A refused label is kept whole, up to the first blank, and the code starts after it.
            cursor = wordEnd(word);
            typed = std::string_view(word, static_cast<size_t>(cursor - word));
            warnOfRefusedName(reader, lineNumber, typed, "label");
            label = Name{};
        }
        code = skipBlanks(cursor);
    } else {
        code = readLabelArea(reader, lineNumber, address, line, cursor, label, typed);
    }
    const char* searchFrom = writtenTextEnd(reader.image, address, line, code);
    if (searchFrom == nullptr) searchFrom = commentSearchStart(code);
    std::string_view comment = endOfLineComment(line, searchFrom);
    if (reader.options.deleteComments) comment = std::string_view();
    std::string kept;
    if (!typed.empty()) {
        kept = keptWordComment(typed, comment);
        comment = kept;
    }

    Annotation* record = findAtKey(reader.annotations, key);
    if (record != nullptr) {
        if (!label.empty()) giveLabel(reader, *record, label);
        if (!comment.empty()) setComment(reader.annotations, *record, comment);
        return;
    }
    if (!label.empty() || !comment.empty()) insert(reader, KIND_LAB, 0, label.text, key, comment, 0);
}

// Whether a full-line comment already has this key. The comments of one address always
// hold the seqs from 0 up to the last one's without a gap: the first comment of an
// address takes seq 0, and every later one the first free seq after the one it follows.
// So the address's last comment key tells.
bool commentKeyTaken(const Reader& reader, uint32_t key) {
    uint32_t last = reader.lastCommentKey[keyAddress(key)];
    return last != NO_COMMENT && key <= last;
}

// The next key for a comment after the one at `key` at the same address; full-line
// comments never run into the seqs of the symbols or of the address's own record.
uint32_t nextCommentKey(uint32_t key) { return keySeq(key) >= SEQ_COMMENT_LAST ? key : key + 1; }

// Adds a full-line comment with this key, its line number the key's seq, to the list and
// to the reader's index of comments.
Annotation* addComment(Reader& reader, uint32_t key, std::string_view text) {
    uint16_t number = static_cast<uint16_t>(key & SEQ_COMMENT_LAST);
    Annotation* record = insert(reader, KIND_COM, 0, "", key, text, number);
    if (record == nullptr) return nullptr;
    // Equal keys stand in insertion order, so the newest of the highest key is the last.
    uint32_t& last = reader.lastCommentKey[keyAddress(key)];
    if (last == NO_COMMENT || key >= last) last = key;
    return record;
}

// Adds a full-line comment before the code line at the address, after the full-line
// comments it has (its line number the first free one after theirs).
Annotation* addLastComment(Reader& reader, uint32_t address, std::string_view text) {
    uint32_t last = reader.lastCommentKey[keyAddress(keyAt(address, 0))];
    return addComment(reader, last == NO_COMMENT ? keyAt(address, 0) : nextCommentKey(last), text);
}

// Where the first line after the one just read starts whose very first character is a
// digit (`length` when there is none). The lines ahead are looked at without being cut;
// what was found stays good until the reading passes it, so a long run of comments does
// not search the text again.
size_t nextCodeLine(Reader& reader) {
    const LineCursor& lines = reader.lines;
    if (reader.nextCodeLineAt != LineEnds::NOT_SEARCHED && reader.nextCodeLineAt >= lines.at)
        return reader.nextCodeLineAt;
    size_t at = lines.at;
    while (at < lines.length && !isDecimalDigit(lines.text[at]))
        at = lineAfterEnd(lines.text, lines.length, lineEndFrom(reader.ahead, at));
    reader.nextCodeLineAt = at;
    return at;
}

// A full-line comment keeps its place before the next code line: it is keyed to the next
// line with a digit in its very first column, to the body's first address before any code
// line, and to the address after the last code line when no code line follows. Two
// comments never share a key: the body shows only one record per key.
void readCommentLine(Reader& reader, const char* start) {
    const char* text = start;
    if (*text == '!') text = afterBang(text);
    std::string_view comment = nonEmptyText(commentText(text));

    uint32_t position = reader.readPosition;
    if (!reader.positionKnown) {
        position = keyAt(bodyStart(reader.image, reader.options.isRom), 0);
    } else if (keySeq(position) == SEQ_ADDRESS) {
        size_t codeLine = nextCodeLine(reader);
        if (codeLine < reader.lines.length) {
            const char* cursor = reader.lines.text + codeLine;
            position = keyAt(static_cast<uint32_t>(parseNumber(cursor)), 0);
        } else {
            position = keyAt(keyAddress(position) + 1, 0);
        }
    } else {
        position = nextCommentKey(position);
    }
    // Two comments never share a key (one read from a .com line above, or from before an
    // earlier copy of the same code line): the body shows only one record per key.
    while (commentKeyTaken(reader, position) && nextCommentKey(position) != position)
        position = nextCommentKey(position);
    reader.readPosition = position;
    reader.positionKnown = true;
    addComment(reader, position, comment);
}

// The comment of a DAD or EQU line: '!', one optional blank, the text (" " when empty).
std::string_view symbolComment(const char* cursor) {
    cursor = skipBlanks(cursor);
    if (*cursor != '!') return std::string_view();
    return nonEmptyText(commentText(afterBang(cursor)));
}

// A ':' line: a DAD symbol (name DAD value:rom) or an EQU symbol (name EQU value). A
// symbol whose name could not come back is not taken: the line stays, as typed, a
// full-line comment.
void readSymbolLine(Reader& reader, int lineNumber, const char* start) {
    const char* cursor = skipBlanks(start + 1);
    if (*cursor == '\0') return;
    Name name = readName(cursor);
    cursor = skipBlanks(cursor);
    if (!name.empty() && !readsBackAsName(name)) {
        warnOfRefusedName(reader, lineNumber, name.text, "symbol");
        readCommentLine(reader, start);
        return;
    }

    if (startsWithWord(cursor, "DAD", SYMBOL_WORD_LENGTH)) {
        cursor += SYMBOL_WORD_LENGTH;
        uint32_t value = static_cast<uint32_t>(parseNumber(cursor));
        uint32_t ordinal = reader.dadOrdinal++;
        cursor = skipBlanks(cursor);
        uint16_t romNumber = 0;
        if (*cursor == ':') {
            ++cursor;
            romNumber = static_cast<uint16_t>(parseNumber(cursor));
        } else {
            report(MESSAGE_ROM_MISSING, lineNumber);
        }
        std::string_view comment = symbolComment(cursor);
        if (reader.options.deleteComments) comment = std::string_view();
        insert(reader, KIND_DAD, 0, name.text, dadKey(value, ordinal), comment, romNumber);
        return;
    }
    if (startsWithWord(cursor, "EQU", SYMBOL_WORD_LENGTH)) {
        cursor += SYMBOL_WORD_LENGTH;
        uint32_t value = static_cast<uint32_t>(parseNumber(cursor));
        uint32_t ordinal = reader.equOrdinal++;
        std::string_view comment = symbolComment(cursor);
        insert(reader, KIND_EQU, FLAG_EQU_USED, name.text, equKey(value, ordinal), comment, 0);
        return;
    }
    report(MESSAGE_BOGUS, lineNumber);
}

// .com: a full-line comment before the code line at the address, unless one with this
// line number is already there; it goes after the address's last full-line comment. A
// comment the analysis made (.com*) stays its own where the body shows its text as it was
// written; a comment line of the body with other text is the user's.
void applyComment(Reader& reader, const DotLine& dot) {
    uint32_t last = reader.lastCommentKey[keyAddress(keyAt(dot.address, 0))];
    bool numberTaken = last != NO_COMMENT && dot.number >= 0 &&
                       static_cast<uint32_t>(dot.number) <= SEQ_COMMENT_LAST &&
                       commentKeyTaken(reader, keyAt(dot.address, static_cast<uint32_t>(dot.number)));
    if (numberTaken) {
        if (!dot.made) return;
        Annotation* shown = findAtKey(reader.annotations, keyAt(dot.address, static_cast<uint32_t>(dot.number)));
        if (shown != nullptr && shown->kind == KIND_COM && shown->comment == dotText(dot)) shown->made |= MADE_COMMENT;
        return;
    }
    Annotation* record = addLastComment(reader, dot.address, dotText(dot));
    if (record != nullptr && dot.made) record->made |= MADE_COMMENT;
}

// .lab: a label for the address, unless its line has one already (the body's label comes
// first). A label that could not come back is not taken: the command stays, as typed, a
// full-line comment before the address's line. A label the analysis made (.lab*) stays its
// own only as long as the body shows it unchanged: a label typed over it is the user's.
void applyLabel(Reader& reader, const DotLine& dot) {
    uint32_t key = addressKey(dot.address);
    Annotation* record = findAtKey(reader.annotations, key);
    const Name name = dotName(dot);
    if (record != nullptr && record->label[0] != '\0') {
        if (dot.made && std::strcmp(record->label, name.text) == 0) record->made |= MADE_LABEL;
        return;
    }
    if (name.empty()) return; // an empty record would shape the body unseen
    if (!readsBackAsName(name)) {
        warnOfRefusedName(reader, dot.lineNumber, name.text, "label");
        addLastComment(reader, dot.address, typedLine(dot));
        return;
    }
    if (record == nullptr) record = insert(reader, KIND_LAB, 0, name.text, key, "", 0);
    else giveLabel(reader, *record, name);
    if (record != nullptr && dot.made) record->made |= MADE_LABEL;
}

constexpr uint8_t FORCED_NAME_FLAGS = FLAG_FEQ | FLAG_FDA | FLAG_FGL;

// .feq, .fda and .fgl: the operand at the address is named by the given symbol. An address
// has one forced name, so the last of these commands wins; one without a name is ignored
// (a symbol without a name could not be written back). A name that could not come back
// is not taken: the command stays, as typed, a full-line comment before the address's line.
void applyForcedName(Reader& reader, const DotLine& dot, uint32_t key, uint8_t flag) {
    AnnotationList& list = reader.annotations;
    const Name forced = dotName(dot);
    const char* name = forced.text;
    if (forced.empty()) return;
    if (!readsBackAsName(forced)) {
        warnOfRefusedName(reader, dot.lineNumber, name, "forced name");
        addLastComment(reader, dot.address, typedLine(dot));
        return;
    }
    if (flag == FLAG_FEQ && findEquSymbol(list, name) == nullptr) {
        insert(reader, KIND_EQU, 0, name, 0, "", 0);
    }
    if (flag == FLAG_FDA && findDadSymbol(list, name) == nullptr) {
        insert(reader, KIND_DAD, 0, name, 0, "", 0);
    }
    Annotation* record = findAtKey(list, key);
    if (record != nullptr) {
        record->flags = static_cast<uint8_t>((record->flags & ~FORCED_NAME_FLAGS) | flag);
    } else {
        record = insert(reader, KIND_LAB, flag, "", key, "", 0);
        if (record == nullptr) return;
    }
    setForcedName(*record, forced);
}

// Whether a region directive the analysis made gives way at the record: the user's own
// directive at the address wins, whether it stands before or after the analysis's.
bool yieldsTo(const Annotation& record, bool made) { return made && hasUserRegion(record); }

void markRegion(Annotation& record, bool made) {
    record.made = static_cast<uint8_t>(made ? record.made | MADE_REGION : record.made & ~MADE_REGION);
}

// A region directive: sets the kind (and count) of the record at the address, or adds one.
// A record that is no longer a definition word loses the definition's ROM flag, which only
// a .def line can carry into the next listing.
void applyRegion(Reader& reader, uint32_t key, AnnotationKind kind, bool hasCount, int32_t count, bool made) {
    Annotation* record = findAtKey(reader.annotations, key);
    uint16_t aux = hasCount ? static_cast<uint16_t>(count) : 0;
    if (record == nullptr) {
        record = insert(reader, kind, 0, "", key, "", aux);
        if (record != nullptr) markRegion(*record, made);
        return;
    }
    if (yieldsTo(*record, made)) return;
    record->kind = kind;
    record->flags &= static_cast<uint8_t>(~FLAG_DEF_ROM);
    if (hasCount) record->aux = aux;
    markRegion(*record, made);
}

constexpr int32_t LAST_REGISTER = 077;

// .arp and .drp with a register number (0 to 77): the pointer in force at the address's
// line, kept on its record; the region stays as it is. They are gathered while the listing
// is read and set once it has been read (assumeRegisters), on the record that the other
// lines made at the address, or on a bare holder where none did: so what the other lines
// mean never depends on whether they come before or after these (a .gto makes a code region
// where it finds no record). With any other number they are register prefix items, as
// without one.
void assumeRegister(Reader& reader, uint32_t address, bool isArp, int32_t number, bool made) {
    reader.assumed.push_back({address, isArp, static_cast<uint8_t>(number), made});
}

// Sets the gathered pointers in the order read, so that the last line for a pointer wins;
// but one that the analysis made never wins over the user's own.
void assumeRegisters(Reader& reader) {
    for (const Reader::Assumed& assumed : reader.assumed) {
        uint32_t key = addressKey(assumed.address);
        Annotation* record = findAtKey(reader.annotations, key);
        if (record == nullptr) record = insert(reader, KIND_LAB, 0, "", key, "", 0);
        if (record == nullptr) continue;
        uint8_t& pointer = assumed.isArp ? record->assumedArp : record->assumedDrp;
        const uint8_t part = assumed.isArp ? MADE_ARP : MADE_DRP;
        if (assumed.made && pointer != REGISTER_NOT_ASSUMED && !(record->made & part)) continue;
        pointer = assumed.number;
        record->made = static_cast<uint8_t>(assumed.made ? record->made | part : record->made & ~part);
    }
}

void applyDotLine(Reader& reader, const DotLine& dot) {
    AnnotationList& list = reader.annotations;
    uint32_t key = addressKey(dot.address);
    switch (dot.command) {
    case DOT_DIS:
        return;
    case DOT_BYT:
        applyRegion(reader, key, KIND_BYT, true, dot.number, dot.made);
        return;
    case DOT_ARP:
    case DOT_DRP:
        if (dot.hasNumber && dot.number >= 0 && dot.number <= LAST_REGISTER) {
            assumeRegister(reader, dot.address, dot.command == DOT_ARP, dot.number, dot.made);
            return;
        }
        applyRegion(reader, key, KIND_DRP, false, 0, dot.made);
        return;
    case DOT_DEF: {
        // The whole flags byte is replaced, but only the ROM flag can be set this way: other
        // bits would force names that are not there.
        uint8_t flags = static_cast<uint8_t>(dot.number) & FLAG_DEF_ROM;
        Annotation* record = findAtKey(list, key);
        if (record == nullptr) {
            record = insert(reader, KIND_DEF, flags, "", key, "", 0);
        } else if (!yieldsTo(*record, dot.made)) {
            record->kind = KIND_DEF;
            record->flags = flags;
        } else {
            return;
        }
        if (record != nullptr) markRegion(*record, dot.made);
        return;
    }
    case DOT_COD:
        applyRegion(reader, key, KIND_COD, true, dot.number, dot.made);
        return;
    case DOT_ASC:
        applyRegion(reader, key, KIND_ASC, true, dot.number, dot.made);
        return;
    case DOT_ASP:
        applyRegion(reader, key, KIND_ASP, false, 0, dot.made);
        return;
    case DOT_BSZ:
        applyRegion(reader, key, KIND_BSZ, true, dot.number, dot.made);
        return;
    case DOT_LAB:
        applyLabel(reader, dot);
        return;
    case DOT_EOL: {
        // Fills a missing comment even under -s -d: the body's comment always wins.
        Annotation* record = findAtKey(list, key);
        if (record == nullptr) {
            insert(reader, KIND_LAB, 0, "", key, dotText(dot), 0);
        } else if (record->comment.empty()) {
            setComment(reader.annotations, *record, dotText(dot));
        }
        return;
    }
    case DOT_COM:
        applyComment(reader, dot);
        return;
    case DOT_FEQ:
        applyForcedName(reader, dot, key, FLAG_FEQ);
        return;
    case DOT_FDA:
        applyForcedName(reader, dot, key, FLAG_FDA);
        return;
    case DOT_FGL:
        applyForcedName(reader, dot, key, FLAG_FGL);
        return;
    case DOT_GTO: {
        Annotation* record = findAtKey(list, key);
        if (record == nullptr) {
            insert(reader, KIND_COD, FLAG_GTO, "", key, "", 0);
        } else {
            record->flags |= FLAG_GTO;
        }
        return;
    }
    }
}

} // namespace

void readListing(AnnotationList& annotations, const Options& options, const ProgramImage& image,
                 char* text, size_t length) {
    // The label index is sized once for the labels a listing of this size commonly has
    // at most, rather than grown (each label moved again) step by step.
    reserveLabels(annotations, length / LISTING_BYTES_PER_LABEL);
    // The lines are cut and read one at a time, with no table of them all.
    LineCursor lines = startLines(text, length);
    Reader reader{annotations, options, image, lines};
    reader.ahead = LineEnds{text, length};

    int lineNumber = 0;
    while (const char* line = nextLine(lines)) {
        ++lineNumber;
        const char* start = skipBlanks(line);
        if (*start == '.') {
            DotLine dot;
            dot.lineNumber = lineNumber;
            if (parseDotLine(start, dot)) applyDotLine(reader, dot);
        } else if (isDecimalDigit(*start)) {
            readCodeLine(reader, lineNumber, line, start);
        } else if (*start == ':') {
            readSymbolLine(reader, lineNumber, start);
        } else {
            readCommentLine(reader, start);
        }
    }
    assumeRegisters(reader);
}
