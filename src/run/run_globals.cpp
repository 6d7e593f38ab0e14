// The run's globals table. Without --globals and --system-globals the run reads the
// model's globals file from the current folder, and goes on silently without it. A file
// named with --globals was asked for by name, so one that cannot be read ends the run.
// With --system-globals the built-in table of the model follows that file's statements (a
// value named in both keeps the file's name: the first entry wins a lookup). --analyze
// follows the flow through the system's entries, so it takes the built-in table when no
// file was read; as a listing records --analyze, its later runs take the same names.
#include "run/run_globals.h"

#include <cstring>
#include <string_view>

#include "base/console.h"
#include "base/files.h"
#include "inputs/globals.h"
#include "inputs/system_globals.h"

namespace {

const char* const MESSAGE_GLOBALS_MEMORY = "Error allocating GLOBALS buffer\r\n";

void readGlobalsText(Run& run, FileBytes& contents) {
    LineTable lines;
    readGlobals(contents.data.get(), contents.length, run.options.model85, lines, run.globals);
}

// The file's statements; false when it is missing or cannot be read (`error` then holds
// the system's code for why).
bool readGlobalsFile(Run& run, const std::string& name, int& error) {
    FileBytes contents;
    switch (readWholeFile(name, contents)) {
    case READ_OK: break;
    case READ_MISSING:
    case READ_UNREADABLE: error = contents.error; return false;
    case READ_NO_MEMORY: fatal(STATUS_GLOBALS_MEMORY, "%s", MESSAGE_GLOBALS_MEMORY);
    }
    readGlobalsText(run, contents);
    return true;
}

// The built-in text is read like a file: a copy is cut into lines in place.
void readSystemGlobals(Run& run) {
    std::string_view text = systemGlobalsText(run.options.model85);
    FileBytes contents = allocateText(text.size());
    if (!contents.data) fatal(STATUS_GLOBALS_MEMORY, "%s", MESSAGE_GLOBALS_MEMORY);
    std::memcpy(contents.data.get(), text.data(), text.size());
    contents.length = text.size();
    readGlobalsText(run, contents);
}

} // namespace

std::string runGlobalsFile(const Options& options) {
    if (!options.globalsFile.empty()) return options.globalsFile;
    return options.systemGlobals ? std::string() : globalsFileName(options.model85);
}

void readRunGlobals(Run& run) {
    const Options& options = run.options;
    const std::string name = runGlobalsFile(options);
    // A file named with --globals must be there; the current folder's need not.
    int error = 0;
    const bool fileRead = !name.empty() && readGlobalsFile(run, name, error);
    if (!name.empty() && !fileRead && !options.globalsFile.empty())
        fatal(STATUS_OPEN, "%s", readFailureText(error, name).c_str());
    if (options.systemGlobals || (options.analyze && !fileRead)) readSystemGlobals(run);
}
