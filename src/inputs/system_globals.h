// The system symbols of both models, built into the tool from the globals files that are
// installed beside it (globals/globals85.txt and globals/globals87.txt of the sources).
#pragma once

#include <string_view>

// The built-in globals text of the model: byte for byte the file globalsFileName(model85)
// of the folder globals/.
std::string_view systemGlobalsText(bool model85);
