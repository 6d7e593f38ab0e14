// Placeholder: replaced by the real implementation.
#include "inputs/globals.h"
void addGlobal(GlobalTable& table, const GlobalSymbol& symbol) { table.entries.push_back(symbol); }
void readGlobals(char*, size_t, bool, LineTable&, GlobalTable&) {}
const GlobalSymbol* findGlobalByValue(const GlobalTable&, const ProgramImage&, uint32_t, bool) { return nullptr; }
const GlobalSymbol* findGlobalByName(const GlobalTable&, const char*) { return nullptr; }
const char* globalsFileName(bool model85) { return model85 ? "globals85.txt" : "globals87.txt"; }
