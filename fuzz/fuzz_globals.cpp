// Fuzz target: reading a globals file. The selector's bit 0 picks the model; the rest is
// the file's text. Every entry read must keep its name within the model's limit, and the
// two indexed lookups must answer what a walk of the table in file order answers.
#include <cstring>
#include <string>
#include <unordered_map>

#include "fuzz_support.h"
#include "inputs/globals.h"

namespace {

const char* const TARGET = "globals target";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool model85 = (data[0] & GLOBALS_MODEL87) == 0;
    size_t length = size - 1;
    std::unique_ptr<char[]> text = zeroTerminated(data + 1, length);

    GlobalTable table;
    LineTable lines;
    readGlobals(text.get(), length, model85, lines, table);

    // What a walk in file order finds first, by name (ignoring case) and by DAD value.
    size_t limit = model85 ? 6 : 8;
    std::unordered_map<std::string, size_t> firstByName;
    std::unordered_map<uint32_t, size_t> firstDad;
    for (size_t i = 0; i < table.entries.size(); ++i) {
        const GlobalSymbol& entry = table.entries[i];
        require(strnlen(entry.name, sizeof entry.name) <= limit, TARGET,
                "a name within the model's limit");
        firstByName.emplace(nameKey(entry.name), i);
        if (!entry.isEqu) firstDad.emplace(entry.value, i);
    }

    ProgramImage image; // the default window; allowInside makes its range irrelevant
    for (const GlobalSymbol& entry : table.entries) {
        const GlobalSymbol* byName = findGlobalByName(table, entry.name);
        require(byName == &table.entries[firstByName.at(nameKey(entry.name))], TARGET,
                "findGlobalByName gives the first entry of that name");
        const GlobalSymbol* byValue = findGlobalByValue(table, image, entry.value, true);
        auto dad = firstDad.find(entry.value);
        const GlobalSymbol* first = dad == firstDad.end() ? nullptr : &table.entries[dad->second];
        require(byValue == first, TARGET, "findGlobalByValue gives the first DAD entry of that value");
    }
    return 0;
}
