// The files a run writes beside the listing after it (the cross-reference, the report of a
// carry): each stamped before anything is written and replaced the same safe way, through
// a temporary file that takes its place only while the file is still as it was seen.
#pragma once

#include <string>

#include "base/files.h"

// The file as it is before the run writes anything; ends the run when something other
// than a regular file stands in its place.
FileStamp stampCompanionFile(const std::string& name);

// Writes `text` as the file `name`, whose temporary file's messages call it `kind` (".XRF",
// ".CAR"); ends the run when it cannot, saying that `replaced` (the listing or source file
// this run has put in place) is new and `name` is not.
void writeCompanionFile(const std::string& name, const char* kind, const std::string& text, const FileStamp& seen,
                        const std::string& replaced);
