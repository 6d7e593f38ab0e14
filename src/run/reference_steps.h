// The step of --xref: writing the cross-reference beside the listing.
#pragma once

#include <string>

#include "base/files.h"
#include "run/run.h"

// The cross-reference file NAME.xrf as it is before the run writes anything; ends the run
// when something other than a regular file stands in its place.
FileStamp stampCrossReferenceFile(const Run& run);

// The cross-reference file's name as the user sees it: the listing's with .xrf.
std::string crossReferenceName(const Run& run);

// Writes NAME.xrf beside the listing, through a temporary file that takes its place only
// while the file is still as `seen`; ends the run when it cannot, saying that `replaced`
// (the listing or source file this run has put in place) is new and the .xrf is not.
void writeCrossReferenceFile(Run& run, const FileStamp& seen, const std::string& replaced);
