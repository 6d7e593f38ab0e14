// What the walks of the flow keep of what they prove: the paths from which the rest of a
// walk on trial fails, the first search of a walk from each routine, and the answers of what
// routines return with that are the same in every order of the search. The work of a first
// analysis stays in step with the image over images built to repeat it (a table whose every
// word starts a walk that fails, routines that call each other both ways), and the proofs
// change nothing: the map comes out the same with them as with every walk and search done
// anew.
#include "analysis/analyze.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "run/run.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t CLE = 0353;
constexpr uint8_t RTN = 0236;
constexpr uint8_t JSB = 0316;        // JSB =address
constexpr uint8_t JSB_INDEXED = 0306; // JSB X0,address
constexpr uint8_t LDMD_INDEXED = 0265; // LDMD R0,X0,address
constexpr uint8_t JMP = 0360;
constexpr uint8_t JNZ = 0366;
constexpr uint8_t LDM_LITERAL = 0251; // LDM R#,=: its literal's length follows the DRP
constexpr uint8_t DRP = 0100;        // DRP R0, up to DRP R77 at 0177
constexpr uint8_t ARP = 0000;        // ARP R0, up to ARP R77 at 0077

void putWord(Bytes& bytes, size_t at, uint32_t word) {
    bytes[at] = static_cast<uint8_t>(word);
    bytes[at + 1] = static_cast<uint8_t>(word >> 8);
}

void putCall(Bytes& bytes, size_t at, uint8_t opcode, uint32_t address) {
    bytes[at] = opcode;
    putWord(bytes, at + 1, address);
}

// A call through a table of words: ARP R0, DRP R0, LDMD R0,X0,table, JSB X0,0.
constexpr size_t TABLE_CALL_BYTES = 8;
void putTableCall(Bytes& bytes, size_t at, uint32_t table) {
    bytes[at] = ARP;
    bytes[at + 1] = DRP;
    putCall(bytes, at + 2, LDMD_INDEXED, table);
    putCall(bytes, at + 5, JSB_INDEXED, 0);
}

// A system ROM at 0 whose one vector leads to 2, which calls through a table filling the
// upper half, then RTN: the lower half is CLE to the table, into which every walk from a
// table word runs. `target` gives the word at each index of the table.
constexpr uint32_t FIRST_CLE = 3 + TABLE_CALL_BYTES;
Bytes tableIntoData(size_t size, const std::function<uint32_t(size_t)>& target) {
    Bytes bytes(size, CLE);
    putWord(bytes, 0, 2);
    putTableCall(bytes, 2, static_cast<uint32_t>(size / 2));
    bytes[2 + TABLE_CALL_BYTES] = RTN;
    for (size_t at = size / 2, n = 0; at + 1 < size; at += 2, ++n) putWord(bytes, at, target(n));
    return bytes;
}

Bytes everyWordOneStart(size_t size) {
    return tableIntoData(size, [](size_t) { return FIRST_CLE; });
}

Bytes wordsToManyStarts(size_t size) {
    return tableIntoData(size, [size](size_t n) { return static_cast<uint32_t>(FIRST_CLE + n * 7 % (size / 2 - 16)); });
}

// Routines that call each other both ways, reached from the vector's entry (each JSB to the
// next, JSB to the one before, the `tail`, RTN) in the first quarter; in the second, calls
// of them (JSB, RTN), which the words of a table in the upper half lead to, each an entry
// on trial.
Bytes callsBothWays(size_t size, const Bytes& tail) {
    Bytes bytes(size, 0);
    const size_t first = 6 + TABLE_CALL_BYTES;
    const size_t length = 7 + tail.size();
    const size_t count = (size / 4 - first) / length;
    auto routine = [&](size_t i) { return static_cast<uint32_t>(first + length * i); };
    putWord(bytes, 0, 2);
    putCall(bytes, 2, JSB, routine(0));
    putTableCall(bytes, 5, static_cast<uint32_t>(size / 2));
    bytes[5 + TABLE_CALL_BYTES] = RTN;
    for (size_t i = 0; i < count; ++i) {
        putCall(bytes, routine(i), JSB, routine(i + 1 < count ? i + 1 : i));
        putCall(bytes, routine(i) + 3, JSB, routine(i > 0 ? i - 1 : 0));
        std::copy(tail.begin(), tail.end(), bytes.begin() + routine(i) + 6);
        bytes[routine(i) + length - 1] = RTN;
    }
    std::vector<uint32_t> calls;
    for (size_t at = size / 4; at + 4 <= size / 2; at += 4) {
        putCall(bytes, at, JSB, routine(calls.size() % count));
        bytes[at + 3] = RTN;
        calls.push_back(static_cast<uint32_t>(at));
    }
    for (size_t at = size / 2, n = 0; at + 1 < size; at += 2, ++n) putWord(bytes, at, calls[n % calls.size()]);
    return bytes;
}

// Nothing known of the pointers they return with.
Bytes callsBothWaysKnowingNothing(size_t size) { return callsBothWays(size, {}); }

// Each returning with DRP R20, whatever its calls bring back.
Bytes callsBothWaysKnowingTheDrp(size_t size) { return callsBothWays(size, {DRP + 020}); }

