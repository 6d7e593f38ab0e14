// Matching the body lines of two revisions: lines with their two hashes, then unique runs,
// longest common sequences in small gaps, and the check for islands.
#include "analysis/carry_match.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "base/hashing.h"
#include "disasm/body_pass.h"

namespace {

// A run of this many lines found once on each side ties them.
constexpr size_t ANCHOR_LINES = 4;
// A gap without such runs is aligned line by line up to this many cells of the table.
constexpr size_t COMMON_SEQUENCE_CELLS = 4'000'000;

constexpr uint8_t MASKED_BYTE_MARK = 0xFF;

uint64_t hashByte(uint64_t hash, uint8_t byte) {
    const char c = static_cast<char>(byte);
    return hashBytes(hash, &c, 1);
}

bool insideImage(const ProgramImage& image, uint32_t address) {
    return address >= image.base && address < image.end;
}

// The line's address operand: where it stands at the item's end, and what it names. A
// two-byte literal into the image's range is taken as an address too (a table's address
// loaded into a register), whether or not the listing names it.
struct NamedOperand {
    bool present = false;
    uint32_t bytes = 0; // how many bytes at the item's end hold it
    uint16_t target = 0;
    const char* globalName = nullptr;
};

NamedOperand namedOperand(const ProgramImage& image, const BodyLine& line) {
    NamedOperand operand;
    if (line.refers) {
        operand.target = line.reference.target;
        operand.bytes = line.reference.kind == REF_JUMP ? 1 : 2;
        operand.present = true;
        if (line.name.naming == NAMED_BY_GLOBAL) operand.globalName = line.name.text;
        else if (!insideImage(image, operand.target)) operand.present = false;
        return operand;
    }
    if (!hasInstruction(line)) return operand;
    const Instruction& insn = line.instruction;
    for (int k = 0; k < insn.operandCount && k < MOST_OPERANDS; ++k) {
        const InstructionOperand& o = insn.operands[k];
        if (o.kind != OPERAND_LITERAL || o.length != 2) continue;
        const uint16_t value = static_cast<uint16_t>(o.value);
        if (!insideImage(image, value)) continue;
        operand.present = true;
        operand.bytes = 2;
        operand.target = value;
    }
    return operand;
}

CarryLine carryLine(const ProgramImage& image, const BodyLine& line) {
    CarryLine carried;
    carried.address = line.address;
    carried.length = static_cast<uint32_t>(line.end - line.first);
    const NamedOperand operand = namedOperand(image, line);
    const int64_t maskFrom = operand.present ? line.end - operand.bytes : line.end;
    uint64_t exact = hashByte(HASH_START, static_cast<uint8_t>(line.kind));
    uint64_t shape = exact;
    for (int64_t offset = line.first; offset < line.end; ++offset) {
        const uint8_t byte = imageByte(image, offset);
        exact = hashByte(exact, byte);
        shape = hashByte(shape, offset < maskFrom ? byte : MASKED_BYTE_MARK);
    }
    if (operand.globalName != nullptr) {
        for (const char* c = operand.globalName; *c != '\0'; ++c) shape = hashByte(shape, static_cast<uint8_t>(*c));
    }
    carried.exact = exact;
    carried.shape = shape;
    carried.refersInside = operand.present && insideImage(image, operand.target);
    carried.target = operand.target;
    return carried;
}

struct Aligner {
    const std::vector<CarryLine>& old;
    const std::vector<CarryLine>& now;
    CarryMatch& match;
    bool byShape = false;

