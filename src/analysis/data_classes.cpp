// The data of an image (data_classes.h).
#include "analysis/data_classes.h"

#include <algorithm>

#include <utility>

#include "analysis/flow.h"
#include "inputs/machine.h"
#include "inputs/machine_facts.h"

namespace {

constexpr int64_t ROM_SIZE = 8192;
constexpr int CHECKSUM_BYTES = 4;
constexpr int SHORTEST_ASC = 5;      // printable characters in a row that read as text
constexpr int SHORTEST_ASP = 4;      // characters of a string, its last one included
// (shorter ones are as often two prefixes and the instruction they select)
constexpr int SHORTEST_ZEROS = 2;
constexpr uint16_t LONGEST_COUNT = 0377; // a BYT, ASC or BSZ directive's count

int64_t offsetOf(const ProgramImage& image, int64_t address) { return address - static_cast<int64_t>(image.base); }

bool printable(uint8_t byte) { return byte >= FIRST_PRINTABLE && byte <= LAST_PRINTABLE; }

// A table of strings, each ending at the byte with its top bit set, up to the 377 that
// stands where a string would start; or up to a routine of the header's tables, when a
// string would take the routine or the byte in front of it (a table without its 377).
void markStrings(const ProgramImage& image, ImageMap& map, int64_t offset, const std::vector<int64_t>& routines) {
    auto takesRoutine = [&](int64_t first, int64_t last) {
        for (int64_t routine : routines) {
            if (routine >= first && routine - 1 <= last) return true;
        }
        return false;
    };
    while (inImage(map, offset)) {
        if (imageByte(image, offset) == TABLE_END) {
            claimData(map, offset, 1, KIND_BYT, 1);
            return;
        }
        int64_t end = offset;
        while (inImage(map, end) && !(imageByte(image, end) & TOP_BIT)) ++end;
        if (!inImage(map, end) || takesRoutine(offset, end)) return;
        if (!claimData(map, offset, end - offset + 1, KIND_ASP, 0)) return;
        offset = end + 1;
    }
}

void markWord(ImageMap& map, int64_t offset) { claimData(map, offset, WORD_BYTES, KIND_DEF, 0); }

// The keywords of the header's table; none when TOKENS is INIT's address (the bytes there
// are INIT's code, not a table).
std::vector<KeywordTableEntry> headerKeywords(const ProgramImage& image, const HeaderTables& header) {
    if (header.tokens == header.init) return {};
    return keywordTable(image, header);
}

// Whether the header is ROM 0's, whose runtime and parse tables the system indexes by
// token (machine_facts.h).
bool systemTokenTables(const ProgramImage& image, const HeaderTables& header) {
    return header.layout == HEADER_ROM && image.base == OPTION_ROM_WINDOW * ROM_WINDOW_SIZE && header.romNumber == ROM0_NUMBER;
}

// The runtime table's words behind the last keyword's, when the parse table is the next of
// the header's tables: as many as fit before it.
void runtimeWordsUpToParse(const ProgramImage& image, const HeaderTables& header, size_t keywords, ImageMap& map) {
    const int tables[] = {header.tokens, header.messages, header.init};
    if (header.parse <= header.runtime) return;
    for (int table : tables) {
        if (table > header.runtime && table < header.parse) return;
    }
    const int64_t end = offsetOf(image, header.parse);
    for (int64_t word = offsetOf(image, header.runtime) + WORD_BYTES * (1 + static_cast<int64_t>(keywords));
         word + WORD_BYTES <= end; word += WORD_BYTES) {
        if (isFreeRange(map, word, WORD_BYTES)) markWord(map, word);
    }
}

} // namespace

