// The analysis of a first listing (analyze.h), step by step: the entry points that the
// header, the vectors and the globals give, and the flow from them (flow.h); the data that
// the header's tables and the checksums make, code that no path reaches, and what is left,
// classified by its bytes (data_classes.h); where lines start; then the records that make
// the body decode as the flow reads it, with labels (target_labels.h), settled until it
// does. analyzeImage at the end of the file takes the steps in this order.
#include "analysis/analyze.h"

#include <string_view>
#include <vector>

#include "analysis/data_classes.h"
#include "analysis/flow.h"
#include "analysis/inline_parameters.h"
#include "analysis/target_labels.h"
#include "analysis/user_work.h"
#include "disasm/body_pass.h"
#include "inputs/header_tables.h"

namespace {

constexpr int MOST_SETTLING_ROUNDS = 16;
constexpr int MOST_STRETCH_ROUNDS = 4;
constexpr uint32_t OPTION_ROM_BASE = 060000; // system ROMs lie below

// What the steps of one analysis share.
struct Analysis {
    DecodeInputs& inputs;
    ImageMap map;
    int64_t first = 0; // the body's first offset: the bytes before it are the header's
    HeaderTables header;
    bool hasHeader = false;
    std::vector<InlineRoutine> routines; // the routines whose calls carry in-line parameters
    FlowCache& cache;
    UserWork& user; // what the user wrote in the listing analysed again (or nothing)
};

uint32_t addressOf(const ProgramImage& image, int64_t offset) {
    return static_cast<uint32_t>(static_cast<int64_t>(image.base) + offset) & 0xFFFF;
}

std::vector<PathStart> startsAt(const std::vector<int64_t>& offsets) {
    std::vector<PathStart> starts;
    for (int64_t offset : offsets) starts.push_back({offset, REGISTER_UNKNOWN, REGISTER_UNKNOWN});
    return starts;
}

// ---------------------------------------------------------------------------------------
// Step 1: the entry points and the flow from them

// The globals of the model inside the body: each a path start, and its name the label of
// its address where the label column takes it and no record carries it yet. Those of
// another ROM that shares the window are neither.
std::vector<PathStart> globalEntries(DecodeInputs& inputs, int64_t first, const std::vector<bool>& attribute) {
    std::vector<PathStart> starts;
    const ProgramImage& image = inputs.image;
    const size_t longest = labelLength(inputs.options);
    for (const GlobalSymbol& symbol : inputs.globals.entries) {
        if (symbol.isEqu != 0 || globalOfAnotherRom(symbol, image, inputs.options.isRom)) continue;
        const int64_t offset = static_cast<int64_t>(symbol.value) - static_cast<int64_t>(image.base);
        if (offset < first || offset >= static_cast<int64_t>(image.size)) continue;
        // A global on the attribute bytes of one of the image's runtime routines is no
        // routine of this image (one of another ROM that shares the window).
        if (static_cast<size_t>(offset) < attribute.size() && attribute[static_cast<size_t>(offset)]) continue;
        starts.push_back({offset, REGISTER_UNKNOWN, REGISTER_UNKNOWN});
        const std::string name = symbol.name;
        Annotation* record = findAtKey(inputs.annotations, addressKey(addressOf(image, offset)));
        if (name.empty() || name.size() > longest || countLabel(inputs.annotations, name.c_str()) > 0) continue;
        if (record != nullptr && record->label[0] != '\0') continue;
        if (record == nullptr) {
            record = insertAnnotation(inputs.annotations, inputs.options, KIND_LAB, 0, name.c_str(),
                                      addressKey(addressOf(image, offset)), nullptr, 0);
        } else {
            setLabel(inputs.annotations, *record, name.c_str());
        }
        if (record != nullptr) record->made |= MADE_LABEL;
    }
    return starts;
}

// Pins the entry points that do not read as data: no path runs across one.
void pinEntries(const DecodeInputs& inputs, ImageMap& map, const std::vector<PathStart>& starts) {
    for (const PathStart& start : starts) {
        if (inImage(map, start.offset) && !looksLikeData(inputs.image, start.offset))
            map.pinned[static_cast<size_t>(start.offset)] = true;
    }
}

// The globals that the code reached from the entry points and the globals reads or writes
// as data (LDMD R70,=CONST) and that none of its jumps, calls or GTOs leads to: a table
// or constant, not a routine. Found on a copy of the map, so that the code that such a
// global's bytes would read as leaves no trace.
std::vector<PathStart> routineGlobals(DecodeInputs& inputs, const std::vector<InlineRoutine>& routines,
                                      const ImageMap& map, FlowCache& cache, const std::vector<PathStart>& entries,
                                      const std::vector<PathStart>& globals, bool pinned) {
    ImageMap trial = map;
    if (pinned) pinEntries(inputs, trial, globals);
    followFlow(inputs, routines, trial, cache, entries, false);
    followFlow(inputs, routines, trial, cache, globals, true);
    std::vector<bool> read(static_cast<size_t>(trial.size), false), led(static_cast<size_t>(trial.size), false);
    for (int64_t o = 0; o < trial.size; ++o) {
        const size_t at = static_cast<size_t>(o);
        if (trial.role[at] != ROLE_CODE || !trial.itemStart[at] || trial.lonePrefix[at]) continue;
        const Instruction s = decodeInstruction(inputs.image, o, {trial.arp[at], trial.drp[at]});
        const int64_t target = static_cast<int64_t>(s.reference.target) - static_cast<int64_t>(inputs.image.base);
        if (!inImage(trial, target)) continue;
        if (readsDirect(s)) read[static_cast<size_t>(target)] = true;
        if (leadsToAddress(s)) led[static_cast<size_t>(target)] = true;
    }
    std::vector<PathStart> kept;
    for (const PathStart& global : globals) {
        const size_t at = static_cast<size_t>(global.offset);
        if (!read[at] || led[at]) kept.push_back(global);
    }
    return kept;
}

// The header's tables and the vectors as data, the routines they lead to as entry points,
// and the routines whose calls carry in-line parameters.
std::vector<int64_t> findEntries(Analysis& a) {
    std::vector<int64_t> entries;
    if (a.hasHeader) entries = markHeaderTables(a.inputs.image, a.header, a.map);
    for (int64_t vector : markVectors(a.inputs.image, a.map)) entries.push_back(vector);
    a.routines = findInlineRoutines(a.inputs.globals, a.inputs.options.model85);
    addReturnByteReaders(a.inputs, a.routines);
    addForwardingRoutines(a.inputs, a.cache, a.routines);
    addRoutinesThatNeverReturn(a.inputs, a.cache, a.routines);
    return entries;
}

// The flow from the entry points, then from the user's code regions (neither of which any
// path may run across), then from the globals inside the image. The system's globals inside a system ROM
// are its routines' entry points (or tables), which no path may run across; inside an
// option ROM's window they may belong to another ROM. Either way a global counts only
// where its paths agree with the rest.
void followEntries(Analysis& a, const std::vector<int64_t>& entries) {
    DecodeInputs& inputs = a.inputs;
    const std::vector<PathStart> userCode = userCodeStarts(a.user);
    pinEntries(inputs, a.map, userCode);
    const bool systemRom = inputs.options.isRom && inputs.image.base < OPTION_ROM_BASE;
    const std::vector<PathStart> globals = routineGlobals(inputs, a.routines, a.map, a.cache, startsAt(entries),
                                                          globalEntries(inputs, a.first, a.hasHeader ? attributeBytes(inputs.image, a.header) : std::vector<bool>()),
                                                          systemRom);
    if (systemRom) pinEntries(inputs, a.map, globals);
    followFlow(inputs, a.routines, a.map, a.cache, startsAt(entries), false);
    followFlow(inputs, a.routines, a.map, a.cache, userCode, false);
    followFlow(inputs, a.routines, a.map, a.cache, globals, true);
}

// ---------------------------------------------------------------------------------------
// Step 2: the data around the code, and the code that no path reaches

// The free bytes that the reached code reads or writes by their address (LDBD R36,=A) or
// indexes from (the base of LDBD R66,X65,A): data, whatever else they may look like, so no
// code that no path reaches runs across one (a table behind the code would otherwise pass
// for code); they are pinned, as an entry point is, and stay free for the classes of data.
void markReadBytes(DecodeInputs& inputs, ImageMap& map) {
    std::vector<int64_t> read;
    for (int64_t o = 0; o < map.size; ++o) {
        const size_t at = static_cast<size_t>(o);
        if (map.role[at] != ROLE_CODE || !map.itemStart[at] || map.lonePrefix[at]) continue;
        const Instruction s = decodeInstruction(inputs.image, o, {map.arp[at], map.drp[at]});
        if (!s.refers || s.opcode == OPCODE_JSB_INDEXED) continue;
        const LineReference named{0, static_cast<uint16_t>(s.reference.target), s.reference.kind, NOT_NAMED};
        if (s.reference.kind != REF_DIRECT && (s.reference.kind != REF_INDEXED || isDisplacement(named))) continue;
        read.push_back(static_cast<int64_t>(s.reference.target) - static_cast<int64_t>(inputs.image.base));
    }
    for (int64_t offset : read) {
        if (isFreeRange(map, offset, 1)) map.pinned[static_cast<size_t>(offset)] = true;
    }
}

// Code that no path reaches (called through computed addresses): each run that reads as
// code that refers to code, and each free byte that such code jumps to or calls, is an
// entry point on trial. Then the calls with in-line parameters left among them (error
// exits): the call and its parameters alone, after the rounds, so that no code is found
// from them in turn.
void findUnreachedCode(Analysis& a) {
    DecodeInputs& inputs = a.inputs;
    markReadBytes(inputs, a.map);
    for (int round = 0; round < MOST_STRETCH_ROUNDS; ++round) {
        const RoleCounts before = countRoles(a.map, a.first);
        followFlow(inputs, a.routines, a.map, a.cache, startsAt(codeLikeStretches(inputs, a.map)), true);
        followFlow(inputs, a.routines, a.map, a.cache, startsAt(freeTargets(inputs, a.map)), true);
        if (countRoles(a.map, a.first).code == before.code) break;
    }
    std::vector<PathStart> calls = startsAt(freeParameterCalls(inputs, a.map, a.routines));
    for (PathStart& call : calls) call.callOnly = true;
    followFlow(inputs, a.routines, a.map, a.cache, calls, true);
}

// The user's labels on bytes that no path reaches: code that only the user knows is
// reached (through a table or an address the flow cannot read), where its paths agree with
// the rest. A label on what the bytes' classification makes text or a table of words names
// the data; on bytes it would leave as they decode or as BYT, it is an entry.
void followUserLabels(Analysis& a) {
    std::vector<PathStart> starts = userLabelStarts(a.user, a.map);
    if (starts.empty()) return;
    ImageMap classified = a.map;
    classifyFreeBytes(a.inputs, classified);
    std::erase_if(starts, [&](const PathStart& start) {
        int64_t item = start.offset;
        while (item > 0 && classified.role[static_cast<size_t>(item)] == ROLE_DATA &&
               !classified.itemStart[static_cast<size_t>(item)])
            --item;
        const size_t at = static_cast<size_t>(item);
        return classified.role[at] == ROLE_DATA && classified.dataKind[at] != KIND_BYT;
    });
    followFlow(a.inputs, a.routines, a.map, a.cache, starts, true);
    for (const PathStart& start : starts) {
        if (a.map.role[static_cast<size_t>(start.offset)] == ROLE_FREE) a.user.unfollowed.push_back(start.offset);
    }
}

// ---------------------------------------------------------------------------------------
// Step 3: where lines start

// Cuts the data item that the offset lies inside in two there, when it is bytes, text or a
// word: a text's first part keeps its characters as ASC (an ASP's top bit is at its end, in
// the second part); a word that code reads from its second byte on is two bytes, no address.
// Zeros, a word with the ROM flag and the user's items stay whole.
void cutItemAt(ImageMap& map, int64_t target) {
    int64_t start = target;
    while (start > 0 && !map.itemStart[static_cast<size_t>(start)]) --start;
    const size_t first = static_cast<size_t>(start);
    uint8_t kind = map.dataKind[first];
    if (kind == KIND_DEF && !map.definitionOfRom[first]) kind = KIND_BYT;
    if (kind != KIND_BYT && kind != KIND_ASC && kind != KIND_ASP) return;
    int64_t end = target;
    while (inImage(map, end) && map.role[static_cast<size_t>(end)] == ROLE_DATA && !map.itemStart[static_cast<size_t>(end)])
        ++end;
    const size_t at = static_cast<size_t>(target);
    map.itemStart[at] = true;
    map.dataKind[at] = kind;
    map.definitionOfRom[at] = false;
    map.dataCount[at] = static_cast<uint16_t>(kind == KIND_ASP ? 0 : end - target);
    map.dataKind[first] = kind == KIND_ASP ? static_cast<uint8_t>(KIND_ASC) : kind;
    map.dataCount[first] = static_cast<uint16_t>(target - start);
}

// The targets of the reached instructions (what they jump to, call, index or read), of the
// DEF words of the tables and parameters, and of the code left as it decodes, that lie
// among bytes left as BYT, text or undecided (or on a reached instruction's merged
// prefixes): each starts a line, so that no reference of code or of a table lands inside
// one. A BYT or a text is cut in two there; an undecided byte becomes a target, which the
// settling gives a line of its own.
void startLinesAtTargets(DecodeInputs& inputs, ImageMap& map) {
    std::vector<int64_t> targets;
    for (int64_t o = 0; o < map.size; ++o) {
        const size_t at = static_cast<size_t>(o);
        if (!map.itemStart[at]) continue;
        if (map.role[at] == ROLE_DATA && map.dataKind[at] == KIND_DEF &&
            (!map.definitionOfRom[at] || ownRomDefinition(inputs.image, o))) {
            targets.push_back(static_cast<int64_t>(imageWord(inputs.image, o)) - static_cast<int64_t>(inputs.image.base));
        } else if (map.role[at] == ROLE_CODE && !map.lonePrefix[at]) {
            const Instruction s = decodeInstruction(inputs.image, o, {map.arp[at], map.drp[at]});
            const LineReference named{0, s.reference.target, s.reference.kind, NOT_NAMED};
            if ((leadsToAddress(s) || readsDirect(s)) && !isDisplacement(named))
                targets.push_back(static_cast<int64_t>(s.reference.target) - static_cast<int64_t>(inputs.image.base));
        }
    }
    // The code left as it decodes may come to a reached instruction past its prefixes, or
    // into bytes left as BYT.
    for (int64_t target : freeRunTargets(inputs, map)) {
        if (map.role[static_cast<size_t>(target)] != ROLE_FREE) targets.push_back(target);
    }
    // And what it reads: its bytes too start a line where they are read.
    for (int64_t target : freeRunTargets(inputs, map, true)) targets.push_back(target);
    for (int64_t target : targets) {
        if (!inImage(map, target)) continue;
        const size_t at = static_cast<size_t>(target);
        if (map.userRegion[at] == USER_DATA) continue; // the user's data stands as written
        if (map.role[at] == ROLE_FREE) {
            map.isTarget[at] = true;
            continue;
        }
        if (map.role[at] == ROLE_CODE && !map.itemStart[at] && splitMergedPrefixes(inputs.image, map, target)) {
            map.isTarget[at] = true;
            continue;
        }
        if (map.role[at] == ROLE_DATA && !map.itemStart[at]) cutItemAt(map, target);
    }
}

// ---------------------------------------------------------------------------------------
// Step 4: the records

// Gives the address the region kind (and count and ROM flag), on its record or a new one;
// none inside a region the user wrote.
void setRegion(DecodeInputs& inputs, const ImageMap& map, int64_t offset, AnnotationKind kind, uint16_t count,
               bool ofRom) {
    if (inImage(map, offset) && map.userRegion[static_cast<size_t>(offset)] != USER_NONE) return;
    const uint32_t key = addressKey(addressOf(inputs.image, offset));
    const uint8_t romFlag = ofRom ? FLAG_DEF_ROM : 0;
    Annotation* record = findAtKey(inputs.annotations, key);
    if (record == nullptr) {
        record = insertAnnotation(inputs.annotations, inputs.options, kind, romFlag, "", key, nullptr, count);
        if (record != nullptr) record->made |= MADE_REGION;
        return;
    }
    if (hasUserRegion(*record)) return;
    record->kind = kind;
    record->aux = count;
    record->flags = static_cast<uint8_t>((record->flags & ~FLAG_DEF_ROM) | romFlag);
    record->made |= MADE_REGION;
}

// Sets the register pointer that the flow carries into the line at the offset, on its
// record (a bare holder when it has none), unless the user assumes one there. Returns
// whether it changed.
bool assumePointer(DecodeInputs& inputs, int64_t offset, bool isArp, uint8_t value) {
    const uint32_t key = addressKey(addressOf(inputs.image, offset));
    Annotation* record = findAtKey(inputs.annotations, key);
    const uint8_t part = isArp ? MADE_ARP : MADE_DRP;
    if (record != nullptr) {
        const uint8_t pointer = isArp ? record->assumedArp : record->assumedDrp;
        if (pointer == value || (pointer != REGISTER_NOT_ASSUMED && !(record->made & part))) return false;
    } else {
        record = insertAnnotation(inputs.annotations, inputs.options, KIND_LAB, 0, "", key, nullptr, 0);
        if (record == nullptr) return false;
    }
    (isArp ? record->assumedArp : record->assumedDrp) = value;
    record->made |= part;
    return true;
}

// Where a region the user wrote ends and the analysis's bytes begin, a data item that runs
// on from inside the user's region starts again as bytes, so that a directive of the
// analysis's can end the user's region there.
void cutItemsAtUserRegionEnds(ImageMap& map, int64_t first) {
    for (int64_t o = first > 0 ? first : 1; o < map.size; ++o) {
        const size_t at = static_cast<size_t>(o);
        if (map.userRegion[at] != USER_NONE || map.userRegion[at - 1] == USER_NONE) continue;
        if (map.role[at] != ROLE_DATA || map.itemStart[at]) continue;
        int64_t start = o;
        while (start > 0 && !map.itemStart[static_cast<size_t>(start)]) --start;
        int64_t end = o;
        while (end < map.size && map.role[static_cast<size_t>(end)] == ROLE_DATA && (end == o || !map.itemStart[static_cast<size_t>(end)])) ++end;
        map.dataCount[static_cast<size_t>(start)] = static_cast<uint16_t>(o - start);
        map.itemStart[at] = true;
        map.dataKind[at] = KIND_BYT;
        map.dataCount[at] = static_cast<uint16_t>(end - o);
        map.definitionOfRom[at] = false;
    }
}

// The region records of the map: a .cod where code (reached, or left to decode as today)
// follows data or a lone prefix or starts the body or ends a region the user wrote, a .drp
// where lone prefixes start, and each data item's directive. Inside the user's regions
// there are none.
void writeRegions(DecodeInputs& inputs, const ImageMap& map, int64_t first) {
    for (int64_t o = first; o < map.size; ++o) {
        const size_t at = static_cast<size_t>(o);
        if (map.userRegion[at] != USER_NONE) continue;
        const bool afterData = o == first || map.role[at - 1] == ROLE_DATA || map.userRegion[at - 1] != USER_NONE;
        if (map.role[at] == ROLE_DATA) {
            if (map.itemStart[at])
                setRegion(inputs, map, o, static_cast<AnnotationKind>(map.dataKind[at]), map.dataCount[at],
                          map.definitionOfRom[at]);
        } else if (map.lonePrefix[at]) {
            // A prefix that a path jumps past is an item of its own, as .drp makes it.
            if (o == first || !map.lonePrefix[at - 1]) setRegion(inputs, map, o, KIND_DRP, 0, false);
        } else if ((afterData || (o > first && map.lonePrefix[at - 1])) &&
                   (map.role[at] == ROLE_FREE || map.itemStart[at] || map.userRegion[at - 1] != USER_NONE)) {
            setRegion(inputs, map, o, KIND_COD, 0, false);
        }
    }
}

// Labels the targets, as the analysis's own; inside the user's data only on a record that
// is there already (a new one would end a data item and start a line).
int labelTargetsOutsideUserData(DecodeInputs& inputs, const ImageMap& map, std::vector<uint16_t> targets) {
    std::erase_if(targets, [&](uint16_t address) {
        const int64_t offset = static_cast<int64_t>(address) - static_cast<int64_t>(inputs.image.base);
        return inImage(map, offset) && map.userRegion[static_cast<size_t>(offset)] == USER_DATA &&
               findAtKey(inputs.annotations, addressKey(address)) == nullptr;
    });
    return labelTargets(inputs.annotations, inputs.options, inputs.image, inputs.globals, targets, MADE_LABEL);
}

// Labels every entry point and every target of the flow that starts a line of its own.
int labelFlowTargets(DecodeInputs& inputs, const ImageMap& map) {
    std::vector<uint16_t> targets;
    for (int64_t o = 0; o < map.size; ++o) {
        const size_t at = static_cast<size_t>(o);
        if (map.isTarget[at] && map.itemStart[at]) targets.push_back(static_cast<uint16_t>(addressOf(inputs.image, o)));
    }
    return labelTargetsOutsideUserData(inputs, map, std::move(targets));
}

// ---------------------------------------------------------------------------------------
// Step 5: settling, until the body decodes as the flow reads it

// One code or data line of the body as the decoder reads it, with the register pointers
// in force when its item was begun.
struct ItemLine {
    int64_t first = 0;
    int64_t next = 0;
    int64_t prefixBytes = 0; // merged in front of an instruction's opcode
    RegisterPointers before;
};

std::vector<ItemLine> bodyLines(DecodeInputs& inputs, int64_t first) {
    std::vector<ItemLine> lines;
    readBody(inputs, addressOf(inputs.image, first), true, [&](const DisasmState& state) {
        const BodyLine& line = state.line;
        if (line.isComment) return;
        lines.push_back({line.first, line.end, hasInstruction(line) ? line.instruction.prefixBytes : 0, line.before});
    });
    return lines;
}

// One round of settling: where the body's lines are not the map's items, records are added
// or changed. Returns whether anything changed.
bool settleOnce(DecodeInputs& inputs, ImageMap& map, int64_t first) {
    const std::vector<ItemLine> lines = bodyLines(inputs, first);
    bool changed = false;
    std::vector<bool> lineStart(static_cast<size_t>(map.size), false);
    for (const ItemLine& line : lines) {
        if (!inImage(map, line.first)) continue;
        const size_t at = static_cast<size_t>(line.first);
        lineStart[at] = true;
        if (map.role[at] != ROLE_CODE || !map.itemStart[at]) continue;
        // A reached instruction: the register pointers the flow carries into it.
        bool assumed = false;
        if (map.drp[at] != REGISTER_UNKNOWN && map.drp[at] != line.before.drp) {
            assumed = true;
            if (assumePointer(inputs, line.first, false, map.drp[at])) changed = true;
        }
        if (map.arp[at] != REGISTER_UNKNOWN && map.arp[at] != line.before.arp) {
            assumed = true;
            if (assumePointer(inputs, line.first, true, map.arp[at])) changed = true;
        }
        // Its length, where the pointers do not give it: the literal's count on its .cod
        // (none inside the user's code, which decodes as the user's records say).
        const int64_t literal = map.codeLength[at] - line.prefixBytes - 1;
        if (!assumed && line.next - line.first != map.codeLength[at] && literal >= 1 && literal <= 8 &&
            map.userRegion[at] == USER_NONE) {
            setRegion(inputs, map, line.first, KIND_COD, static_cast<uint16_t>(literal), false);
            changed = true;
        }
    }
    // Items that no line starts at: the line across it ends before it, as bytes.
    size_t cover = 0;
    for (int64_t o = first; o < map.size; ++o) {
        const size_t at = static_cast<size_t>(o);
        while (cover + 1 < lines.size() && lines[cover + 1].first <= o) ++cover;
        const bool wanted = map.itemStart[at] || map.isTarget[at];
        if (!wanted || lineStart[at] || cover >= lines.size() || lines[cover].first > o) continue;
        const int64_t from = lines[cover].first;
        // A line that starts outside the image (a wrapped or shortened body) has no bytes here to mark.
        if (!inImage(map, from)) continue;
        if (map.role[static_cast<size_t>(from)] == ROLE_CODE && map.itemStart[static_cast<size_t>(from)]) continue;
        // The user's regions decode as the user wrote them.
        if (map.userRegion[static_cast<size_t>(from)] != USER_NONE || map.userRegion[at] != USER_NONE) continue;
        setRegion(inputs, map, from, KIND_BYT, static_cast<uint16_t>(o - from), false);
        for (int64_t b = from; b < o; ++b) {
            map.role[static_cast<size_t>(b)] = ROLE_DATA;
            map.itemStart[static_cast<size_t>(b)] = b == from;
        }
        map.dataKind[static_cast<size_t>(from)] = KIND_BYT;
        map.dataCount[static_cast<size_t>(from)] = static_cast<uint16_t>(o - from);
        if (map.role[at] == ROLE_DATA && map.itemStart[at]) {
            setRegion(inputs, map, o, static_cast<AnnotationKind>(map.dataKind[at]), map.dataCount[at],
                      map.definitionOfRom[at]);
        } else {
            setRegion(inputs, map, o, KIND_COD, 0, false);
        }
        changed = true;
    }
    return changed;
}

// Labels the targets of the body's lines at line starts, as --label-targets does.
int labelBodyTargets(DecodeInputs& inputs, const ImageMap& map, int64_t first) {
    LineReferences references;
    collectReferences(inputs, addressOf(inputs.image, first), references);
    const uint32_t end = inputs.image.base + inputs.image.size;
    BodyTargets targets = findBodyTargets(references, addressOf(inputs.image, first), end);
    return labelTargetsOutsideUserData(inputs, map, std::move(targets.atLineStart));
}

// Settles the records with the map, labelling the body's targets, until nothing changes.
void settle(DecodeInputs& inputs, ImageMap& map, int64_t first) {
    for (int round = 0; round < MOST_SETTLING_ROUNDS; ++round) {
        bool changed = settleOnce(inputs, map, first);
        if (labelBodyTargets(inputs, map, first) > 0) changed = true;
        if (!changed) break;
    }
}

} // namespace