    uint64_t keyOld(size_t i) const { return byShape ? old[i].shape : old[i].exact; }
    uint64_t keyNew(size_t j) const { return byShape ? now[j].shape : now[j].exact; }
    bool free(size_t i, size_t j) const { return match.newOf[i] < 0 && match.oldOf[j] < 0; }
    void tie(size_t i, size_t j) {
        match.newOf[i] = static_cast<int32_t>(j);
        match.oldOf[j] = static_cast<int32_t>(i);
        match.quality[i] = old[i].exact == now[j].exact ? MATCH_EXACT : MATCH_MASKED;
    }
};

// A half-open range of old lines and one of new lines.
struct Gap {
    size_t i0, i1, j0, j1;
    bool empty() const { return i0 >= i1 || j0 >= j1; }
};

uint64_t runKey(const std::vector<CarryLine>& lines, size_t at, bool byShape) {
    uint64_t hash = HASH_START;
    for (size_t k = at; k < at + ANCHOR_LINES; ++k) {
        const uint64_t key = byShape ? lines[k].shape : lines[k].exact;
        hash = hashBytes(hash, reinterpret_cast<const char*>(&key), sizeof key);
    }
    return hash;
}

struct RunSeen {
    size_t count = 0;
    size_t at = 0;
};

// The pairs of runs found once in each range, as a chain ascending on both sides (the
// longest such chain).
std::vector<std::pair<size_t, size_t>> anchorChain(const Aligner& a, const Gap& gap) {
    std::unordered_map<uint64_t, RunSeen> oldRuns;
    std::unordered_map<uint64_t, RunSeen> newRuns;
    for (size_t i = gap.i0; i + ANCHOR_LINES <= gap.i1; ++i) {
        RunSeen& seen = oldRuns[runKey(a.old, i, a.byShape)];
        ++seen.count;
        seen.at = i;
    }
    for (size_t j = gap.j0; j + ANCHOR_LINES <= gap.j1; ++j) {
        RunSeen& seen = newRuns[runKey(a.now, j, a.byShape)];
        ++seen.count;
        seen.at = j;
    }
    std::vector<std::pair<size_t, size_t>> pairs;
    for (const auto& [key, seen] : oldRuns) {
        if (seen.count != 1) continue;
        const auto found = newRuns.find(key);
        if (found != newRuns.end() && found->second.count == 1) pairs.emplace_back(seen.at, found->second.at);
    }
    std::sort(pairs.begin(), pairs.end());
    // The longest chain ascending in the new lines too (patience sorting).
    std::vector<size_t> tails;              // index into pairs of the chain's last, by length
    std::vector<size_t> before(pairs.size()); // its predecessor in the chain
    for (size_t p = 0; p < pairs.size(); ++p) {
        const auto place = std::lower_bound(tails.begin(), tails.end(), pairs[p].second,
                                            [&](size_t t, size_t value) { return pairs[t].second < value; });
        before[p] = place == tails.begin() ? p : *(place - 1);
        if (place == tails.end()) tails.push_back(p);
        else *place = p;
    }
    std::vector<std::pair<size_t, size_t>> chain;
    if (tails.empty()) return chain;
    for (size_t p = tails.back();; p = before[p]) {
        chain.push_back(pairs[p]);
        if (before[p] == p) break;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// Ties the anchors' lines, keeping every tie ascending on both sides; false for none.
bool tieAnchors(Aligner& a, const Gap& gap) {
    bool tied = false;
    size_t nextNew = gap.j0;
    size_t nextOld = gap.i0;
    for (const auto& [i0, j0] : anchorChain(a, gap)) {
        for (size_t k = 0; k < ANCHOR_LINES; ++k) {
            const size_t i = i0 + k;
            const size_t j = j0 + k;
            if (i < nextOld || j < nextNew || !a.free(i, j)) continue;
            a.tie(i, j);
            nextOld = i + 1;
            nextNew = j + 1;
            tied = true;
        }
    }
    return tied;
}

// Lets each tie grow over the equal lines next to it.
void extendTies(Aligner& a, const Gap& gap) {
    for (size_t i = gap.i0; i < gap.i1; ++i) {
        if (a.match.newOf[i] < 0) continue;
        size_t j = static_cast<size_t>(a.match.newOf[i]);
        for (size_t bi = i, bj = j; bi > gap.i0 && bj > gap.j0 && a.free(bi - 1, bj - 1) &&
                                    a.keyOld(bi - 1) == a.keyNew(bj - 1);
             --bi, --bj)
            a.tie(bi - 1, bj - 1);
        while (i + 1 < gap.i1 && j + 1 < gap.j1 && a.free(i + 1, j + 1) && a.keyOld(i + 1) == a.keyNew(j + 1)) {
            a.tie(++i, ++j);
        }
    }
}

// The longest common sequence of the gap's lines, tied.
void tieCommonSequence(Aligner& a, const Gap& gap) {
    const size_t n = gap.i1 - gap.i0;
    const size_t m = gap.j1 - gap.j0;
    if (n * m > COMMON_SEQUENCE_CELLS) return;
    const size_t width = m + 1;
    std::vector<uint32_t> rest((n + 1) * width, 0); // the sequence's length from (i, j) on
    for (size_t i = n; i-- > 0;) {
        for (size_t j = m; j-- > 0;) {
            uint32_t& cell = rest[i * width + j];
            if (a.keyOld(gap.i0 + i) == a.keyNew(gap.j0 + j))
                cell = rest[(i + 1) * width + j + 1] + 1;
            else
                cell = std::max(rest[(i + 1) * width + j], rest[i * width + j + 1]);
        }
    }
    for (size_t i = 0, j = 0; i < n && j < m;) {
        if (a.keyOld(gap.i0 + i) == a.keyNew(gap.j0 + j) && rest[i * width + j] == rest[(i + 1) * width + j + 1] + 1) {
            a.tie(gap.i0 + i, gap.j0 + j);
            ++i;
            ++j;
        } else if (rest[(i + 1) * width + j] >= rest[i * width + j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
}

// The gaps between the ties inside the range.
std::vector<Gap> gapsIn(const Aligner& a, const Gap& range) {
    std::vector<Gap> gaps;
    size_t i0 = range.i0;
    size_t j0 = range.j0;
    for (size_t i = range.i0; i < range.i1; ++i) {
        if (a.match.newOf[i] < 0) continue;
        const size_t j = static_cast<size_t>(a.match.newOf[i]);
        gaps.push_back({i0, i, j0, j});
        i0 = i + 1;
        j0 = j + 1;
    }
    gaps.push_back({i0, range.i1, j0, range.j1});
    return gaps;
}

void alignRange(Aligner& a, const Gap& range) {
    if (range.empty()) return;
    if (!tieAnchors(a, range)) {
        tieCommonSequence(a, range);
        return;
    }
    extendTies(a, range);
    for (const Gap& gap : gapsIn(a, range)) alignRange(a, gap);
}

int64_t shiftOf(const CarryMatch& match, const std::vector<CarryLine>& old, const std::vector<CarryLine>& now,
                size_t i) {
    return static_cast<int64_t>(now[static_cast<size_t>(match.newOf[i])].address) - old[i].address;
}

// Marks the short runs that shift alone.
void markIslands(CarryMatch& match, const std::vector<CarryLine>& old, const std::vector<CarryLine>& now) {
    struct Run {
        size_t first, end;
        int64_t shift;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < old.size(); ++i) {
        if (match.newOf[i] < 0) continue;
        const int64_t shift = shiftOf(match, old, now, i);
        if (!runs.empty() && runs.back().end == i && match.newOf[i - 1] + 1 == match.newOf[i] && runs.back().shift == shift)
            runs.back().end = i + 1;
        else
            runs.push_back({i, i + 1, shift});
    }
    for (size_t r = 0; r < runs.size(); ++r) {
        if (runs[r].end - runs[r].first >= ISLAND_LINES) continue;
        const bool hasBefore = r > 0;
        const bool hasAfter = r + 1 < runs.size();
        if (!hasBefore && !hasAfter) continue;
        if (hasBefore && runs[r - 1].shift == runs[r].shift) continue;
        if (hasAfter && runs[r + 1].shift == runs[r].shift) continue;
        for (size_t i = runs[r].first; i < runs[r].end; ++i) match.island[i] = true;
    }
}

} // namespace

std::vector<CarryLine> carryLines(DecodeInputs& inputs) {
    std::vector<CarryLine> lines;
    readBody(inputs, bodyStart(inputs.image, inputs.options.isRom), true, [&](DisasmState& state) {
        if (!state.line.isComment) lines.push_back(carryLine(inputs.image, state.line));
    });
    return lines;
}

CarryMatch matchLines(const std::vector<CarryLine>& old, const std::vector<CarryLine>& now) {
    CarryMatch match;
    match.newOf.assign(old.size(), -1);
    match.oldOf.assign(now.size(), -1);
    match.quality.assign(old.size(), MATCH_NONE);
    match.island.assign(old.size(), false);
    Aligner a{old, now, match};
    const Gap whole{0, old.size(), 0, now.size()};
    alignRange(a, whole);
    a.byShape = true;
    for (const Gap& gap : gapsIn(a, whole)) alignRange(a, gap);
    markIslands(match, old, now);
    return match;
}

int32_t lineHolding(const std::vector<CarryLine>& lines, uint32_t address) {
    const auto after = std::upper_bound(lines.begin(), lines.end(), address,
                                        [](uint32_t value, const CarryLine& line) { return value < line.address; });
    if (after == lines.begin()) return -1;
    const CarryLine& line = *(after - 1);
    if (address >= line.address + std::max<uint32_t>(line.length, 1)) return -1;
    return static_cast<int32_t>(after - lines.begin() - 1);
}