std::vector<int64_t> markHeaderTables(const ProgramImage& image, const HeaderTables& header, ImageMap& map) {
    if (header.layout == HEADER_ROM) claimData(map, 0, ROM_NUMBER_BYTES, KIND_BYT, ROM_NUMBER_BYTES);
    for (uint32_t i = 0; i < HEADER_TABLE_WORDS; ++i) markWord(map, header.wordsOffset + WORD_BYTES * i);
    const int tables[HEADER_TABLE_WORDS] = {header.runtime, header.tokens, header.parse, header.messages, header.init};
    std::vector<int64_t> routines{offsetOf(image, header.init)};
    // A table's first word, unless INIT starts there or another of the header's tables
    // starts at its second byte (an empty table, one byte before the next), or it stands on
    // the keyword table's last bytes.
    const TableExtents extents = tableExtents(image, header);
    for (int64_t table : {header.runtime, header.parse}) {
        bool overlapped = table == header.parse && extents.parseFirst != header.parse;
        for (int word : tables) overlapped = overlapped || word == table + 1;
        if (table != header.init && !overlapped) markWord(map, offsetOf(image, table));
    }
    // A keyword has a parse routine when its runtime routine's attribute byte is marked
    // (as the seeding reads it) and its word lies inside the parse table. ROM 0's tables are
    // the system's own, with a word for each token its dispatchers take.
    const std::vector<KeywordTableEntry> entries = headerKeywords(image, header);
    const bool romZero = systemTokenTables(image, header);
    std::vector<int64_t> words[2];
    if (romZero) {
        // Each ends where the keyword or message table or INIT begins after it, if sooner
        // (the parse table itself starts inside the runtime table).
        auto end = [&](int table) {
            int nearest = table + WORD_BYTES * ROM0_RUNTIME_WORDS;
            for (int next : {header.tokens, header.messages, header.init})
                if (next > table && next < nearest) nearest = next;
            return nearest;
        };
        for (int token = 1; token < ROM0_RUNTIME_WORDS && header.runtime + WORD_BYTES * (token + 1) <= end(header.runtime); ++token)
            words[0].push_back(offsetOf(image, header.runtime + WORD_BYTES * token));
        for (int token = ROM0_FIRST_PARSED_TOKEN;
             token <= ROM0_LAST_PARSED_TOKEN && header.parse + WORD_BYTES * (token + 1) <= end(header.parse); ++token)
            words[1].push_back(offsetOf(image, header.parse + WORD_BYTES * token));
    } else {
        for (const KeywordTableEntry& entry : entries) {
            words[0].push_back(offsetOf(image, entry.runtimeWord));
            const int64_t runtimeRoutine = offsetOf(image, imageWord(image, offsetOf(image, entry.runtimeWord)));
            if (inImage(map, runtimeRoutine) && attributeMarked(image, runtimeRoutine) &&
                inParseTable(extents, header, entry.parseWord))
                words[1].push_back(offsetOf(image, entry.parseWord));
        }
    }
    for (const std::vector<int64_t>& table : words) {
        for (int64_t word : table) {
            if (!isFreeRange(map, word, WORD_BYTES)) continue;
            markWord(map, word);
            int64_t routine = offsetOf(image, imageWord(image, word));
            if (routine > 0 && inImage(map, routine)) routines.push_back(routine);
        }
    }
    // The runtime table goes on past the keywords' words up to the parse table, where that
    // comes next: words of the tokens that have no keyword.
    if (!romZero) runtimeWordsUpToParse(image, header, entries.size(), map);
    // The keyword and message tables. One that starts where INIT does is empty: the byte
    // there is INIT's code.
    for (int64_t address : {header.tokens, header.messages}) {
        if (address != header.init) markStrings(image, map, offsetOf(image, address), routines);
    }
    return routines;
}

std::vector<int64_t> markVectors(const ProgramImage& image, ImageMap& map) {
    std::vector<int64_t> targets;
    if (image.base != 0) return targets;
    const int64_t reset = imageWord(image, 0);
    for (int64_t at = 0; at + WORD_BYTES <= reset && inImage(map, at + 1); at += WORD_BYTES) {
        markWord(map, at);
        int64_t target = offsetOf(image, imageWord(image, at));
        if (inImage(map, target)) targets.push_back(target);
    }
    return targets;
}

