// The analysis's rules on small system-ROM images: which bytes become instructions, where
// they start and how long they are, and which are data of what kind, as the map of the
// analysis gives them.
#include "analysis/analyze.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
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

// ROM 0 with two keywords, whose runtime table (060015) has a word for each of the 256
// tokens and whose parse table (060613) words for tokens 65 to 163, as the system indexes
// them: token 200's routine (061336) and token 100's parse routine (061344) are code,
// though no keyword of the table is theirs.
std::vector<uint8_t> romZero() {
    std::vector<uint8_t> bytes(01350 - 0, 0);
    auto word = [&](uint32_t address, uint32_t value) {
        bytes[address - 060000] = static_cast<uint8_t>(value);
        bytes[address - 060000 + 1] = static_cast<uint8_t>(value >> 8);
    };
    bytes[1] = 0377;
    const uint32_t runtime = 060015, parse = 060613, noSuchToken = 061324;
    for (uint32_t token = 0; token < 256; ++token) word(runtime + 2 * token, token == 200 ? 061336 : noSuchToken);
    for (uint32_t token = 65; token <= 163; ++token) word(parse + 2 * token, token == 100 ? 061344 : noSuchToken);
    word(060002, runtime);
    word(060004, 061325); // TOKENS: "A", "B", the end
    word(060006, parse);
    word(060010, 061330); // ERMSGS: the end
    word(060012, 061331); // INIT: RTN
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pieces = {
        {061324, {0236}},                     // the routine of tokens without one: RTN
        {061325, {0301, 0302, 0377, 0377}},   // TOKENS, ERMSGS
        {061331, {0236}},                     // INIT
        {061336, {0130, 0250, 1, 0236}},      // token 200's routine: LDB R30,=1; RTN
        {061344, {0131, 0250, 2, 0236}},      // token 100's parse routine: LDB R31,=2; RTN
    };
    for (const auto& [address, piece] : pieces)
        std::copy(piece.begin(), piece.end(), bytes.begin() + (address - 060000));
    return bytes;
}

// An option ROM of the given number with empty tables, whose INIT returns at once; behind
// it a call of 60040 and a RTN that no path reaches, a text, and at 60040 bytes that read
// as no code of their own.
std::vector<uint8_t> windowCall(uint8_t number) {
    return {number, static_cast<uint8_t>(0377 - number),
            014, 0140, 020, 0140,            // RUNTIM 60014, TOKENS 60020
            016, 0140, 021, 0140, 022, 0140, // PARSE 60016, ERMSGS 60021, INIT 60022
            0, 0, 0, 0, 0377, 0377,          // 60014: RUNTIM, PARSE, TOKENS, ERMSGS
            0236,                            // 60022: INIT: RTN
            0316, 040, 0140,                 // 60023: JSB =60040
            0236,                            // 60026: RTN
            'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', // 60027: a text
            0377, 0377, 0377};               // 60040
}

