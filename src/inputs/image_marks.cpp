// The marks of a ROM image. Each is read so that a wrong verdict takes much more than
// chance: on the real ROMs of both models every system ROM sends well over half of its
// calls into its own window, option ROMs far fewer into any system window, and a ROM's
// calls of routines that only one model has go to its own model's by hundreds to a few.
#include "inputs/image_marks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "inputs/globals.h"
#include "inputs/machine.h"
#include "inputs/system_globals.h"

namespace {

// The system ROMs fill the windows below the option ROMs' window.
constexpr uint32_t SYSTEM_TOP = OPTION_ROM_WINDOW * ROM_WINDOW_SIZE;

// A system ROM: at least this many calls into its window, more than half of all its
// calls, and this many times as many as into the option ROMs' window.
constexpr uint32_t SYSTEM_CALLS_LEAST = 32;
constexpr uint32_t SYSTEM_OVER_OPTION_WINDOW = 4;
// A model: at least this many calls of routines that only it has, and this many times as
// many as of those that only the other model has.
constexpr uint32_t MODEL_CALLS_LEAST = 8;
constexpr uint32_t MODEL_OVER_OTHER = 8;

// The system addresses (below the option ROMs' window) that the built-in globals of the
// model name, sorted.
std::vector<uint32_t> systemAddresses(bool model85) {
    std::string text(systemGlobalsText(model85));
    LineTable lines;
    GlobalTable table;
    readGlobals(text.data(), text.size(), model85, lines, table);
    std::vector<uint32_t> addresses;
    for (const GlobalSymbol& symbol : table.entries) {
        if (!symbol.isEqu && symbol.value < SYSTEM_TOP) addresses.push_back(symbol.value);
    }
    std::sort(addresses.begin(), addresses.end());
    return addresses;
}

bool contains(const std::vector<uint32_t>& sorted, uint32_t value) {
    return std::binary_search(sorted.begin(), sorted.end(), value);
}

// The calls (JSB to a literal address) of the image, wherever a JSB opcode stands: by the
// window they go into, and to routines of one model alone.
struct CallCounts {
    uint32_t all = 0;
    uint32_t intoWindow[ROM_WINDOW_COUNT] = {};
    uint32_t only85 = 0;
    uint32_t only87 = 0;
};

CallCounts countCalls(const ProgramImage& image) {
    const std::vector<uint32_t> of85 = systemAddresses(true);
    const std::vector<uint32_t> of87 = systemAddresses(false);
    CallCounts counts;
    for (int64_t at = 0; at + 2 < static_cast<int64_t>(image.size); ++at) {
        if (imageByte(image, at) != OPCODE_JSB_LITERAL) continue;
        const uint32_t target = imageWord(image, at + 1);
        ++counts.all;
        if (target / ROM_WINDOW_SIZE < ROM_WINDOW_COUNT) ++counts.intoWindow[target / ROM_WINDOW_SIZE];
        const bool in85 = contains(of85, target);
        const bool in87 = contains(of87, target);
        if (in85 && !in87) ++counts.only85;
        if (in87 && !in85) ++counts.only87;
    }
    return counts;
}

ImageModel modelOfCalls(const CallCounts& counts) {
    if (counts.only85 >= MODEL_CALLS_LEAST && counts.only85 >= MODEL_OVER_OTHER * counts.only87) return MODEL_HP85;
    if (counts.only87 >= MODEL_CALLS_LEAST && counts.only87 >= MODEL_OVER_OTHER * counts.only85) return MODEL_HP87;
    return MODEL_UNKNOWN;
}

// An option ROM's second byte is the complement of its number: the HP-85's one's
// complement, the HP-87's two's complement.
ImageModel modelOfComplement(const ProgramImage& image) {
    const uint8_t sum = static_cast<uint8_t>(imageByte(image, 0) + imageByte(image, 1));
    if (sum == 0377) return MODEL_HP85;
    if (sum == 0) return MODEL_HP87;
    return MODEL_UNKNOWN;
}

bool tablesInOptionWindow(const ProgramImage& image) {
    for (uint32_t word = 0; word < HEADER_TABLE_WORDS; ++word) {
        if (imageWord(image, ROM_TABLES_OFFSET + WORD_BYTES * word) / ROM_WINDOW_SIZE != OPTION_ROM_WINDOW)
            return false;
    }
    return true;
}

// The system window that most of the calls go into, or -1.
int ownSystemWindow(const CallCounts& counts) {
    for (int window = 0; window < OPTION_ROM_WINDOW; ++window) {
        const uint32_t into = counts.intoWindow[window];
        if (into >= SYSTEM_CALLS_LEAST && 2 * into > counts.all &&
            into >= SYSTEM_OVER_OPTION_WINDOW * counts.intoWindow[OPTION_ROM_WINDOW])
            return window;
    }
    return -1;
}

} // namespace

ImageMarks readImageMarks(const ProgramImage& image) {
    ImageMarks marks;
    if (image.size > ROM_WINDOW_SIZE) return marks;
    const CallCounts counts = countCalls(image);
    marks.model = modelOfCalls(counts);

    const ImageModel complement = modelOfComplement(image);
    if (complement != MODEL_UNKNOWN && tablesInOptionWindow(image)) {
        marks.kind = IMAGE_OPTION_ROM;
        marks.window = OPTION_ROM_WINDOW;
        marks.romNumber = imageByte(image, 0);
        // Where the calls say otherwise, neither is taken.
        if (marks.model == MODEL_UNKNOWN) marks.model = complement;
        else if (marks.model != complement) marks.model = MODEL_UNKNOWN;
        return marks;
    }
    marks.window = ownSystemWindow(counts);
    if (marks.window >= 0) marks.kind = IMAGE_SYSTEM_ROM;
    return marks;
}