void markRuntimeTableTail(const ProgramImage& image, const HeaderTables& header, ImageMap& map) {
    if (header.layout != HEADER_ROM || systemTokenTables(image, header)) return;
    int64_t end = map.size;
    for (int table : {header.tokens, header.parse, header.messages, header.init}) {
        if (table > header.runtime) end = std::min(end, offsetOf(image, table));
    }
    const int64_t words = static_cast<int64_t>(headerKeywords(image, header).size()) + 1;
    for (int64_t word = offsetOf(image, header.runtime) + WORD_BYTES * words; word + WORD_BYTES <= end;
         word += WORD_BYTES) {
        const int64_t target = offsetOf(image, imageWord(image, word));
        if (!isFreeRange(map, word, WORD_BYTES) || !inImage(map, target) || target < header.wordsOffset) break;
        markWord(map, word);
    }
}

std::vector<bool> attributeBytes(const ProgramImage& image, const HeaderTables& header) {
    std::vector<bool> attribute(image.size, false);
    for (const KeywordTableEntry& entry : headerKeywords(image, header)) {
        const int64_t routine = offsetOf(image, imageWord(image, offsetOf(image, entry.runtimeWord)));
        if (routine <= 0 || routine >= static_cast<int64_t>(image.size)) continue;
        for (int64_t o = routine - runtimeAttributeBytes(image, routine); o < routine; ++o)
            if (o >= 0) attribute[static_cast<size_t>(o)] = true;
    }
    return attribute;
}

void markAttributeBytes(const ProgramImage& image, const HeaderTables& header, ImageMap& map) {
    const TableExtents extents = tableExtents(image, header);
    // The bytes [routine - count, routine) that no path reached, as one BYT.
    auto mark = [&](int64_t routine, int count) {
        if (routine <= 0 || !inImage(map, routine)) return;
        int64_t first = routine - count;
        for (int64_t o = first; o < routine; ++o) {
            if (!inImage(map, o) || map.role[static_cast<size_t>(o)] != ROLE_FREE) first = o + 1;
        }
        if (first < routine) claimData(map, first, routine - first, KIND_BYT, static_cast<uint16_t>(routine - first));
    };
    for (const KeywordTableEntry& entry : headerKeywords(image, header)) {
        const int64_t routine = offsetOf(image, imageWord(image, offsetOf(image, entry.runtimeWord)));
        if (routine <= 0 || !inImage(map, routine)) continue;
        const bool parses = attributeMarked(image, routine) && inParseTable(extents, header, entry.parseWord);
        mark(routine, runtimeAttributeBytes(image, routine));
        if (parses) mark(offsetOf(image, imageWord(image, offsetOf(image, entry.parseWord))), PARSE_ATTRIBUTE_BYTES);
    }
}

void markChecksums(const ProgramImage& image, ImageMap& map) {
    if (map.size != ROM_SIZE || image.base % ROM_SIZE != 0) return;
    claimData(map, ROM_SIZE - CHECKSUM_BYTES, CHECKSUM_BYTES, KIND_BYT, CHECKSUM_BYTES);
}

