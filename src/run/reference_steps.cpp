// --xref: the body decoded once more, quietly, to see what its lines refer to, and the
// cross-reference written beside the listing.
#include "run/reference_steps.h"

#include "base/console.h"
#include "base/files.h"
#include "disasm/body_pass.h"
#include "output/cross_reference.h"
#include "run/companion_files.h"
#include "run/command_line.h"

namespace {

LineReferences collect(Run& run) {
    DecodeInputs inputs = decodeInputs(run);
    LineReferences references;
    collectReferences(inputs, bodyStart(run.image, run.options.isRom), references);
    return references;
}

} // namespace

std::string crossReferenceName(const Run& run) {
    return withExtension(run.listingName, ".xrf");
}

FileStamp stampCrossReferenceFile(const Run& run) { return stampCompanionFile(crossReferenceName(run)); }

void writeCrossReferenceFile(Run& run, const FileStamp& seen, const std::string& replaced) {
    const std::string text =
        crossReferenceText(collect(run), run.annotations, run.globals, run.image, run.inputName,
                           run.options.model85);
    writeCompanionFile(crossReferenceName(run), ".XRF", text, seen, replaced);
}
