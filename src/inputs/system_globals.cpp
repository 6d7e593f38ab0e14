// The built-in system symbols: the bytes of the two globals files, put into arrays when
// the tool is built (cmake/embed_text.cmake), so that no run depends on where it stands.
#include "inputs/system_globals.h"

namespace {

const unsigned char GLOBALS_85[] = {
#include "system_globals_85.inc"
};

const unsigned char GLOBALS_87[] = {
#include "system_globals_87.inc"
};

std::string_view textOf(const unsigned char* bytes, size_t size) {
    return std::string_view(reinterpret_cast<const char*>(bytes), size);
}

} // namespace

std::string_view systemGlobalsText(bool model85) {
    return model85 ? textOf(GLOBALS_85, sizeof GLOBALS_85) : textOf(GLOBALS_87, sizeof GLOBALS_87);
}
