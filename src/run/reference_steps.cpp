// --label-targets and --xref: both decode the body once more, quietly, to see what its
// lines refer to.
#include "run/reference_steps.h"

#include "annotations/target_labels.h"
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

void labelEveryTarget(Run& run) {
    const uint32_t start = bodyStart(run.image, run.options.isRom);
    const uint32_t end = run.image.base + run.image.size;
    BodyTargets targets;
    for (;;) {
        targets = findBodyTargets(collect(run), start, end);
        if (labelTargets(run.annotations, run.options, run.image, run.globals, targets.atLineStart) == 0) break;
    }
    if (targets.insideLine > 0 && run.options.warnings)
        report("WARNING: targets inside a line, not labelled: %u\r\n", static_cast<unsigned>(targets.insideLine));
}

void writeCrossReferenceFile(Run& run) {
    const std::string text =
        crossReferenceText(collect(run), run.annotations, run.globals, run.image, run.inputName);
    const std::string name = withExtension(run.listingName, ".xrf");
    const FileStamp seen = stampFile(name);
    const std::string target = followLinks(name);
    TemporaryFile temporary;
    if (!createTemporaryFile(target, temporary))
        fatal(STATUS_OUTPUT, "Error creating temp .XRF file %s", temporary.name.c_str());
    if (!writeAndClose(temporary, text)) {
        removeTemporaryFile(temporary);
        fatal(STATUS_OUTPUT, "Error writing temp .XRF file %s\r\n", temporary.name.c_str());
    }
    Failure failure;
    if (!replaceIfUnchanged(temporary, target, seen, name, failure)) fatal(failure);
}
