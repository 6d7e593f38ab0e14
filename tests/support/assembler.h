// CAPASM, the assembler users feed the tool's source to, as the tests find it: the capasm
// command where it is installed, else a copy of its package run by Python 3.
#pragma once

#include <string>

#include "support/tool_runner.h"

// Why no assembler can be run here; "" when one can.
std::string assemblerMissing();

// Assembles the source file `source` in `dir` into ASSEMBLED_NAME there, the way the
// manual says: with names of up to 8 characters and no built-in globals table.
ToolResult assemble(const ScratchDir& dir, const std::string& source);
constexpr const char* ASSEMBLED_NAME = "assembled.bin";

// The same into `binary`, with the assembler's listing (each line's address) in `listing`.
ToolResult assembleListed(const ScratchDir& dir, const std::string& source, const std::string& binary,
                          const std::string& listing);
