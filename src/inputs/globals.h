// The globals file of system symbols ("globals85.txt" / "globals87.txt") and its table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "inputs/program_image.h"
#include "inputs/text_lines.h"

struct GlobalSymbol {
    uint8_t isEqu = 0;  // 1 for EQU, 0 for DAD
    char name[11] = {}; // at most 8 characters, zero-terminated
    uint32_t value = 0;
};

struct GlobalTable {
    std::vector<GlobalSymbol> entries; // in file order, duplicates kept
    // Lookup indexes kept in step with `entries` by readGlobals / addGlobal.
    std::unordered_map<uint32_t, size_t> firstDadByValue;
    std::unordered_map<std::string, size_t> firstByName; // key: name in upper case
};

// Appends one entry and keeps the indexes up to date.
void addGlobal(GlobalTable& table, const GlobalSymbol& symbol);

// Parses a globals text (text[length] is a zero byte) into the table; prints the
// statement messages, never ends the run. `lines` is the shared line table.
void readGlobals(char* text, size_t length, bool model85, LineTable& lines, GlobalTable& table);

// The first DAD entry with this value, or nullptr; values inside the image's own range
// are not named unless allowInside or image.globalsInside.
const GlobalSymbol* findGlobalByValue(const GlobalTable& table, const ProgramImage& image,
                                      uint32_t value, bool allowInside);

// The first entry of either kind whose name matches, ignoring case; or nullptr.
const GlobalSymbol* findGlobalByName(const GlobalTable& table, const char* name);

// Whether the global is a DAD address inside the range of a ROM whose own addresses the
// system's names do not name (image.globalsInside unset): in the window at 60000 the
// globals are ROM 0's routines (and on the HP-87 ROM 1's, which the table does not tell
// apart), and an option ROM with another number only shares their addresses. Such a
// global is no entry point, label or name of the image. A binary program lies in RAM and
// is not judged by this.
bool globalOfAnotherRom(const GlobalSymbol& symbol, const ProgramImage& image, bool isRom);

// The globals file name of the chosen model.
const char* globalsFileName(bool model85);
