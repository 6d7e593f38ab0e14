// The tool's --help and --version texts.
#pragma once

#include <string>

// Every option, the files a run reads and writes, and the exit statuses; CR LF line ends,
// as every other text the tool prints.
std::string helpText();

// The name and version, one line.
std::string versionText();
