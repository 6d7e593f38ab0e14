// --xref: the body decoded once more, quietly, to see what its lines refer to, and the
// cross-reference written beside the listing.
#include "run/reference_steps.h"

#include "base/files.h"
#include "disasm/body_pass.h"
#include "output/cross_reference.h"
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

FileStamp stampCrossReferenceFile(const Run& run) {
    const std::string name = crossReferenceName(run);
    FileStamp seen = stampFile(name);
    // A FIFO, a device or a folder in its place is left alone, as in the listing's.
    if (seen.odd) fatal(STATUS_OUTPUT, "Error replacing %s\r\n", name.c_str());
    return seen;
}

void writeCrossReferenceFile(Run& run, const FileStamp& seen) {
    const std::string text =
        crossReferenceText(collect(run), run.annotations, run.globals, run.image, run.inputName);
    const std::string name = crossReferenceName(run);
    const std::string target = followLinks(name);
    TemporaryFile temporary;
    if (!createTemporaryFile(target, temporary))
        fatal(STATUS_OUTPUT, "%sError creating temp .XRF file %s",
              failureReason(temporary.error).c_str(), temporary.name.c_str());
    if (!writeAndClose(temporary, text)) {
        removeTemporaryFile(temporary);
        fatal(STATUS_OUTPUT, "%sError writing temp .XRF file %s\r\n",
              failureReason(temporary.error).c_str(), temporary.name.c_str());
    }
    Failure failure;
    if (!replaceIfUnchanged(temporary, target, seen, name, failure)) fatal(failure);
}
