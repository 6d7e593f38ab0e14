// The whole new file: title, help block, symbol blocks, header, body, FIN, dot commands.
#pragma once

#include <string>

#include "output/line_writer.h"
#include "run/run.h"

void writeListing(Run& run, OutputFile& output, const std::string& timestamp);
