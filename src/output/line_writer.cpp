// Placeholder: replaced by the real implementation.
#include "output/line_writer.h"
void writeLine(OutputFile& output, const Options&, const std::string& text) { output.text += text; output.text += "\r\n"; }
std::string timestampText(const std::tm&) { return ""; }
std::string timestampText() { return ""; }
