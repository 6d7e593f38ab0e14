// The texts the tool prints about itself: usage, --help and --version.
#pragma once

#include <string>

// The usage text that an invalid command line prints, byte for byte, and the line after it
// that points at --help.
std::string usageText();

// Every option, the files a run reads and writes, and the exit statuses; CR LF line ends,
// as every other text the tool prints.
std::string helpText();

// The name and version, one line.
std::string versionText();