namespace {

// Whether the offset lies inside a data item, past its first byte, of a kind its bytes or
// the flow gave it (text, zeros, words, parameters): not a BYT of bytes merely left over.
bool insideItem(const ImageMap& map, int64_t offset) {
    if (!inImage(map, offset) || map.role[static_cast<size_t>(offset)] != ROLE_DATA) return false;
    if (map.itemStart[static_cast<size_t>(offset)]) return false;
    int64_t start = offset;
    while (start > 0 && !map.itemStart[static_cast<size_t>(start)]) --start;
    return map.dataKind[static_cast<size_t>(start)] != KIND_BYT;
}

// Whether the line decoder reads [from, to) as code that refers to code: a call, jump or
// GTO whose target is a reached instruction, a global of the system (not one of another
// ROM in the image's own window), or an instruction of
// the stretch itself; and none whose target is inside a text or table (insideItem), or
// inside the stretch, or inside reached code but not at an instruction's start (or, for a
// call, one of the prefixes merged in front of its opcode).
bool readsAsCode(DecodeInputs& inputs, const ImageMap& map, int64_t from, int64_t to) {
    const ProgramImage& image = inputs.image;
    uint8_t arp = REGISTER_UNKNOWN, drp = REGISTER_UNKNOWN;
    std::vector<bool> starts(static_cast<size_t>(to - from), false);
    std::vector<uint16_t> targets;
    std::vector<bool> calls; // of each target: whether a JSB names it
    for (int64_t at = from; at < to;) {
        const Instruction s = decodeInstruction(inputs.image, at, {arp, drp});
        starts[static_cast<size_t>(at - from)] = true;
        if (leadsToAddress(s) && (s.opcode >= OPCODE_JMP || s.opcode == OPCODE_JSB_LITERAL || s.isGto)) {
            targets.push_back(s.reference.target);
            calls.push_back(s.opcode == OPCODE_JSB_LITERAL);
        }
        arp = s.after.arp;
        drp = s.after.drp;
        at += s.length;
    }
    bool refersToCode = false;
    for (size_t i = 0; i < targets.size(); ++i) {
        const uint16_t address = targets[i];
        const int64_t target = offsetOf(image, address);
        if (target >= from && target < to) {
            if (!starts[static_cast<size_t>(target - from)]) return false;
            refersToCode = true;
        } else if (insideItem(map, target)) {
            return false; // code does not jump into the middle of a text or table
        } else if (inImage(map, target) && map.role[static_cast<size_t>(target)] == ROLE_CODE) {
            // A call may enter a routine past the prefixes of its first instruction; a
            // relative jump (which bytes of data make every few bytes) only at a start.
            if (!map.itemStart[static_cast<size_t>(target)] && !(calls[i] && entersReachedCode(map, target)))
                return false;
            refersToCode = true;
        } else if (const GlobalSymbol* global = findGlobalByValue(inputs.globals, image, address, true)) {
            if (!globalOfAnotherRom(*global, image, inputs.options.isRom)) refersToCode = true;
        }
    }
    return refersToCode;
}

// How long a text or zero run must be to be taken as data, and whether address words are.
struct ContentRule {
    int64_t zeros;
    int64_t ascLength;
    int64_t aspLength; // the last character included
    bool words;
};
// Among bytes that no path reaches, and among those that read as code as a whole (where
// two prefixes and an instruction often look like a short string).
constexpr ContentRule IN_DATA = {SHORTEST_ZEROS, SHORTEST_ASC, SHORTEST_ASP, true};
constexpr ContentRule IN_CODE = {4, 8, 6, false};

// Whether the word at the offset points at code: a reached instruction of the image, or a
// global of the system outside it (a routine of another ROM).
bool pointsAtCode(DecodeInputs& inputs, const ImageMap& map, int64_t offset) {
    const uint16_t address = imageWord(inputs.image, offset);
    // Two zeros are fill, not the address 0 (where the system names ZRO): a run of them is
    // BSZ, no table of words.
    if (address == 0) return false;
    const int64_t target = offsetOf(inputs.image, address);
    if (inImage(map, target))
        return map.role[static_cast<size_t>(target)] == ROLE_CODE && map.itemStart[static_cast<size_t>(target)];
    return findGlobalByValue(inputs.globals, inputs.image, address, false) != nullptr;
}

// The words from `at` (free, below `end`) that form a table of addresses: as many in a row
// as point at code, when there are at least three and two of them name routines of other
// ROMs (which text hits by chance far more rarely than the code of the image). Returns the
// table's length in bytes, 0 when there is none.
int64_t addressTableAt(DecodeInputs& inputs, const ImageMap& map, int64_t at, int64_t end) {
    constexpr int SHORTEST_TABLE = 3;
    constexpr int FOREIGN_WORDS = 2;
    int words = 0, foreign = 0;
    for (int64_t o = at; o + WORD_BYTES <= end && pointsAtCode(inputs, map, o); o += WORD_BYTES) {
        ++words;
        if (!inImage(map, offsetOf(inputs.image, imageWord(inputs.image, o)))) ++foreign;
    }
    return words >= SHORTEST_TABLE && foreign >= FOREIGN_WORDS ? words * WORD_BYTES : 0;
}

// The item that the bytes at `at` (free, below `end`) read as, claimed; returns its length,
// 0 when the byte is left for BYT or code. A table of addresses goes before text.
int64_t claimByContent(DecodeInputs& inputs, ImageMap& map, int64_t at, int64_t end, const ContentRule& rule) {
    const ProgramImage& image = inputs.image;
    auto byte = [&](int64_t o) { return imageByte(image, o); };
    if (rule.words) {
        const int64_t table = addressTableAt(inputs, map, at, end);
        for (int64_t o = at; o < at + table; o += WORD_BYTES) claimData(map, o, WORD_BYTES, KIND_DEF, 0);
        if (table > 0) return table;
    }
    int64_t run = at;
    while (run < end && byte(run) == 0 && run - at < LONGEST_COUNT) ++run;
    if (run - at >= rule.zeros) {
        claimData(map, at, run - at, KIND_BSZ, static_cast<uint16_t>(run - at));
        return run - at;
    }
    run = at;
    while (run < end && printable(byte(run))) ++run;
    if (run < end && (byte(run) & TOP_BIT) && printable(byte(run) & LOW_SEVEN_BITS) && run + 1 - at >= rule.aspLength) {
        claimData(map, at, run + 1 - at, KIND_ASP, 0);
        return run + 1 - at;
    }
    if (run - at >= rule.ascLength) {
        const int64_t length = run - at < LONGEST_COUNT ? run - at : LONGEST_COUNT;
        claimData(map, at, length, KIND_ASC, static_cast<uint16_t>(length));
        return length;
    }
    // A word right behind a JSB opcode among the same bytes is the call's address.
    const bool calledAddress = at > 0 && byte(at - 1) == OPCODE_JSB_LITERAL &&
                               map.role[static_cast<size_t>(at - 1)] == ROLE_FREE;
    if (rule.words && !calledAddress && at + WORD_BYTES <= end) {
        const int64_t target = offsetOf(image, imageWord(image, at));
        if (inImage(map, target) && pointsAtCode(inputs, map, at)) {
            claimData(map, at, WORD_BYTES, KIND_DEF, 0);
            return WORD_BYTES;
        }
    }
    return 0;
}

// BCD constants (a real number's eight bytes: digit pairs, its exponent's too) read as
// prefixes and one-byte register instructions that refer to nothing, and in front of code
// they pass for its start. Code made only of digit bytes is rare and seldom leaves a prefix
// alone, constants do so all the time (000 000 is two ARP R0). Returns the end of the lines
// from `from` (below `to`) that are digit bytes alone, when they make a constant at least,
// some of them are lone prefixes and not all are printable; otherwise `from`.
bool digitPair(uint8_t byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; }

int64_t constantsEnd(DecodeInputs& inputs, int64_t from, int64_t to) {
    constexpr int64_t SHORTEST_CONSTANTS = 8;
    constexpr int FEWEST_LONE_PREFIXES = 2;
    uint8_t arp = REGISTER_UNKNOWN, drp = REGISTER_UNKNOWN;
    int lonePrefixes = 0;
    bool text = true; // digits and capitals are digit pairs too: text is no constant
    int64_t at = from;
    while (at < to) {
        const Instruction s = decodeInstruction(inputs.image, at, {arp, drp});
        if (at + s.length > to) break;
        bool digits = true;
        for (int64_t o = at; o < at + s.length; ++o) {
            digits = digits && digitPair(imageByte(inputs.image, o));
            text = text && printable(imageByte(inputs.image, o));
        }
        if (!digits) break;
        if (s.lonePrefix) ++lonePrefixes;
        arp = s.after.arp;
        drp = s.after.drp;
        at += s.length;
    }
    return at - from >= SHORTEST_CONSTANTS && lonePrefixes >= FEWEST_LONE_PREFIXES && !text ? at : from;
}

// The bytes of the image that a reached instruction loads, stores or compares directly.
std::vector<bool> readDirectly(DecodeInputs& inputs, const ImageMap& map) {
    std::vector<bool> read(static_cast<size_t>(map.size), false);
    for (int64_t o = 0; o < map.size; ++o) {
        const size_t at = static_cast<size_t>(o);
        if (map.role[at] != ROLE_CODE || !map.itemStart[at] || map.lonePrefix[at]) continue;
        const Instruction s = decodeInstruction(inputs.image, o, {map.arp[at], map.drp[at]});
        const int64_t target = offsetOf(inputs.image, s.reference.target);
        if (readsDirect(s) && inImage(map, target)) read[static_cast<size_t>(target)] = true;
    }
    return read;
}

// The bytes [from, to) that no item took: code as today where they read as code, else BYT.
void settleRest(DecodeInputs& inputs, ImageMap& map, int64_t from, int64_t to) {
    if (from >= to || readsAsCode(inputs, map, from, to)) return;
    for (int64_t at = from; at < to; at += LONGEST_COUNT) {
        const int64_t length = to - at < LONGEST_COUNT ? to - at : LONGEST_COUNT;
        claimData(map, at, length, KIND_BYT, static_cast<uint16_t>(length));
    }
}

// The runs of bytes that nothing has claimed yet, [from, to) in address order.
std::vector<std::pair<int64_t, int64_t>> freeRuns(const ImageMap& map) {
    std::vector<std::pair<int64_t, int64_t>> runs;
    int64_t at = 0;
    while (at < map.size) {
        if (map.role[static_cast<size_t>(at)] != ROLE_FREE) {
            ++at;
            continue;
        }
        int64_t end = at;
        while (end < map.size && map.role[static_cast<size_t>(end)] == ROLE_FREE) ++end;
        runs.push_back({at, end});
        at = end;
    }
    return runs;
}

} // namespace

