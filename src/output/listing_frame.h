// The listing as a whole new file: title, help block, symbol blocks, header, body, FIN and
// dot commands; under -s the numbered source made of the same lines.
#pragma once

#include <string>

#include "disasm/disasm_state.h"
#include "output/line_writer.h"

// Writes the listing (or, under -s, the source) of the image named `inputName`.
// `recordLine`, when not empty, follows the title: the line that records the run's options.
void writeListing(DecodeInputs& inputs, const std::string& inputName, OutputFile& output,
                  const std::string& timestamp, const std::string& recordLine = {});
