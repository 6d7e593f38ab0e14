// Files written beside the listing after it.
#include "run/companion_files.h"

#include "base/console.h"
#include "base/replace_step.h"

FileStamp stampCompanionFile(const std::string& name) {
    FileStamp seen = stampFile(name);
    // A FIFO, a device or a folder in its place is left alone, as in the listing's.
    if (seen.odd) fatal(STATUS_OUTPUT, "Error replacing %s\r\n", name.c_str());
    return seen;
}

void writeCompanionFile(const std::string& name, const char* kind, const std::string& text, const FileStamp& seen,
                        const std::string& replaced) {
    const std::string target = followLinks(name);
    // The file put in place stays: the user is told that the two no longer go together.
    const std::string mismatch = formatText("Error: %s was replaced, but %s is still as it was before this run\r\n",
                                            replaced.c_str(), name.c_str());
    TemporaryFile temporary;
    if (!createTemporaryFile(target, temporary))
        fatal(STATUS_OUTPUT, "%s%sError creating temp %s file %s", failureReason(temporary.error).c_str(),
              mismatch.c_str(), kind, temporary.name.c_str());
    if (!writeAndClose(temporary, text)) {
        removeTemporaryFile(temporary);
        fatal(STATUS_OUTPUT, "%s%sError writing temp %s file %s\r\n", failureReason(temporary.error).c_str(),
              mismatch.c_str(), kind, temporary.name.c_str());
    }
    Failure failure;
    if (!replaceIfUnchanged(temporary, target, seen, name, failure)) {
        // The note goes before the last line, "Error replacing NAME".
        const std::string& message = failure.message;
        const size_t lineEnd = message.size() < 2 ? std::string::npos : message.rfind('\n', message.size() - 2);
        failure.message.insert(lineEnd == std::string::npos ? 0 : lineEnd + 1, mismatch);
        fatal(failure);
    }
}