std::vector<int64_t> codeLikeStretches(DecodeInputs& inputs, const ImageMap& map) {
    std::vector<int64_t> starts;
    for (const auto& [from, to] : freeRuns(map)) {
        const int64_t code = constantsEnd(inputs, from, to);
        if (code < to && readsAsCode(inputs, map, code, to)) starts.push_back(code);
    }
    return starts;
}

std::vector<int64_t> freeRunTargets(DecodeInputs& inputs, const ImageMap& map, bool reads) {
    const ProgramImage& image = inputs.image;
    std::vector<bool> wanted(static_cast<size_t>(map.size), false);
    for (const auto& [from, to] : freeRuns(map)) {
        uint8_t arp = REGISTER_UNKNOWN, drp = REGISTER_UNKNOWN;
        for (int64_t at = from; at < to;) {
            const Instruction s = decodeInstruction(inputs.image, at, {arp, drp});
            const int64_t target = offsetOf(image, s.reference.target);
            const bool transfer = s.opcode >= OPCODE_JMP || s.opcode == OPCODE_JSB_LITERAL || s.isGto;
            const LineReference named{0, s.reference.target, s.reference.kind, NOT_NAMED};
            const bool read = (readsDirect(s) || (leadsToAddress(s) && !transfer)) && !isDisplacement(named);
            if ((reads ? read : leadsToAddress(s) && transfer) && inImage(map, target))
                wanted[static_cast<size_t>(target)] = true;
            arp = s.after.arp;
            drp = s.after.drp;
            at += s.length;
        }
    }
    std::vector<int64_t> targets;
    for (int64_t o = 0; o < map.size; ++o) {
        if (wanted[static_cast<size_t>(o)]) targets.push_back(o);
    }
    return targets;
}

