// The syntax of a listing's lines: names, comments, the end-of-line comment of a code line
// and the dot commands, read from the text as it stands. What they mean for the
// annotations is the listing reader's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "annotations/annotation_list.h"

// The longest comment text kept; a longer one is cut.
constexpr size_t COMMENT_MAX_LENGTH = 255;

// A name as read from a line, zero-terminated; empty for none.
struct Name {
    char text[NAME_MAX_LENGTH + 1] = {};
    bool empty() const { return text[0] == '\0'; }
};

// A name: up to the first blank or the line's end, at most 8 characters; the cursor
// stops after what was taken, so the ninth character of a longer run is read next.
Name readName(const char*& cursor);

// Whether a name (a label, a symbol's or a forced name) comes back from the next listing
// as itself. An operand may show the name after a blank (JNC  LOOP, DEF  LOOP), where a '!'
// starts an end-of-line comment: a name that starts with '!' would come back as a comment
// on every line that names it, and grow there on every run. Any other run of characters
// up to a blank reads back as itself, in the label column, in an operand, on a symbol line
// and on a dot command.
bool readsBackAsName(const Name& name);

// Where a word (a run of characters other than blanks) that starts at `word` ends.
const char* wordEnd(const char* word);

// A comment text: the rest of the line, at most 255 characters. Texts are looked at in
// place in the listing and copied only into the record that keeps them.
std::string_view commentText(const char* cursor);

// The text after a '!': one blank right after it is skipped.
const char* afterBang(const char* bang);

// A comment that must not be empty (full-line comments, symbol lines, dot-command texts).
std::string_view nonEmptyText(std::string_view text);

// Where the end-of-line comment search of an ASC or ASP line begins: after the closing
// quote, the first '"' after the opening one that has nothing but blanks behind it up to
// the line's end or a '!'. So " !" inside the quoted text stays data. Returns the code
// text itself for any other line, or when no closing quote can be found.
const char* commentSearchStart(const char* code);

// The end-of-line comment of a code line: the text after the first '!' that follows a
// blank. A comment longer than 255 characters is cut, and the search goes on behind the
// cut, where a further blank and '!' start the comment afresh.
std::string_view endOfLineComment(const char* lineStart, const char* from);

// ---- Dot commands ----

enum DotCommand {
    DOT_DIS, DOT_BYT, DOT_ARP, DOT_DRP, DOT_DEF, DOT_COD, DOT_ASC, DOT_ASP,
    DOT_BSZ, DOT_LAB, DOT_EOL, DOT_COM, DOT_FEQ, DOT_FDA, DOT_FGL, DOT_GTO,
};

// One dot command as read before it is applied: its keyword, address and number. A name or
// text operand is read only when the command needs it (dotName, dotText): most of a
// listing's .lab, .eol and .com lines repeat what its body already gave.
struct DotLine {
    DotCommand command = DOT_DIS;
    uint32_t address = 0;
    int32_t number = 0; // count, value or line number
    bool hasNumber = false; // .arp and .drp: a register number follows the address
    // A '*' in place of the blank after the keyword: the analysis made the command, and
    // the next --analyze decides it again (the separator is any character otherwise).
    bool made = false;
    int lineNumber = 0;
    const char* start = nullptr;   // its '.', in the listing's text (see typedLine)
    const char* operand = nullptr; // where its name or text operand begins
};

// The whole dot command as typed, as a comment would keep it.
inline std::string_view typedLine(const DotLine& dot) { return commentText(dot.start); }

// The name operand of .lab, .feq, .fda and .fgl (empty for none).
Name dotName(const DotLine& dot);
// The text operand of .eol and .com, in the listing's text: one character later when a
// blank follows the number; " " when empty.
std::string_view dotText(const DotLine& dot);

// Reads the keyword and operands of a dot command (`start` at its '.'); false when the
// line is ignored.
bool parseDotLine(const char* start, DotLine& dot);