const std::vector<FlowCase> CASES = {
    {"RomZerosTokenTables",
     romZero(),
     {{061013, ROLE_DATA, true, 0, KIND_DEF}, {061123, ROLE_DATA, true, 0, KIND_DEF},
      {061321, ROLE_DATA, true, 0, KIND_DEF}, {061336, ROLE_CODE, true, 3}, {061344, ROLE_CODE, true, 3}},
     {},
     060000},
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
    // Bytes that no path reaches call an address of the window that a global names: in ROM
    // 50 the global is ROM 0's, so the call leads to nothing known and they are data; in
    // ROM 0 it is a routine of the system, and they stay as they decode.
    {"UnreachedCallOfAnotherRomsGlobalInTheWindow",
     windowCall(050),
     {{060023, ROLE_DATA, true, 0, KIND_BYT}, {060024, ROLE_DATA, false}},
     {{"OTHER", 060040}},
     060000},
    {"UnreachedCallOfRomZerosGlobalInRomZero",
     windowCall(0),
     {{060023, ROLE_FREE, false}, {060040, ROLE_DATA, true, 0, KIND_BYT}},
     {{"OTHER", 060040}},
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
    // ERROR+ returns to its caller's caller: behind its error number, the bytes of a word
    // that points at START are no code. ERROR comes back behind its number.
    {"ErrorPlusEndsThePath",
     {0316, 0211, 015, 7,  // 20000: START: JSB =ERROR+, error 7
      0, 040,              // 20004: DEF START
      0236},               // 20006: RTN
     {{020004, ROLE_DATA, true, 0, KIND_DEF}},
     {{"ERROR+", 06611}}},
    {"ErrorReturnsBehindItsNumber",
     {0316, 0215, 015, 7,  // 20000: START: JSB =ERROR, error 7
      0130, 0250, 1,       // 20004: LDB R30,=1
      0236},               // 20007: RTN
     {{020003, ROLE_DATA, true, 0, KIND_BYT}, {020004, ROLE_CODE, true, 3}, {020007, ROLE_CODE, true, 1}},
     {{"ERROR", 06615}}},
    // The model's ERROR+ without any global naming it; and a routine of the image that
    // jumps to it ends the path of its callers too.
    {"ErrorPlusOfTheModelWithoutNames",
     {0316, 0211, 015, 7,  // 20000: START: JSB =6611, error 7
      0, 040,              // 20004: DEF START
      0236},               // 20006: RTN
     {{020003, ROLE_DATA, true, 0, KIND_BYT}, {020004, ROLE_DATA, true, 0, KIND_DEF}}},
    {"CallOfARoutineThatGoesToErrorPlus",
     {0316, 011, 040, 7,   // 20000: START: JSB =20011, error 7
      0, 040,              // 20004: DEF START
      0236, 0, 0,          // 20006: RTN, zero fill
      0104, 0251, 0210, 015}, // 20011: GTO ERROR+
     {{020003, ROLE_DATA, true, 0, KIND_BYT}, {020004, ROLE_DATA, true, 0, KIND_DEF},
      {020011, ROLE_CODE, true}}},
    // A routine that loads the stack pointer from memory before its RTN returns to where
    // the stack was saved: behind its call, the word that points at START is no code.
    {"StackReloadedNeverComesBack",
     {0316, 010, 040,           // 20000: START: JSB =20010
      0, 040, 0236, 0, 0,       // 20003: DEF START, RTN, zero fill
      0106, 0261, 0174, 0202,   // 20010: LDMD R6,=101174
      0236},                    // 20014: RTN
     {{020003, ROLE_DATA, true, 0, KIND_DEF}, {020010, ROLE_CODE, true, 4}}},
    // The same load of what the routine stored there itself comes back.
    {"StackSavedAndReloadedComesBack",
     {0316, 010, 040,           // 20000: START: JSB =20010
      0130, 0250, 1, 0236, 0,   // 20003: LDB R30,=1; RTN, zero fill
      0106, 0263, 0174, 0202,   // 20010: STMD R6,=101174
      0106, 0261, 0174, 0202,   // 20014: LDMD R6,=101174
      0236},                    // 20020: RTN
     {{020003, ROLE_CODE, true, 3}}},
    // One path returns before the load, one after it (both by the same RTN): the routine
    // comes back.
    {"OnePathReturnsBeforeTheReload",
     {0316, 010, 040,           // 20000: START: JSB =20010
      0130, 0250, 1, 0236, 0,   // 20003: LDB R30,=1; RTN, zero fill
      0366, 4,                  // 20010: JNZ 20016
      0106, 0261, 0174, 0202,   // 20012: LDMD R6,=101174
      0236},                    // 20016: RTN
     {{020003, ROLE_CODE, true, 3}}},
    // POMD R0,-R6 takes the return address that the call pushed; the RTN pops the next
    // one, the caller's caller's.
    {"ReturnAddressDroppedNeverComesBack",
     {0316, 010, 040,           // 20000: START: JSB =20010
      0, 040, 0236, 0, 0,       // 20003: DEF START, RTN, zero fill
      0140, 012, 0345,          // 20010: PUMD R40,+R12
      0100, 006, 0343,          // 20013: POMD R0,-R6
      0236},                    // 20016: RTN
     {{020003, ROLE_DATA, true, 0, KIND_DEF}, {020013, ROLE_CODE, true, 3}}},
    // A pop of what the routine pushed, or of eight bytes, leaves the return address.
    {"PopOfWhatWasPushedComesBack",
     {0316, 010, 040,           // 20000: START: JSB =20010
      0130, 0250, 1, 0236, 0,   // 20003: LDB R30,=1; RTN, zero fill
      0136, 006, 0345,          // 20010: PUMD R36,+R6
      0136, 006, 0343,          // 20013: POMD R36,-R6
      0236},                    // 20016: RTN
     {{020003, ROLE_CODE, true, 3}}},
    {"PopOfEightBytesComesBack",
     {0316, 010, 040,           // 20000: START: JSB =20010
      0130, 0250, 1, 0236, 0,   // 20003: LDB R30,=1; RTN, zero fill
      0140, 006, 0343,          // 20010: POMD R40,-R6
      0236},                    // 20013: RTN
     {{020003, ROLE_CODE, true, 3}}},
    // An error exit that reports its error, then falls into code that drops the return
    // address: its callers end behind the call.
    {"ErrorExitFallsIntoTheDrop",
     {0316, 010, 040,           // 20000: START: JSB =20010
      0, 040, 0236, 0, 0,       // 20003: DEF START, RTN, zero fill
      0316, 0215, 015, 4,       // 20010: JSB =ERROR, error 4
      0100, 006, 0343,          // 20014: POMD R0,-R6
      0236},                    // 20017: RTN
     {{020003, ROLE_DATA, true, 0, KIND_DEF}, {020013, ROLE_DATA, true, 0, KIND_BYT}},
     {{"ERROR", 06615}}},
    // A routine whose last act is a call of one that reloads the stack never comes back
    // either: the RTN behind that call is no path's.
    {"CallOfAReloaderNeverComesBack",
     {0316, 010, 040,           // 20000: START: JSB =20010
      0, 040, 0236, 0, 0,       // 20003: DEF START, RTN, zero fill
      0316, 020, 040,           // 20010: JSB =20020
      0236, 0, 0, 0, 0,         // 20013: RTN, zero fill
      0106, 0261, 0174, 0202,   // 20020: LDMD R6,=101174
      0236},                    // 20024: RTN
     {{020003, ROLE_DATA, true, 0, KIND_DEF}, {020013, ROLE_DATA, true, 0, KIND_BYT}}},
    // But one that calls a routine that drops the return address returns, through that
    // routine's RTN, to its own caller: only the path of that call ends.
    {"CallOfADropperReturnsToItsCaller",
     {0316, 010, 040,           // 20000: START: JSB =20010
      0130, 0250, 1, 0236, 0,   // 20003: LDB R30,=1; RTN, zero fill
      0316, 020, 040,           // 20010: JSB =20020
      0, 040, 0236, 0, 0,       // 20013: DEF START, RTN, zero fill
      0100, 006, 0343, 0236},   // 20020: POMD R0,-R6; RTN
     {{020003, ROLE_CODE, true, 3}, {020013, ROLE_DATA, true, 0, KIND_DEF}}},
    // JSB X22,20010 calls the code at 20010 plus the index: fragments that each set the
    // DRP and return, not a table of words. The zeros behind them are no fragment.
    {"IndexedCallOfCodeFragments",
     {022, 0306, 010, 040,  // 20000: START: JSB X22,20010
      0236, 0, 0, 0,        // 20004: RTN, zero fill
      0160, 0236,           // 20010: DRP R60, RTN
      0165, 0236,           // 20012: DRP R65, RTN
      0164, 0236,           // 20014: DRP R64, RTN
      0, 0, 0, 0},          // 20016: zeros
     {{020010, ROLE_CODE, true, 1}, {020011, ROLE_CODE, true, 1}, {020012, ROLE_CODE, true, 1},
      {020014, ROLE_CODE, true, 1}, {020015, ROLE_CODE, true, 1}, {020016, ROLE_DATA, true, 0, KIND_BSZ}}},
    // An indexed load of a word followed by a call of another address than 0 reads no
    // table: the words at 20014 stay what their bytes make them.
    {"IndexedLoadBeforeAFragmentCallReadsNoTable",
     {0136, 036, 0265, 014, 040, // 20000: START: LDMD R36,X36,20014
      036, 0306, 022, 040,       // 20005: JSB X36,20022
      0236, 0, 0,                // 20011: RTN, zero fill
      024, 040, 024, 040,        // 20014: the words 20024, 20024
      0236, 0,                   // 20020: RTN, zero
      0150, 0236,                // 20022: DRP R50, RTN
      0130, 0250, 1, 0236},      // 20024: LDB R30,=1; RTN
     {{020014, ROLE_DATA, true, 0, KIND_BYT}, {020022, ROLE_CODE, true, 1}}},
    // A table of a system ROM goes on across a word that names a routine of another
    // system ROM (LTCUR); it ends at a word below 60000 that names none.
    {"SystemTableAcrossAnotherSystemRomsRoutine",
     {0132, 032, 0265, 013, 040, // 20000: START: LDMD R32,X32,20013
      0306, 0, 0,                // 20005: JSB X32,0
      0236, 0, 0,                // 20010: RTN, zero fill
      023, 040,                  // 20013: DEF 20023
      0101, 0101,                // 20015: DEF LTCUR
      026, 040,                  // 20017: DEF 20026
      0234, 02,                  // 20021: the word 1234
      0236, 0, 0,                // 20023: RTN, zero fill
      0130, 0250, 1, 0236},      // 20026: LDB R30,=1; RTN
     {{020015, ROLE_DATA, true, 0, KIND_DEF}, {020017, ROLE_DATA, true, 0, KIND_DEF},
      {020021, ROLE_DATA, true, 0, KIND_BYT}, {020026, ROLE_CODE, true, 3}},
     {{"LTCUR", 040501}}},
    // A pointer loaded as a literal and called through its register on the same path
    // (over a conditional jump and a JMP) is code.
    {"LoadedPointerCalledThroughItsRegister",
     {0114, 0251, 020, 040,  // 20000: START: LDM R14,=20020
      0230,                  // 20004: BIN
      0366, 0,               // 20005: JNZ 20007
      0360, 2,               // 20007: JMP 20013
      0, 0,                  // 20011: zero fill
      014, 0306, 0, 0,       // 20013: JSB X14,0
      0236,                  // 20017: RTN
      0130, 0250, 1, 0236},  // 20020: LDB R30,=1; RTN
     {{020011, ROLE_DATA, true, 0, KIND_BSZ}, {020020, ROLE_CODE, true, 3}}},
    // A GTO through the register goes one past the pointer, as a GTO of a literal does.
    {"GtoThroughTheRegisterOfALoadedPointer",
     {0114, 0251, 7, 040,    // 20000: START: LDM R14,=20007
      0104, 014, 0241,       // 20004: LDM R4,R14
      0236,                  // 20007: RTN
      0130, 0250, 1, 0236},  // 20010: LDB R30,=1; RTN
     {{020010, ROLE_CODE, true, 3}}},
    // The register is changed before the call: what it calls is not the literal.
    {"LoadedPointerWhoseRegisterChanges",
     {0116, 0251, 012, 040,  // 20000: START: LDM R16,=20012
      0206,                  // 20004: LRB R16
      016, 0306, 0, 0,       // 20005: JSB X16,0
      0236,                  // 20011: RTN
      0131, 0250, 2, 0236},  // 20012: LDB R31,=2; RTN
     {{020012, ROLE_DATA, true, 0, KIND_BYT}}},
    // ADM R26,=T, LDMD R26,R26, JSB X26,0: T is a table of words, whose targets are code.
    {"TableOfAPointerAddedToTheIndex",
     {0126, 0313, 013, 040,  // 20000: START: ADM R26,=20013
      026, 0245,             // 20004: LDMD R26,R26
      0306, 0, 0,            // 20006: JSB X26,0
      0236, 0,               // 20011: RTN, zero
      017, 040, 023, 040,    // 20013: DEF 20017, DEF 20023
      0130, 0250, 1, 0236,   // 20017: LDB R30,=1; RTN
      0131, 0250, 2, 0236},  // 20023: LDB R31,=2; RTN
     {{020013, ROLE_DATA, true, 0, KIND_DEF}, {020015, ROLE_DATA, true, 0, KIND_DEF},
      {020017, ROLE_CODE, true, 3}, {020023, ROLE_CODE, true, 3}}},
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
    // As the window options leave it: the system's names name a system ROM's own addresses.
    run.image.globalsInside = c.base < 060000 || run.image.romNumber == 0;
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
