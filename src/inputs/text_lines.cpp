// Placeholder: replaced by the real implementation.
#include "inputs/text_lines.h"
void splitLines(char*, size_t, LineTable& table) { table.lines.clear(); }
int32_t parseNumber(const char*&) { return 0; }