std::vector<int64_t> freeParameterCalls(DecodeInputs& inputs, const ImageMap& map,
                                        const std::vector<InlineRoutine>& routines) {
    std::vector<int64_t> calls;
    for (const auto& [from, to] : freeRuns(map)) {
        uint8_t arp = REGISTER_UNKNOWN, drp = REGISTER_UNKNOWN;
        for (int64_t at = from; at < to;) {
            const Instruction s = decodeInstruction(inputs.image, at, {arp, drp});
            if (s.opcode == OPCODE_JSB_LITERAL && s.prefixBytes == 0 && inlineParametersAt(routines, s.reference.target) &&
                !inImage(map, offsetOf(inputs.image, s.reference.target)))
                calls.push_back(at);
            arp = s.after.arp;
            drp = s.after.drp;
            at += s.length;
        }
    }
    return calls;
}

std::vector<int64_t> freeTargets(DecodeInputs& inputs, const ImageMap& map) {
    std::vector<int64_t> targets;
    for (int64_t target : freeRunTargets(inputs, map)) {
        if (map.role[static_cast<size_t>(target)] == ROLE_FREE) targets.push_back(target);
    }
    return targets;
}

void classifyFreeBytes(DecodeInputs& inputs, ImageMap& map) {
    // Each run is classified within its own bounds, so the runs found first stay the same.
    auto classify = [&](int64_t at, int64_t end) {
        // In a run that reads as code as a whole, only long texts and zero runs are data.
        const ContentRule& rule = readsAsCode(inputs, map, at, end) ? IN_CODE : IN_DATA;
        int64_t rest = at;
        while (at < end) {
            int64_t length = claimByContent(inputs, map, at, end, rule);
            if (length == 0) {
                ++at;
                continue;
            }
            settleRest(inputs, map, rest, at);
            at += length;
            rest = at;
        }
        settleRest(inputs, map, rest, end);
    };
    // Constants in front of code are bytes of their own, a line from each that the code
    // reads.
    const std::vector<bool> read = readDirectly(inputs, map);
    for (const auto& [from, to] : freeRuns(map)) {
        const int64_t code = constantsEnd(inputs, from, to);
        int64_t piece = from;
        for (int64_t o = from + 1; o < code; ++o) {
            if (!read[static_cast<size_t>(o)]) continue;
            settleRest(inputs, map, piece, o);
            piece = o;
        }
        settleRest(inputs, map, piece, code);
        classify(code, to);
    }
    // A run left as code that jumps into a text or table classified after it is no code
    // either: all such runs are found first, so that no run turns to data only because it
    // jumps into another that did.
    std::vector<std::pair<int64_t, int64_t>> notCode;
    for (const auto& [from, to] : freeRuns(map)) {
        if (!readsAsCode(inputs, map, from, to)) notCode.push_back({from, to});
    }
    for (const auto& [from, to] : notCode) settleRest(inputs, map, from, to);
}

