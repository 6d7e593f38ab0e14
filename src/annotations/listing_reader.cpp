// The listing reader: turns an edited listing (or the first run's seed text) back into
// annotations. Code lines give their labels and end-of-line comments, full-line comments
// their text and place, ':' lines their DAD and EQU symbols, and dot commands the region
// kinds, counts, forced names and everything else the body may no longer show. What the
// tool regenerates on every run (object bytes, instructions, ".dis" lines) is skipped.
#include "annotations/listing_reader.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "annotations/annotation_list.h"
#include "base/console.h"

namespace {

constexpr size_t COMMENT_MAX_LENGTH = 255;

constexpr size_t DOT_KEYWORD_LENGTH = 4; // '.' and three letters
constexpr size_t SYMBOL_WORD_LENGTH = 3; // DAD, EQU
constexpr size_t MNEMONIC_LENGTH = 3;    // ASC, ASP

const char* const MESSAGE_BOGUS = "ERROR on line %d: something bogus";
const char* const MESSAGE_ROM_MISSING = "ERROR: DAD option ROM# missing on line %d";
const char* const MESSAGE_DUPLICATE = "ERROR: duplicate label %s\r\n";
const char* const MESSAGE_LABEL_SHIFTED =
    "WARNING on line %d: %s stands one column right of the label column and is not taken\r\n";

// No full-line comment read yet at an address (no comment key is this high).
constexpr uint32_t NO_COMMENT = 0xFFFFFFFF;
constexpr size_t ADDRESSES = 0x10000;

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
};

// A name as read from a line, zero-terminated; empty for none.
struct Name {
    char text[NAME_MAX_LENGTH + 1] = {};
    bool empty() const { return text[0] == '\0'; }
};

// A name: up to the first blank or the line's end, at most 8 characters; the cursor
// stops after what was taken, so the ninth character of a longer run is read next.
Name readName(const char*& cursor) {
    Name name;
    size_t length = 0;
    while (*cursor != '\0' && !isBlank(*cursor) && length < NAME_MAX_LENGTH) {
        name.text[length++] = *cursor++;
    }
    return name;
}

// A comment text: the rest of the line, at most 255 characters. Texts are looked at in
// place in the listing and copied only into the record that keeps them.
std::string_view commentText(const char* cursor) {
    const void* end = std::memchr(cursor, '\0', COMMENT_MAX_LENGTH);
    size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - cursor) : COMMENT_MAX_LENGTH;
    return std::string_view(cursor, length);
}

// The text after a '!': one blank right after it is skipped.
const char* afterBang(const char* bang) {
    const char* text = bang + 1;
    if (isBlank(*text)) ++text;
    return text;
}

// A comment that must not be empty (full-line comments, symbol lines, dot-command texts).
std::string_view nonEmptyText(std::string_view text) { return text.empty() ? std::string_view(" ") : text; }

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

// Where the end-of-line comment search of an ASC or ASP line begins: after the closing
// quote, the first '"' after the opening one that has nothing but blanks behind it up to
// the line's end or a '!'. So " !" inside the quoted text stays data. Returns the code
// text itself for any other line, or when no closing quote can be found.
const char* commentSearchStart(const char* code) {
    // Most code lines start with another letter: they are let go at the first one.
    if (upperAscii(code[0]) != 'A' || (!startsWithWord(code, "ASC", MNEMONIC_LENGTH) &&
                                       !startsWithWord(code, "ASP", MNEMONIC_LENGTH))) {
        return code;
    }
    const char* opening = code + MNEMONIC_LENGTH;
    if (!isBlank(*opening)) return code;
    opening = skipBlanks(opening);
    if (*opening != '"') return code;
    for (const char* quote = opening + 1; *quote != '\0'; ++quote) {
        if (*quote != '"') continue;
        const char* behind = skipBlanks(quote + 1);
        if (*behind == '\0' || *behind == '!') return quote + 1;
    }
    return code;
}

// The end-of-line comment of a code line: the text after the first '!' that follows a
// blank. A comment longer than 255 characters is cut, and the search goes on behind the
// cut, where a further blank and '!' start the comment afresh.
std::string_view endOfLineComment(const char* lineStart, const char* from) {
    std::string_view comment;
    const char* cursor = from;
    for (;;) {
        const char* bang = std::strchr(cursor, '!');
        while (bang != nullptr && !(bang > lineStart && isBlank(bang[-1])))
            bang = std::strchr(bang + 1, '!');
        if (bang == nullptr) return comment;
        const char* text = afterBang(bang);
        comment = commentText(text);
        if (comment.size() < COMMENT_MAX_LENGTH) return comment;
        cursor = text + COMMENT_MAX_LENGTH;
        if (*cursor == '\0') return comment;
    }
}

