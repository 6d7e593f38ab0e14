/*
 * Runs the assembler on a source file in a scratch directory, with both entry points passing their
 * arguments to one shared runner.
 */
#include "support/assembler.h"

#include <filesystem>
#include <vector>

namespace {

const std::string COMMAND = KORVAND_CAPASM_COMMAND;
const std::string PYTHON = KORVAND_PYTHON3;
const std::filesystem::path PACKAGE = KORVAND_CAPASM_DIR;

bool packageUsable() {
    // An empty PACKAGE would leave the relative path start.py, looked up in the current directory,
    // so it is ruled out first.
    return !PYTHON.empty() && !PACKAGE.empty() && std::filesystem::exists(PACKAGE / "start.py");
}

} // namespace

std::string assemblerMissing() {
    if (!COMMAND.empty() || packageUsable()) return "";
    return "neither the capasm command nor a copy of its package with Python 3 is found";
}

namespace {

// Does not check that an assembler exists; callers need assemblerMissing() to have returned ""
// first.
ToolResult runAssembler(const ScratchDir& dir, std::vector<std::string> args) {
    if (!COMMAND.empty()) return runProgram(dir, COMMAND, args);
    // Python needs the script path first, so {source, "-s"} becomes {start.py, "capasm", source,
    // "-s"}.
    args.insert(args.begin(), {(PACKAGE / "start.py").string(), "capasm"});
    return runProgram(dir, PYTHON, args);
}

} // namespace

ToolResult assemble(const ScratchDir& dir, const std::string& source) {
    return runAssembler(dir, {source, "-s", "8", "-b", ASSEMBLED_NAME});
}

ToolResult assembleListed(const ScratchDir& dir, const std::string& source, const std::string& binary,
                          const std::string& listing) {
    return runAssembler(dir, {source, "-s", "8", "-b", binary, "-l", listing});
}