bool bytesWhereLinesMiss(DecodeInputs& inputs, ImageMap& map, const LineReferences& references) {
    const ProgramImage& image = inputs.image;
    std::vector<bool> lineStart(static_cast<size_t>(map.size), false);
    for (uint16_t address : references.lineStarts) {
        const int64_t at = offsetOf(image, address);
        if (inImage(map, at)) lineStart[static_cast<size_t>(at)] = true;
    }
    bool changed = false;
    for (const LineReference& reference : references.references) {
        if (reference.kind != REF_JSB && reference.kind != REF_JUMP && reference.kind != REF_GTO) continue;
        const int64_t line = offsetOf(image, reference.line);
        const int64_t target = offsetOf(image, reference.target);
        if (!inImage(map, line) || map.role[static_cast<size_t>(line)] != ROLE_FREE) continue;
        if (!inImage(map, target) || lineStart[static_cast<size_t>(target)]) continue;
        // The line's own bytes, up to the next line's start (or the first byte not free).
        int64_t end = line + 1;
        while (inImage(map, end) && !lineStart[static_cast<size_t>(end)] && map.role[static_cast<size_t>(end)] == ROLE_FREE)
            ++end;
        claimData(map, line, end - line, KIND_BYT, static_cast<uint16_t>(end - line));
        changed = true;
    }
    return changed;
}
