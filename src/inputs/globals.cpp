// The globals file of system symbols: its statements, the table they fill and the two
// lookups the disassembler and the seeding use.
#include "inputs/globals.h"

#include <cstring>

#include "base/console.h"

namespace {

constexpr int GLOBAL_NAME_LIMIT_85 = 6;
constexpr int GLOBAL_NAME_LIMIT_87 = 8;
constexpr size_t KEYWORD_LENGTH = 3;

// One statement line: "name EQU|DAD number". Appends its entry or reports why not.
void readStatement(const char* line, int nameLimit, GlobalTable& table) {
    const char* at = skipBlanks(line);
    if (*at == 0 || *at == '!' || *at == '*') return;

    GlobalSymbol symbol;
    int taken = 0;
    while (taken < nameLimit && at[taken] != 0 && !isBlank(at[taken])) {
        symbol.name[taken] = at[taken];
        ++taken;
    }
    at += taken;
    // A name that fills the limit must be followed by a blank or tab; a longer name, or one
    // that ends the line, is reported and reading goes on right after the part taken.
    if (taken == nameLimit && !isBlank(*at)) report("ERROR: GLOBAL label too long: %s", symbol.name);

    at = skipBlanks(at);
    if (startsWithWord(at, "EQU", KEYWORD_LENGTH)) {
        symbol.isEqu = 1;
    } else if (startsWithWord(at, "DAD", KEYWORD_LENGTH)) {
        symbol.isEqu = 0;
    } else {
        report("ERROR: GLOBAL unknown statement: %s", line);
        return;
    }
    const char* field = skipBlanks(at + KEYWORD_LENGTH);
    symbol.value = static_cast<uint32_t>(parseNumber(field));
    addGlobal(table, symbol);
}

} // namespace

void addGlobal(GlobalTable& table, const GlobalSymbol& symbol) {
    size_t index = table.entries.size();
    table.entries.push_back(symbol);
    // emplace keeps an existing key, so each index holds the first entry in file order.
    if (!symbol.isEqu) table.firstDadByValue.emplace(symbol.value, index);
    const char* name = table.entries.back().name;
    std::string stored(name, strnlen(name, sizeof symbol.name));
    table.firstByName.emplace(nameKey(stored.c_str()), index);
}

void readGlobals(char* text, size_t length, bool model85, LineTable& lines, GlobalTable& table) {
    int nameLimit = model85 ? GLOBAL_NAME_LIMIT_85 : GLOBAL_NAME_LIMIT_87;
    splitLines(text, length, lines);
    for (const char* line : lines.lines) readStatement(line, nameLimit, table);
}

// Addresses inside the image's own range are named by its labels, not by the system's
// globals, unless the image lets globals in or the caller asks for it.
const GlobalSymbol* findGlobalByValue(const GlobalTable& table, const ProgramImage& image,
                                      uint32_t value, bool allowInside) {
    if (!allowInside && image.base <= value && value < image.end && !image.globalsInside) return nullptr;
    auto found = table.firstDadByValue.find(value);
    return found == table.firstDadByValue.end() ? nullptr : &table.entries[found->second];
}

const GlobalSymbol* findGlobalByName(const GlobalTable& table, const char* name) {
    auto found = table.firstByName.find(nameKey(name));
    return found == table.firstByName.end() ? nullptr : &table.entries[found->second];
}

bool globalOfAnotherRom(const GlobalSymbol& symbol, const ProgramImage& image, bool isRom) {
    return isRom && !image.globalsInside && symbol.isEqu == 0 && image.base <= symbol.value &&
           symbol.value < image.end;
}

const char* globalsFileName(bool model85) { return model85 ? "globals85.txt" : "globals87.txt"; }