struct Analysis {
    ImageMap map;
    FlowCounts counts;
};

Analysis analyze(const Bytes& bytes, bool keepProofs) {
    ::Run run;
    run.options.isRom = true;
    run.image.bytes = bytes;
    run.image.size = static_cast<uint32_t>(bytes.size());
    run.image.base = 0;
    run.image.end = run.image.size;
    DecodeInputs inputs = decodeInputs(run);
    FlowCache cache;
    cache.keepProofs = keepProofs;
    Analysis analysis;
    analysis.map = analyzeImage(inputs, cache);
    analysis.counts = cache.counts;
    return analysis;
}

int64_t work(const FlowCounts& counts) { return counts.steps + counts.searchSteps; }

struct GrowthCase {
    const char* what;
    Bytes (*image)(size_t size);
};

const GrowthCase GROWTH_CASES[] = {
    {"EveryWordOneStart", everyWordOneStart},
    {"WordsToManyStarts", wordsToManyStarts},
    {"CallsBothWaysKnowingNothing", callsBothWaysKnowingNothing},
    {"CallsBothWaysKnowingTheDrp", callsBothWaysKnowingTheDrp},
};

void PrintTo(const GrowthCase& c, std::ostream* out) { *out << c.what; }

class FlowWork : public testing::TestWithParam<GrowthCase> {};

// Each doubling of the image at most a little more than doubles the instructions that the
// walks and searches come to (without the proofs it fourfolds: every word walks to the
// table, every call searches all the routines again).
TEST_P(FlowWork, GrowsInStepWithTheImage) {
    int64_t before = 0;
    for (size_t size : {8192u, 16384u, 32768u}) {
        const int64_t now = work(analyze(GetParam().image(size), true).counts);
        if (before > 0) {
            EXPECT_LE(now, before * 9 / 4) << size << " bytes: " << now << " steps, " << before << " at half the size";
        }
        before = now;
    }
}

INSTANTIATE_TEST_SUITE_P(Analyze, FlowWork, testing::ValuesIn(GROWTH_CASES),
                         [](const testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.what); });

// ---- The proofs change nothing ----

// A random system ROM at 0 of code-like pieces: plain instructions, pointer prefixes, loads
// whose length follows the DRP, calls of piece starts (so routines call each other, and the
// pointers they return with are known or not), jumps, returns, tables of words behind
// indexed calls, and bytes and words at random.
Bytes randomCode(std::mt19937& rng, size_t size) {
    Bytes bytes(size, 0);
    putWord(bytes, 0, 2);
    std::vector<uint32_t> starts = {2};
    std::vector<size_t> calls, tables;
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    size_t at = 2;
    while (at + 16 < size) {
        starts.push_back(static_cast<uint32_t>(at));
        switch (pick(12)) {
        case 0: case 1: bytes[at++] = CLE; break;
        case 2: bytes[at++] = static_cast<uint8_t>(DRP + pick(2) * 040 + pick(4)); break;
        case 3: bytes[at++] = static_cast<uint8_t>(ARP + pick(2) * 040 + pick(4)); break;
        case 4:
            bytes[at++] = LDM_LITERAL;
            for (uint32_t n = 1 + pick(3); n > 0; --n) bytes[at++] = static_cast<uint8_t>(rng());
            break;
        case 5: case 6:
            calls.push_back(at);
            bytes[at] = JSB;
            at += 3;
            break;
        case 7:
            tables.push_back(at);
            at += TABLE_CALL_BYTES;
            break;
        case 8: bytes[at++] = RTN; break;
        case 9:
            bytes[at++] = pick(3) == 0 ? JMP : JNZ;
            bytes[at++] = static_cast<uint8_t>(pick(40) - 20);
            break;
        case 10: putWord(bytes, at, pick(static_cast<uint32_t>(size))); at += 2; break;
        default: bytes[at++] = static_cast<uint8_t>(rng()); break;
        }
    }
    for (size_t call : calls) putWord(bytes, call + 1, starts[pick(static_cast<uint32_t>(starts.size()))]);
    // Each table: words pointing at a few piece starts, over the pieces that follow it.
    for (size_t call : tables) {
        const size_t table = 2 + pick(static_cast<uint32_t>(size - 40));
        putTableCall(bytes, call, static_cast<uint32_t>(table));
        const uint32_t first = pick(static_cast<uint32_t>(starts.size()));
        for (size_t n = 0, words = 1 + pick(16); n < words; ++n)
            putWord(bytes, table + 2 * n, starts[(first + pick(3)) % starts.size()]);
    }
    return bytes;
}