std::string namesAndComments(const std::string& seedText) {
    std::string kept;
    size_t at = 0;
    while (at < seedText.size()) {
        size_t end = seedText.find('\n', at);
        end = end == std::string::npos ? seedText.size() : end + 1;
        const std::string_view line(seedText.data() + at, end - at);
        if (line.substr(0, 4) == ".lab" || line.substr(0, 4) == ".eol") kept.append(line);
        at = end;
    }
    return kept;
}

ImageMap analyzeImage(DecodeInputs& inputs) {
    FlowCache cache;
    return analyzeImage(inputs, cache);
}

ImageMap analyzeImage(DecodeInputs& inputs, FlowCache& cache) {
    UserWork none;
    return analyzeImage(inputs, cache, none);
}

ImageMap analyzeImage(DecodeInputs& inputs, FlowCache& cache, UserWork& user) {
    const ProgramImage& image = inputs.image;
    Analysis a{inputs, makeImageMap(image.size), 0, {}, false, {}, cache, user};
    a.first = static_cast<int64_t>(bodyStart(image, inputs.options.isRom)) - static_cast<int64_t>(image.base);
    for (int64_t o = 0; o < a.first && inImage(a.map, o); ++o) a.map.role[static_cast<size_t>(o)] = ROLE_DATA;
    markUserRegions(user, a.map);
    a.hasHeader = findHeaderTables(image, inputs.options, a.header);

    // 1. The entry points and the flow from them.
    followEntries(a, findEntries(a));
    // 2. The data around the code, the code that no path reaches, and what is left.
    if (a.hasHeader) {
        markAttributeBytes(image, a.header, a.map);
        markRuntimeTableTail(image, a.header, a.map);
    }
    markChecksums(image, a.map);
    findUnreachedCode(a);
    followUserLabels(a);
    classifyFreeBytes(inputs, a.map);
    // 3. Lines start at every target.
    startLinesAtTargets(inputs, a.map);
    // 4. The records, and a label for every target of the flow.
    cutItemsAtUserRegionEnds(a.map, a.first);
    writeRegions(inputs, a.map, a.first);
    labelFlowTargets(inputs, a.map);
    // 5. Settling.
    settle(inputs, a.map, a.first);
    // The last word: bytes left as they decode that, as the body now decodes, jump into a
    // line are data.
    LineReferences references;
    collectReferences(inputs, addressOf(inputs.image, a.first), references);
    if (bytesWhereLinesMiss(inputs, a.map, references)) {
        startLinesAtTargets(inputs, a.map);
        cutItemsAtUserRegionEnds(a.map, a.first);
        writeRegions(inputs, a.map, a.first);
        settle(inputs, a.map, a.first);
    }
    return std::move(a.map);
}
