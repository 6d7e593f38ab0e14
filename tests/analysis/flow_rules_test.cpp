// The analysis's rules on small system-ROM images: which bytes become instructions, where
// they start and how long they are, and which are data of what kind, as the map of the
// analysis gives them.
#include "analysis/analyze.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "run/run.h"

namespace {

constexpr uint32_t BASE = 020000;

// What the map must hold at an address: its role, whether an item starts there, and (for
// an instruction start, when not 0) its length, or (for a data item's start) its kind.
struct ExpectedByte {
    uint32_t address;
    ByteRole role;
    bool start;
    int length = 0;
    AnnotationKind kind = KIND_COD;
};

struct Global {
    const char* name;
    uint32_t value;
};

struct FlowCase {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<ExpectedByte> expected;
    std::vector<Global> globals = {}; // besides START at the image's first byte
    uint32_t base = BASE;
};

const std::vector<FlowCase> CASES = {
    // Bytes that no path reaches call the load past its DRP: they are code, and the DRP a
    // line of its own in front of the load.
    {"UnreachedCallPastAMergedPrefix",
     {0130, 0250, 1,    // 20000: START: DRP R30, LDB R30,=1
      0236,             // 20003: RTN
      0316, 1, 040,     // 20004: JSB =20001, which no path reaches
      0236},            // 20007: RTN
     {{020004, ROLE_CODE, true, 3}, {020000, ROLE_CODE, true, 1}, {020001, ROLE_CODE, true, 2}}},
    // A relative jump onto the load past its DRP, which bytes of data make by chance, makes
    // no code of the bytes around it: they are data, and the load keeps its DRP.
    {"UnreachedJumpPastAMergedPrefix",
     {0130, 0250, 1,    // 20000: START: DRP R30, LDB R30,=1
      0236,             // 20003: RTN
      0366, 0373,       // 20004: JNZ 20001, which no path reaches
      0236},            // 20006: RTN
     {{020004, ROLE_DATA, true, 0, KIND_BYT}, {020000, ROLE_CODE, true, 3}, {020001, ROLE_CODE, false}}},
    // The same call from bytes left as they decode (their last JSB runs into the RTN that
    // START jumps to, so no path takes them): the load still starts a line.
    {"UndecidedCallPastAMergedPrefix",
     {0130, 0250, 1,    // 20000: START: DRP R30, LDB R30,=1
      0360, 4,          // 20003: JMP 20011
      0316, 1, 040,     // 20005: JSB =20001
      0316,             // 20010: a JSB across the RTN
      0236,             // 20011: RTN
      0377},            // 20012: its last byte (an address outside the image)
     {{020005, ROLE_FREE, false}, {020000, ROLE_CODE, true, 1}, {020001, ROLE_CODE, true, 2}}},
    // The load is reached by the JNZ with DRP R22 and behind a call, where nothing is known
    // of the pointers: the jump's DRP gives its literal two bytes.
    {"JumpBeforeThePathBehindACall",
     {0122, 0250, 1,    // 20000: START: LDB R22,=1
      0366, 3,          // 20003: JNZ 20010
      0316, 020, 040,   // 20005: JSB =20020
      0251, 034, 0100,  // 20010: LDM R22,=40034
      0236,             // 20013: RTN
      0, 0, 0, 0,       // 20014: zero fill
      0236},            // 20020: RTN
     {{020010, ROLE_CODE, true, 3}, {020012, ROLE_CODE, false}, {020013, ROLE_CODE, true, 1}}},
    // Bytes that no path takes (the JOD runs into the RTN) read as code that refers to
    // START; but the listing decodes them with the DRP R40 of the line above, as a load of
    // eight literal bytes and a JMP into the middle of START's line: the JMP is data, the
    // load in front of it stays as it decodes.
    {"UndecidedCodeThatJumpsIntoALine",
     {0140, 0250, 1,    // 20000: START: LDB R40,=1
      0360, 013,        // 20003: JMP 20020
      0251, 1,          // 20005: LDM R#,=1 with no DRP known
      0366, 0367,       // 20007: JNZ START
      0202, 0202, 0202, 0202,
      0361, 0360,       // 20015: JNO 17777, outside the image
      0362, 0236},      // 20017: JOD across the RTN at 20020
     {{020016, ROLE_DATA, true, 0, KIND_BYT}, {020017, ROLE_DATA, false}, {020005, ROLE_FREE, false},
      {020020, ROLE_CODE, true, 1}}},
    // The routine returns with DRP R22 from its own RTN; its GTO leaves for START, whose
    // RTN would not agree: the load behind its call takes a two-byte literal.
    {"CallLeavesTheRoutinesReturnPointers",
     {0316, 020, 040,   // 20000: START: JSB =20020
      0251, 034, 0100,  // 20003: LDM R22,=40034
      0236,             // 20006: RTN
      0, 0, 0, 0, 0, 0, 0, 0, 0,
      0122, 0250, 1,    // 20020: LDB R22,=1
      0367, 1,          // 20023: JZR 20026
      0236,             // 20025: RTN
      0104, 0251, 0377, 037}, // 20026: GTO START
     {{020003, ROLE_CODE, true, 3}, {020006, ROLE_CODE, true, 1}}},
    // An option ROM whose first keyword's routine comes to the load only behind a call,
    // and whose second one jumps to it with DRP R22: the routines are walked together, so
    // the jump decides the literal's length whichever routine comes first.
    {"JumpOfALaterRoutineBeforeThePathBehindACall",
     {050, 0327,                       // 60000: ROM number and complement
      014, 0140, 026, 0140,            // RUNTIM 60014, TOKENS 60026
      022, 0140, 031, 0140, 032, 0140, // PARSE 60022, ERMSGS 60031, INIT 60032
      0, 0, 034, 0140, 044, 0140,      // 60014: RUNTIM: A's routine 60034, B's 60044
      0, 0, 0, 0,                      // 60022: PARSE
      0301, 0302, 0377,                // 60026: TOKENS: A, B
      0377,                            // 60031: ERMSGS
      0236,                            // 60032: INIT: RTN
      0241,                            // 60033: A's attribute byte
      0316, 032, 0140,                 // 60034: JSB =INIT
      0251, 034, 0100,                 // 60037: LDM R22,=40034
      0236,                            // 60042: RTN
      0241,                            // 60043: B's attribute byte
      0122, 0250, 1,                   // 60044: LDB R22,=1
      0360, 0366},                     // 60047: JMP 60037
     {{060037, ROLE_CODE, true, 3}, {060041, ROLE_CODE, false}, {060042, ROLE_CODE, true, 1}},
     {},
     060000},
    // INIT calls a routine of its own ROM (050) through ROMJSB: the routine, which nothing
    // else reaches and which refers to no code, is code.
    {"RomjsbOfTheImagesOwnRoutine",
     {050, 0327, 014, 0140, 020, 0140,  // ROM number; RUNTIM 60014, TOKENS 60020
      016, 0140, 021, 0140, 022, 0140,  // PARSE 60016, ERMSGS 60021, INIT 60022
      0, 0, 0, 0, 0377, 0377,           // 60014: RUNTIM, PARSE, TOKENS, ERMSGS
      0316, 0376, 011, 032, 0140, 050,  // 60022: INIT: JSB =ROMJSB, DEF 60032, ROM 050
      0236,                             // 60030: RTN
      0377,                             // 60031: nothing reaches this
      0122, 0250, 1, 0236},             // 60032: LDB R22,=1; RTN
     {{060025, ROLE_DATA, true, 0, KIND_DEF}, {060032, ROLE_CODE, true, 3}},
     {{"ROMJSB", 04776}},
     060000},
    // Bytes left as they decode jump into the middle of bytes left as BYT (a trial path
    // from there runs into the RTN): the BYT is cut there.
    {"UndecidedJumpIntoLeftOverBytes",
     {0360, 024,        // 20000: START: JMP 20026
      0366, 0374,       // 20002: JNZ START
      0360, 010,        // 20004: JMP 20016
      0110, 0105, 0114, 0114, 0117, // 20006: "HELLO"
      1, 0316, 0316, 0316, 0316, 0316, 0316, 0316, 0316, 0316, 0316,
      0236},            // 20026: RTN
     {{020002, ROLE_FREE, false}, {020013, ROLE_DATA, true, 0, KIND_BYT}, {020016, ROLE_DATA, true, 0, KIND_BYT}}},
    // Error exits that no path reaches, in bytes whose last call runs into the RTN (so no
    // path takes them whole): each call's error number is data.
    {"UnreachedErrorCallsTakeTheirParameters",
     {0360, 012,           // 20000: START: JMP 20014
      0316, 0224, 020, 032, // 20002: JSB =ERROR, error 32
      0316, 0224, 020, 023, // 20006: JSB =ERROR, error 23
      0202, 0316,          // 20012: ERB, a JSB across the RTN
      0236, 0},            // 20014: RTN
     {{020002, ROLE_CODE, true, 3}, {020005, ROLE_DATA, true, 0, KIND_BYT},
      {020006, ROLE_CODE, true, 3}, {020011, ROLE_DATA, true, 0, KIND_BYT}},
     {{"ERROR", 010224}}},
    // Among bytes that are no code (their JMP lands inside START's load), the word behind
    // a JSB opcode is the call's address, not a DEF word of a table.
    {"WordBehindAJsbOpcodeIsNoTableWord",
     {0130, 0250, 1,    // 20000: START: LDB R30,=1
      0360, 5,          // 20003: JMP 20012
      0316, 0, 040,     // 20005: JSB =START
      0360, 0370,       // 20010: JMP 20002
      0236},            // 20012: RTN
     {{020005, ROLE_DATA, true, 0, KIND_BYT}, {020006, ROLE_DATA, false}}},
    // A table of addresses, two of them routines of another ROM, whose bytes also read as
    // letters: DEF words all, the first ones before the text they would make.
    {"AddressTableOfOtherRomsRoutines",
     {0236,             // 20000: START: RTN
      0101, 0101,       // 20001: DEF LTCUR
      0102, 0102,       // 20003: DEF RTCUR
      0, 040},          // 20005: DEF START
     {{020001, ROLE_DATA, true, 0, KIND_DEF}, {020003, ROLE_DATA, true, 0, KIND_DEF},
      {020005, ROLE_DATA, true, 0, KIND_DEF}},
     {{"LTCUR", 040501}, {"RTCUR", 041102}}},
};

void PrintTo(const FlowCase& c, std::ostream* out) { *out << c.what; }

class FlowRules : public testing::TestWithParam<FlowCase> {};

TEST_P(FlowRules, MapShowsTheRule) {
    const FlowCase& c = GetParam();
    ::Run run;
    run.image.bytes = c.bytes;
    run.image.size = static_cast<uint32_t>(c.bytes.size());
    run.image.base = c.base;
    run.image.romNumber = c.base == BASE ? 0 : c.bytes[0]; // an option ROM's first byte
    run.image.end = c.base + run.image.size;
    std::vector<Global> globals = {{"START", c.base}};
    globals.insert(globals.end(), c.globals.begin(), c.globals.end());
    for (const Global& global : globals) {
        GlobalSymbol symbol;
        std::strcpy(symbol.name, global.name);
        symbol.value = global.value;
        addGlobal(run.globals, symbol);
    }
    DecodeInputs inputs = decodeInputs(run);
    const ImageMap map = analyzeImage(inputs);
    for (const ExpectedByte& e : c.expected) {
        const size_t at = e.address - c.base;
        EXPECT_EQ(map.role[at], e.role) << std::oct << e.address;
        EXPECT_EQ(map.itemStart[at], e.start) << std::oct << e.address;
        if (e.length != 0) {
            EXPECT_EQ(map.codeLength[at], e.length) << std::oct << e.address;
        }
        if (e.role == ROLE_DATA && e.start) {
            EXPECT_EQ(map.dataKind[at], e.kind) << std::oct << e.address;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Analyze, FlowRules, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.what); });

} // namespace