// A word one blank after the ':' is not a label: the label column starts right after the
// ':'. It is most likely one typed a column too far, so the user is told that it is not
// taken. The tool itself writes either a label right after the ':' or nine blanks, and a
// '!' there starts a comment.
void warnOfShiftedLabel(const Reader& reader, int lineNumber, const char* afterColon) {
    if (!reader.options.warnings || afterColon[0] != ' ') return;
    const char* word = afterColon + 1;
    if (*word == '\0' || isBlank(*word) || *word == '!') return;
    Name name = readName(word);
    report(MESSAGE_LABEL_SHIFTED, lineNumber, name.text);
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
    if (*cursor != '\0' && !isBlank(*cursor)) {
        label = readName(cursor);
    } else {
        warnOfShiftedLabel(reader, lineNumber, cursor);
    }
    const char* code = skipBlanks(cursor);
    std::string_view comment = endOfLineComment(line, commentSearchStart(code));
    if (reader.options.deleteComments) comment = std::string_view();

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
void addComment(Reader& reader, uint32_t key, std::string_view text) {
    uint16_t number = static_cast<uint16_t>(key & SEQ_COMMENT_LAST);
    if (!insert(reader, KIND_COM, 0, "", key, text, number)) return;
    // Equal keys stand in insertion order, so the newest of the highest key is the last.
    uint32_t& last = reader.lastCommentKey[keyAddress(key)];
    if (last == NO_COMMENT || key >= last) last = key;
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

// A ':' line: a DAD symbol (name DAD value:rom) or an EQU symbol (name EQU value).
void readSymbolLine(Reader& reader, int lineNumber, const char* start) {
    const char* cursor = skipBlanks(start + 1);
    if (*cursor == '\0') return;
    Name name = readName(cursor);
    cursor = skipBlanks(cursor);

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

// ---- Dot commands ----

enum DotCommand {
    DOT_DIS, DOT_BYT, DOT_ARP, DOT_DRP, DOT_DEF, DOT_COD, DOT_ASC, DOT_ASP,
    DOT_BSZ, DOT_LAB, DOT_EOL, DOT_COM, DOT_FEQ, DOT_FDA, DOT_FGL, DOT_GTO,
};

// What follows the keyword and its separator.
enum Operands {
    OPERANDS_NONE,                // ignored line
    OPERANDS_ADDRESS,             // address
    OPERANDS_ADDRESS_NUMBER,      // address count, or address value
    OPERANDS_ADDRESS_NAME,        // address name
    OPERANDS_ADDRESS_TEXT,        // address text
    OPERANDS_ADDRESS_NUMBER_TEXT, // address number text
    OPERANDS_ADDRESS_REGISTER,    // address, and a register number when one follows
};

struct DotKeyword {
    const char* keyword;
    DotCommand command;
    Operands operands;
};

// Compared in this order against the first four characters of the line.
constexpr DotKeyword dotKeywords[] = {
    {".dis", DOT_DIS, OPERANDS_NONE},
    {".byt", DOT_BYT, OPERANDS_ADDRESS_NUMBER},
    {".arp", DOT_ARP, OPERANDS_ADDRESS_REGISTER},
    {".drp", DOT_DRP, OPERANDS_ADDRESS_REGISTER},
    {".def", DOT_DEF, OPERANDS_ADDRESS_NUMBER},
    {".cod", DOT_COD, OPERANDS_ADDRESS_NUMBER},
    {".asc", DOT_ASC, OPERANDS_ADDRESS_NUMBER},
    {".asp", DOT_ASP, OPERANDS_ADDRESS},
    {".bsz", DOT_BSZ, OPERANDS_ADDRESS_NUMBER},
    {".lab", DOT_LAB, OPERANDS_ADDRESS_NAME},
    {".eol", DOT_EOL, OPERANDS_ADDRESS_TEXT},
    {".com", DOT_COM, OPERANDS_ADDRESS_NUMBER_TEXT},
    {".feq", DOT_FEQ, OPERANDS_ADDRESS_NAME},
    {".fda", DOT_FDA, OPERANDS_ADDRESS_NAME},
    {".fgl", DOT_FGL, OPERANDS_ADDRESS_NAME},
    {".gto", DOT_GTO, OPERANDS_ADDRESS},
};

// One dot command read whole before it is applied.
struct DotLine {
    DotCommand command = DOT_DIS;
    uint32_t address = 0;
    int32_t number = 0; // count, value or line number
    bool hasNumber = false; // .arp and .drp: a register number follows the address
    Name name;
    std::string_view text; // in the listing's text
};

// The text operand: one character later when a blank follows the number; " " when empty.
std::string_view dotText(const char* cursor) {
    if (isBlank(*cursor)) ++cursor;
    return nonEmptyText(commentText(cursor));
}

// A keyword's letters after the '.', in upper case, as one number (0 when the text ends
// before the third letter).
constexpr uint32_t packedKeyword(const char* word) {
    uint32_t letters = 0;
    for (size_t i = 1; i < DOT_KEYWORD_LENGTH; ++i) {
        if (word[i] == '\0') return 0;
        letters = letters << 8 | static_cast<unsigned char>(upperAscii(word[i]));
    }
    return letters;
}

// The packed letters of every entry of the keyword table, in its order.
constexpr auto packedKeywords = [] {
    std::array<uint32_t, std::size(dotKeywords)> packed{};
    for (size_t i = 0; i < packed.size(); ++i) packed[i] = packedKeyword(dotKeywords[i].keyword);
    return packed;
}();

// A keyword is found without comparing it with every entry: its packed letters, multiplied
// by this number, pick one slot of a small table, which holds the index of the only entry
// that can match (or -1). The assertion below proves that no two keywords share a slot.
constexpr uint32_t KEYWORD_MULTIPLIER = 0x85EBCA6Bu;
constexpr unsigned KEYWORD_SLOT_BITS = 6;

constexpr size_t keywordSlot(uint32_t letters) {
    return static_cast<uint32_t>(letters * KEYWORD_MULTIPLIER) >> (32 - KEYWORD_SLOT_BITS);
}

constexpr auto keywordBySlot = [] {
    std::array<int8_t, size_t(1) << KEYWORD_SLOT_BITS> slots{};
    for (int8_t& slot : slots) slot = -1;
    for (size_t i = 0; i < packedKeywords.size(); ++i)
        slots[keywordSlot(packedKeywords[i])] = static_cast<int8_t>(i);
    return slots;
}();

constexpr bool everyKeywordHasItsOwnSlot() {
    for (size_t i = 0; i < packedKeywords.size(); ++i) {
        if (keywordBySlot[keywordSlot(packedKeywords[i])] != static_cast<int8_t>(i)) return false;
    }
    return true;
}
static_assert(everyKeywordHasItsOwnSlot());

// Reads the operands of a dot command; false when the line is ignored.
bool parseDotLine(const char* start, DotLine& dot) {
    const uint32_t letters = packedKeyword(start);
    const DotKeyword* found = nullptr;
    if (letters != 0) {
        const int8_t index = keywordBySlot[keywordSlot(letters)];
        if (index >= 0 && packedKeywords[static_cast<size_t>(index)] == letters)
            found = &dotKeywords[index];
    }
    if (found == nullptr || found->operands == OPERANDS_NONE) return false;
    dot.command = found->command;

    const char* cursor = start + DOT_KEYWORD_LENGTH;
    if (*cursor != '\0') ++cursor; // the separator, whatever it is
    dot.address = static_cast<uint32_t>(parseNumber(cursor));
    switch (found->operands) {
    case OPERANDS_NONE:
    case OPERANDS_ADDRESS:
        break;
    case OPERANDS_ADDRESS_NUMBER:
        dot.number = parseNumber(cursor);
        break;
    case OPERANDS_ADDRESS_NAME:
        cursor = skipBlanks(cursor);
        dot.name = readName(cursor);
        break;
    case OPERANDS_ADDRESS_TEXT:
        dot.text = dotText(cursor);
        break;
    case OPERANDS_ADDRESS_NUMBER_TEXT:
        dot.number = parseNumber(cursor);
        dot.text = dotText(cursor);
        break;
    case OPERANDS_ADDRESS_REGISTER:
        cursor = skipBlanks(cursor);
        dot.hasNumber = isDecimalDigit(*cursor);
        if (dot.hasNumber) dot.number = parseNumber(cursor);
        break;
    }
    return true;
}

// .com: a full-line comment before the code line at the address, unless one with this
// line number is already there; it goes after the address's last full-line comment.
void applyComment(Reader& reader, const DotLine& dot) {
    uint32_t first = keyAt(dot.address, 0);
    uint32_t last = reader.lastCommentKey[keyAddress(first)];
    if (last == NO_COMMENT) {
        addComment(reader, first, dot.text);
        return;
    }
    bool numberTaken = dot.number >= 0 && static_cast<uint32_t>(dot.number) <= SEQ_COMMENT_LAST &&
                       commentKeyTaken(reader, keyAt(dot.address, static_cast<uint32_t>(dot.number)));
    if (numberTaken) return;
    addComment(reader, nextCommentKey(last), dot.text);
}

constexpr uint8_t FORCED_NAME_FLAGS = FLAG_FEQ | FLAG_FDA | FLAG_FGL;

// .feq, .fda and .fgl: the operand at the address is named by the given symbol. An address
// has one forced name, so the last of these commands wins; one without a name is ignored
// (a symbol without a name could not be written back).
void applyForcedName(Reader& reader, const DotLine& dot, uint32_t key, uint8_t flag) {
    AnnotationList& list = reader.annotations;
    const char* name = dot.name.text;
    if (dot.name.empty()) return;
    if (flag == FLAG_FEQ && findEquSymbol(list, name) == nullptr) {
        insert(reader, KIND_EQU, 0, dot.name.text, 0, "", 0);
    }
    if (flag == FLAG_FDA && findDadSymbol(list, name) == nullptr) {
        insert(reader, KIND_DAD, 0, dot.name.text, 0, "", 0);
    }
    Annotation* record = findAtKey(list, key);
    if (record != nullptr) {
        record->flags = static_cast<uint8_t>((record->flags & ~FORCED_NAME_FLAGS) | flag);
    } else {
        record = insert(reader, KIND_LAB, flag, "", key, "", 0);
        if (record == nullptr) return;
    }
    setForcedName(*record, dot.name);
}

// A region directive: sets the kind (and count) of the record at the address, or adds one.
// A record that is no longer a definition word loses the definition's ROM flag, which only
// a .def line can carry into the next listing.
void applyRegion(Reader& reader, uint32_t key, AnnotationKind kind, bool hasCount, int32_t count) {
    Annotation* record = findAtKey(reader.annotations, key);
    uint16_t aux = hasCount ? static_cast<uint16_t>(count) : 0;
    if (record == nullptr) {
        insert(reader, kind, 0, "", key, "", aux);
        return;
    }
    record->kind = kind;
    record->flags &= static_cast<uint8_t>(~FLAG_DEF_ROM);
    if (hasCount) record->aux = aux;
}

constexpr int32_t LAST_REGISTER = 077;

// .arp and .drp with a register number (0 to 77): the pointer in force at the address's
// line, kept on its record (a bare holder when it has none); the region stays as it is.
// With any other number they are register prefix items, as without one.
void applyAssumedRegister(Reader& reader, uint32_t key, bool isArp, int32_t number) {
    Annotation* record = findAtKey(reader.annotations, key);
    if (record == nullptr) record = insert(reader, KIND_LAB, 0, "", key, "", 0);
    if (record == nullptr) return;
    (isArp ? record->assumedArp : record->assumedDrp) = static_cast<uint8_t>(number);
}

void applyDotLine(Reader& reader, const DotLine& dot) {
    AnnotationList& list = reader.annotations;
    uint32_t key = addressKey(dot.address);
    switch (dot.command) {
    case DOT_DIS:
        return;
    case DOT_BYT:
        applyRegion(reader, key, KIND_BYT, true, dot.number);
        return;
    case DOT_ARP:
    case DOT_DRP:
        if (dot.hasNumber && dot.number >= 0 && dot.number <= LAST_REGISTER) {
            applyAssumedRegister(reader, key, dot.command == DOT_ARP, dot.number);
            return;
        }
        applyRegion(reader, key, KIND_DRP, false, 0);
        return;
    case DOT_DEF: {
        // The whole flags byte is replaced, but only the ROM flag can be set this way: other
        // bits would force names that are not there.
        uint8_t flags = static_cast<uint8_t>(dot.number) & FLAG_DEF_ROM;
        Annotation* record = findAtKey(list, key);
        if (record == nullptr) {
            insert(reader, KIND_DEF, flags, "", key, "", 0);
        } else {
            record->kind = KIND_DEF;
            record->flags = flags;
        }
        return;
    }
    case DOT_COD:
        applyRegion(reader, key, KIND_COD, true, dot.number);
        return;
    case DOT_ASC:
        applyRegion(reader, key, KIND_ASC, true, dot.number);
        return;
    case DOT_ASP:
        applyRegion(reader, key, KIND_ASP, false, 0);
        return;
    case DOT_BSZ:
        applyRegion(reader, key, KIND_BSZ, true, dot.number);
        return;
    case DOT_LAB: {
        Annotation* record = findAtKey(list, key);
        if (dot.name.empty()) return; // an empty record would shape the body unseen
        if (record == nullptr) {
            insert(reader, KIND_LAB, 0, dot.name.text, key, "", 0);
        } else if (record->label[0] == '\0' && !dot.name.empty()) {
            giveLabel(reader, *record, dot.name);
        }
        return;
    }
    case DOT_EOL: {
        // Fills a missing comment even under -s -d: the body's comment always wins.
        Annotation* record = findAtKey(list, key);
        if (record == nullptr) {
            insert(reader, KIND_LAB, 0, "", key, dot.text, 0);
        } else if (record->comment.empty()) {
            setComment(reader.annotations, *record, dot.text);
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
            if (parseDotLine(start, dot)) applyDotLine(reader, dot);
        } else if (isDecimalDigit(*start)) {
            readCodeLine(reader, lineNumber, line, start);
        } else if (*start == ':') {
            readSymbolLine(reader, lineNumber, start);
        } else {
            readCommentLine(reader, start);
        }
    }
}
