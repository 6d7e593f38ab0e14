// The command line: options, the image window and the file name.
#pragma once

#include <string>
#include <vector>

#include "run/run.h"

constexpr size_t FILE_NAME_ROOM = 511;

// Reads the arguments into run.options, run.inputName, run.listingName and the image
// window (run.image.base, end, globalsInside). Prints the option messages; ends the
// process with status 1 on an invalid command line.
void readCommandLine(int argc, char** argv, Run& run);

// The long options' names, without their dashes ("xref", "globals"), in the order of the
// command line's table.
std::vector<std::string> longOptionNames();

// The name with its extension replaced by (or, without one, extended with) `extension`:
// the last '.' after the first character of the last path component.
std::string withExtension(const std::string& name, const char* extension);
