// The pieces of the frame that the listing, the -s source and the exact source share.
#include "output/frame_pieces.h"

#include <algorithm>

#include "base/console.h"
#include "inputs/listing_columns.h"

// The line is refilled from scratch on each call, so a caller can pass the same string for symbol
// after symbol.
void symbolLine(std::string& line, const Annotation& symbol, bool sourceOnly) {
    line.assign(COLUMN_COLON, ' ');
    line += ':';
    line += symbol.label;
    padTo(line, COLUMN_LABEL + SYMBOL_NAME_WIDTH);
    line += symbol.kind == KIND_EQU ? " EQU " : " DAD ";
    appendOctal(line, keyAddress(symbol.key));
    if (symbol.kind != KIND_EQU && !sourceOnly) appendOctalAfter(line, ':', symbol.aux);
    if (!symbol.comment.empty()) {
        // A long name or number may already reach the '!' column. One blank is then enough, but it
        // must be there: a '!' opens a comment only after white space.
        if (line.size() < COLUMN_BANG)
            padTo(line, COLUMN_BANG);
        else if (line.back() != ' ')
            line += ' ';
        line += "! ";
        line += symbol.comment;
    }
}

std::vector<const Annotation*> symbolBlock(const AnnotationList& list, AnnotationKind kind) {
    std::vector<const Annotation*> inListOrder;
    for (const Annotation* record : list.symbols) {
        if (record->kind == kind) inListOrder.push_back(record);
    }
    std::sort(inListOrder.begin(), inListOrder.end(), comesFirst);
    std::vector<const Annotation*> created;
    std::vector<const Annotation*> fromLines;
    // Splitting keeps the sorted order within both groups, so the created records need no second
    // sort.
    for (const Annotation* record : inListOrder) (record->key == 0 ? created : fromLines).push_back(record);
    // The sort must be stable: symbols with equal ordinals stay in the list order set above.
    std::stable_sort(fromLines.begin(), fromLines.end(),
                     [](const Annotation* a, const Annotation* b) {
                         return symbolOrdinal(a->key) < symbolOrdinal(b->key);
                     });
    created.insert(created.end(), fromLines.begin(), fromLines.end());
    return created;
}

std::string programName(const ProgramImage& image, uint32_t length) {
    std::string name;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t byte = imageByte(image, i);
        if (byte == 0) break;
        // Codes below 040 (octal, 32) become blanks before the trim, so they vanish at the end: A,
        // B, 1, 0 gives "AB".
        name += byte < 040 ? ' ' : static_cast<char>(byte);
    }
    size_t kept = name.find_last_not_of(' ');
    // A name of blanks alone, or one that starts with a zero byte, comes out empty.
    name.resize(kept == std::string::npos ? 0 : kept + 1);
    return name;
}

std::string frameLine(const char* lead, const std::string& text) {
    std::string line = lead;
    padTo(line, COLUMN_TEXT);
    return line + text;
}

std::string finLine(bool sourceOnly) {
    // A source line keeps what stands from the label column on.
    std::string fin = frameLine(sourceOnly ? "" : SEPARATOR, "FIN");
    // The padding up to the item column has already made this position exist, even with an empty
    // lead.
    fin[COLUMN_COLON] = ':';
    return fin;
}
