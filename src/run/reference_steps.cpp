// --xref: the body decoded once more, quietly, to see what its lines refer to, and the
// cross-reference written beside the listing.
#include "run/reference_steps.h"

#include "base/console.h"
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

void writeCrossReferenceFile(Run& run, const FileStamp& seen, const std::string& replaced) {
    const std::string text =
        crossReferenceText(collect(run), run.annotations, run.globals, run.image, run.inputName,
                           run.options.model85);
    const std::string name = crossReferenceName(run);
    const std::string target = followLinks(name);
    // The file put in place stays: the user is told that the two no longer go together.
    const std::string mismatch = formatText("Error: %s was replaced, but %s is still as it was before this run\r\n",
                                            replaced.c_str(), name.c_str());
    TemporaryFile temporary;
    if (!createTemporaryFile(target, temporary))
        fatal(STATUS_OUTPUT, "%s%sError creating temp .XRF file %s", failureReason(temporary.error).c_str(),
              mismatch.c_str(), temporary.name.c_str());
    if (!writeAndClose(temporary, text)) {
        removeTemporaryFile(temporary);
        fatal(STATUS_OUTPUT, "%s%sError writing temp .XRF file %s\r\n", failureReason(temporary.error).c_str(),
              mismatch.c_str(), temporary.name.c_str());
    }
    Failure failure;
    if (!replaceIfUnchanged(temporary, target, seen, name, failure)) {
        // The note goes before the last line, "Error replacing NAME.xrf".
        const std::string& message = failure.message;
        const size_t lineEnd = message.size() < 2 ? std::string::npos : message.rfind('\n', message.size() - 2);
        failure.message.insert(lineEnd == std::string::npos ? 0 : lineEnd + 1, mismatch);
        fatal(failure);
    }
}
