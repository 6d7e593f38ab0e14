// The one way a line reaches the output: listing form or numbered source form.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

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
// Appends a line in listing form: `start` and then `rest` (either may be empty) less the
// blanks at the end, then CR LF. What writeLine does with a listing line; a line made of
// fixed fields and a text kept elsewhere (a dot command's name or comment) goes out
// without being put together first.
void writeListingLine(OutputFile& output, std::string_view start, std::string_view rest);

// "MM/DD/YYYY hh:mm:ss AM" for the given local time.
std::string timestampText(const std::tm& localTime);
// The same for the current local time.
std::string timestampText();
