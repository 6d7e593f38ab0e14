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

// Whether a listing that the run writes records its options: it does when any of the long
// options that shape it (--analyze, --label-targets, --xref, --system-globals, --globals)
// is in force.
bool recordsOptions(const Options& options);

// The line, right below the listing's title, that records the options that shaped it
// (model, window or binary program, the names, the labelling, the cross-reference), as the
// user would type them: ".opt -87 -a2 --system-globals --analyze --xref". Empty when the
// listing records none.
std::string recordedOptionsLine(const Options& options);

// Takes the options that the listing text records (its first .opt line) where the command
// line gives none of their group: the model, the window or binary program, the names; the
// labelling and the cross-reference are taken in any case. A command line that gives
// another model or window ends the run, naming both; the listing is not touched.
void takeRecordedOptions(const char* text, size_t length, Run& run);

// The long options' names, without their dashes ("xref", "globals"), in the order of the
// command line's table.
std::vector<std::string> longOptionNames();

// The name with its extension replaced by (or, without one, extended with) `extension`:
// the last '.' after the first character of the last path component.
std::string withExtension(const std::string& name, const char* extension);