// A random system ROM at 0 of short routines that call each other: each sets the DRP or the
// ARP or not, calls up to two of them, may load a literal (whose length follows the DRP)
// or jump over a piece, sets a pointer again or not, and returns; between them, now and
// then, bytes at random. The entry calls a few of them and, through a table of words
// pointing at routines and at random bytes, many more, each an entry on trial.
Bytes randomRoutines(std::mt19937& rng, size_t size) {
    Bytes bytes(size, CLE);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    const size_t routines = 4 + pick(60);
    const size_t tableWords = 8 + pick(40);
    const size_t table = size - 2 * tableWords;
    std::vector<uint32_t> starts;
    std::vector<size_t> calls;
    size_t at = 9 + TABLE_CALL_BYTES;
    auto pointer = [&] {
        if (pick(3) != 0) bytes[at++] = static_cast<uint8_t>((pick(2) == 0 ? DRP : ARP) + pick(3) * 010 + pick(2));
    };
    for (size_t r = 0; r < routines && at + 24 < table; ++r) {
        starts.push_back(static_cast<uint32_t>(at));
        pointer();
        for (uint32_t n = pick(3); n > 0; --n) {
            calls.push_back(at);
            at += 3;
        }
        if (pick(3) == 0) {
            bytes[at++] = LDM_LITERAL;
            bytes[at++] = static_cast<uint8_t>(rng());
            bytes[at++] = static_cast<uint8_t>(rng());
        }
        if (pick(3) == 0) {
            bytes[at++] = JNZ;
            bytes[at++] = 1;
            bytes[at++] = static_cast<uint8_t>(DRP + pick(4));
        }
        pointer();
        bytes[at++] = RTN;
        if (pick(4) == 0) {
            for (uint32_t n = 1 + pick(4); n > 0; --n) bytes[at++] = static_cast<uint8_t>(rng());
        }
    }
    for (size_t call : calls) putCall(bytes, call, JSB, starts[pick(static_cast<uint32_t>(starts.size()))]);
    putWord(bytes, 0, 2);
    putCall(bytes, 2, JSB, starts[pick(static_cast<uint32_t>(starts.size()))]);
    putTableCall(bytes, 5, static_cast<uint32_t>(table));
    putCall(bytes, 5 + TABLE_CALL_BYTES, JSB, starts[pick(static_cast<uint32_t>(starts.size()))]);
    bytes[8 + TABLE_CALL_BYTES] = RTN;
    for (size_t n = 0; n < tableWords; ++n) {
        const uint32_t word = pick(4) == 0 ? 9 + TABLE_CALL_BYTES + pick(static_cast<uint32_t>(table - 9 - TABLE_CALL_BYTES))
                                           : starts[pick(static_cast<uint32_t>(starts.size()))];
        putWord(bytes, table + 2 * n, word);
    }
    return bytes;
}

// The first difference of two maps, or "" when they are the same.
std::string mapDifference(const ImageMap& a, const ImageMap& b) {
    if (a.size != b.size) return "size";
    for (size_t at = 0; at < static_cast<size_t>(a.size); ++at) {
        const char* field = a.role[at] != b.role[at]                       ? "role"
                            : a.itemStart[at] != b.itemStart[at]           ? "itemStart"
                            : a.dataKind[at] != b.dataKind[at]             ? "dataKind"
                            : a.dataCount[at] != b.dataCount[at]           ? "dataCount"
                            : a.definitionOfRom[at] != b.definitionOfRom[at] ? "definitionOfRom"
                            : a.codeLength[at] != b.codeLength[at]         ? "codeLength"
                            : a.prefixBytes[at] != b.prefixBytes[at]       ? "prefixBytes"
                            : a.lonePrefix[at] != b.lonePrefix[at]         ? "lonePrefix"
                            : a.arp[at] != b.arp[at]                       ? "arp"
                            : a.drp[at] != b.drp[at]                       ? "drp"
                            : a.isTarget[at] != b.isTarget[at]             ? "isTarget"
                            : a.pinned[at] != b.pinned[at]                 ? "pinned"
                                                                           : nullptr;
        if (field != nullptr) return std::string(field) + " at offset " + std::to_string(at);
    }
    return "";
}

// Over random images of both kinds, the map with the proofs is the map without them, and
// each kind of proof saved work somewhere.
TEST(FlowProofs, TheMapIsTheSameWithoutThem) {
    std::mt19937 rng(8587);
    FlowCounts saved;
    for (int n = 0; n < 200; ++n) {
        const size_t size = 512 + 64 * (n % 24);
        const Bytes bytes = n % 2 == 0 ? randomCode(rng, size) : randomRoutines(rng, size);
        const Analysis with = analyze(bytes, true);
        EXPECT_EQ(mapDifference(with.map, analyze(bytes, false).map), "") << "image " << n;
        saved.failuresKnown += with.counts.failuresKnown;
        saved.searchesKnown += with.counts.searchesKnown;
        saved.orderFreeAnswers += with.counts.orderFreeAnswers;
    }
    EXPECT_GT(saved.failuresKnown, 0);
    EXPECT_GT(saved.searchesKnown, 0);
    EXPECT_GT(saved.orderFreeAnswers, 0);
}

// The images built to repeat the work, at a size where it does, come out the same too.
TEST(FlowProofs, TheBuiltImagesComeOutTheSame) {
    for (const GrowthCase& c : GROWTH_CASES) {
        const Bytes bytes = c.image(4096);
        EXPECT_EQ(mapDifference(analyze(bytes, true).map, analyze(bytes, false).map), "") << c.what;
    }
}

} // namespace
