// The one way a line reaches the output: listing form or numbered source form.
#pragma once

#include <ctime>
#include <string>

#include "base/options.h"

// The new file's text, built in memory; the run sequence writes it out in one checked step.
struct OutputFile {
    std::string text;
    int outputLineNumber = 1;
};

// Appends one line (without its line end) in its final form, then CR LF.
void writeLine(OutputFile& output, const Options& options, const std::string& text);

// "MM/DD/YYYY hh:mm:ss AM" for the given local time.
std::string timestampText(const std::tm& localTime);
// The same for the current local time.
std::string timestampText();
