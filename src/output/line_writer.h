// The one way a line reaches the output: listing form or numbered source form.
#pragma once

#include <ctime>
#include <string>

#include "base/files.h"
#include "base/options.h"

// The new file's text. With a file attached, the text is written to it whenever it passes
// OUTPUT_PIECE bytes, so a run holds only a piece of a large listing; the first failed write
// is remembered and nothing more is written (the run sequence reports it once the text is
// done). With no file attached, `text` collects the whole file.
struct OutputFile {
    std::string text; // what is not written out yet
    int outputLineNumber = 1;
    TemporaryFile* file = nullptr;
    bool writeFailed = false;
};

// How much text an OutputFile with a file attached collects before writing it out.
constexpr size_t OUTPUT_PIECE = 65536;

// Appends one line (without its line end) in its final form, then CR LF.
void writeLine(OutputFile& output, const Options& options, const std::string& text);

// "MM/DD/YYYY hh:mm:ss AM" for the given local time.
std::string timestampText(const std::tm& localTime);
// The same for the current local time.
std::string timestampText();
