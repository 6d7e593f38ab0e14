// --analyze as a user meets it: small images that each show one rule of the analysis in
// the first listing (what becomes code, text and data, and where the lines start), the
// listing that the next run leaves as it is, the -x source that still assembles back into
// the image, and images of the round-trip generator under random edits.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "support/assembler.h"
#include "support/generated_listings.h"
#include "support/listing_text.h"
#include "support/tool_runner.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The body line at an address ("" when no line starts there), and its item text: what
// stands after the label column, less a comment.
std::string bodyLine(const std::string& listing, unsigned address) {
    const std::string start = address6(address) + "  ";
    for (const std::string& line : splitCrlf(listing)) {
        if (line.compare(0, start.size(), start) == 0) return line;
    }
    return "";
}

constexpr size_t LABEL_COLUMN = 24;
constexpr size_t ITEM_COLUMN = 33;

std::string itemText(const std::string& line) {
    if (line.size() <= ITEM_COLUMN) return "";
    std::string text = line.substr(ITEM_COLUMN);
    size_t bang = text.find("  !");
    if (bang != std::string::npos) text.resize(bang);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string labelOf(const std::string& line) {
    if (line.size() <= LABEL_COLUMN) return "";
    std::string label = line.substr(LABEL_COLUMN, ITEM_COLUMN - LABEL_COLUMN);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return label;
}

// What a line of the first listing must show: its item text starts with `text`, and it has
// a label when `labelled`.
struct ExpectedLine {
    unsigned address;
    std::string text;
    bool labelled = false;
    std::string label = ""; // the label it must have, when not empty
};

struct AnalyzeCase {
    const char* what;
    Bytes bytes;
    std::vector<std::string> options;
    std::string globals; // globals85.txt; none when empty
    std::vector<ExpectedLine> lines;
    std::vector<unsigned> notLineStarts; // addresses that must lie inside a line
    std::vector<unsigned> unlabelled = {}; // line starts that must have no label
    std::vector<std::string> absent = {}; // what the listing must not hold anywhere
};

// An option ROM whose keyword table has the code of INIT right behind its 377 and whose
// message table starts with an empty message; its one runtime routine has an attribute
// byte in front and calls ERROR+, whose parameter byte follows the call.
const Bytes OPTION_ROM = {
    050, 0327,               // 60000: ROM number and complement
    014, 0140, 024, 0140,    // RUNTIM 60014, TOKENS 60024
    020, 0140, 031, 0140,    // PARSE 60020, ERMSGS 60031
    037, 0140,               // INIT 60037
    0, 0, 044, 0140,         // 60014: RUNTIM: its first word, then BEEP's routine 60044
    0, 0, 0, 0,              // 60020: PARSE: no parse routine
    0102, 0105, 0105, 0320,  // 60024: TOKENS: BEEP
    0377,                    // 60030: the keyword table's end
    0200, 0104, 0111, 0123, 0303, 0377, // 60031: ERMSGS: an empty message, DISC, the end
    0236,                    // 60037: INIT: RTN
    0, 0, 0,                 // 60040: zero fill
    0241,                    // 60043: BEEP's attribute byte
    0316, 0215, 015, 7,      // 60044: JSB =ERROR and its error number
    0236,                    // 60050: RTN
};

// An option ROM of the given number whose keyword CHAIN has a runtime routine that calls
// code at 60042; the same code stands at 60045, where nothing leads. The system's globals
// OTHER and CHAIN. name those two addresses of the window.
Bytes windowRom(uint8_t number) {
    return {number, static_cast<uint8_t>(0377 - number),
            014, 0140, 024, 0140,           // RUNTIM 60014, TOKENS 60024
            020, 0140, 032, 0140,           // PARSE 60020, ERMSGS 60032
            033, 0140,                      // INIT 60033
            0, 0, 036, 0140,                // 60014: RUNTIM: its first word, then CHAIN's 60036
            0, 0, 0, 0,                     // 60020: PARSE: no parse routines
            0103, 0110, 0101, 0111, 0316,   // 60024: TOKENS: CHAIN
            0377,                           // 60031: the keyword table's end
            0377,                           // 60032: ERMSGS: the end
            0236,                           // 60033: INIT: RTN
            0, 0241,                        // 60034: a zero, CHAIN's attribute byte
            0316, 042, 0140,                // 60036: JSB =60042
            0236,                           // 60041: RTN
            0170, 0222, 0236,               // 60042: CLB R70; RTN
            0170, 0222, 0236};              // 60045: the same, which nothing calls
}
const std::string WINDOW_GLOBALS = "OTHER   DAD 60042\r\nCHAIN.  DAD 60045\r\n";

const std::string ERROR_GLOBALS =
    "ROMJSB  DAD 4776\r\nERROR+  DAD 6611\r\nERROR   DAD 6615\r\nSTART   DAD 20000\r\n";

const std::vector<AnalyzeCase> CASES = {
    {"KeywordAndErrorTablesWithCodeBehind",
     OPTION_ROM,
     {},
     ERROR_GLOBALS,
     {{060024, "ASP  \"BEEP\"", true},
      {060030, "BYT  377"},
      {060031, "ASP  \" \"", true},
      {060032, "ASP  \"DISC\""},
      {060036, "BYT  377"},
      {060037, "RTN", true},
      {060040, "BSZ  3"},
      {060043, "BYT  241"},
      {060044, "JSB  =ERROR", true},
      {060047, "BYT  7"},
      {060050, "RTN"}},
     {}},
    // A system ROM: ROMJSB's address word and ROM number, ERROR's error number.
    {"InlineParametersInASystemWindow",
     {0316, 0376, 011, 0123, 0140, 0, 0316, 0215, 015, 012, 0236},
     {"-a2"},
     ERROR_GLOBALS,
     {{020000, "JSB  =ROMJSB", true},
      {020003, "DEF  "},
      {020005, "BYT  0"},
      {020006, "JSB  =ERROR"},
      {020011, "BYT  12"},
      {020012, "RTN"}},
     {}},
    // The JMP passes over a JSB opcode that no path reaches; it is a byte, so that the
    // RTN it would swallow starts a line.
    {"DataByteBeforeATarget",
     {0360, 1, 0316, 0236},
     {"-a2"},
     ERROR_GLOBALS,
     {{020002, "BYT  316"}, {020003, "RTN", true}},
     {}},
    // DRP R22 is in force at the JNZ; the target's LDM takes a two-byte literal, although
    // the lines before it (an 8-byte literal into R50) would leave R50.
    {"DrpCarriedAcrossAJump",
     {0122, 0250, 1,                  // 20000: LDB R22,=1
      0366, 013,                      // 20003: JNZ 20020
      0150, 0251, 1, 2, 3, 4, 5, 6, 7, 010, // 20005: LDM R50,=1,...,10
      0236,                           // 20017: RTN
      0251, 034, 0100,                // 20020: LDM R22,=40034
      0236},                          // 20023: RTN
     {"-a2"},
     ERROR_GLOBALS,
     {{020005, "LDM  R50,=1,2,3,4,5,6,7,10"}, {020020, "LDM  R22,=", true}, {020023, "RTN"}},
     {020022}},
    // An indexed call of an address other than 0 calls the code there plus the index:
    // fragments of code, each a line with a label, not DEF words.
    {"CodeFragmentsReachedByAnIndexedJsb",
     {022, 0306, 010, 040,  // 20000: JSB X22,20010
      0236,                 // 20004: RTN
      0, 0, 0,              // 20005: zero fill
      0160, 0236,           // 20010: DRP R60, RTN
      0165, 0236},          // 20012: DRP R65, RTN
     {"-a2"},
     ERROR_GLOBALS,
     {{020000, "JSB  X22,"}, {020010, "DRP  R60", true}, {020011, "RTN"}, {020012, "DRP  R65", true},
      {020013, "RTN"}},
     {}},
    // The same table behind an indexed load of the address and an indexed call of it.
    {"DefTableReachedByAnIndexedLoad",
     {0136, 036, 0265, 012, 040, // 20000: LDMD R36,X36,20012
      0306, 0, 0,                // 20005: JSB X36,0
      0236, 0,                   // 20010: RTN, a zero
      016, 040, 020, 040,        // 20012: DEF 20016, DEF 20020
      0236, 0, 0236},            // 20016: RTN; 20020: RTN
     {"-a2"},
     ERROR_GLOBALS,
     {{020000, "LDMD R36,X36,"}, {020012, "DEF  ", true}, {020014, "DEF  "}, {020016, "RTN", true},
      {020020, "RTN", true}},
     {}},
    // A routine of the ROM's own that ends in GTO ERROR passes its callers' error number
    // on: the byte behind its call is data, and ERROR comes back behind it.
    {"OwnErrorRoutinePassesItsParameter",
     {0316, 010, 040,          // 20000: JSB =20010
      7,                       // 20003: the error number
      0236,                    // 20004: RTN
      0, 0, 0,                 // 20005: zero fill
      0104, 0251, 0214, 015},  // 20010: GTO ERROR
     {"-a2"},
     ERROR_GLOBALS,
     {{020000, "JSB  ="}, {020003, "BYT  7"}, {020004, "RTN"}, {020010, "GTO ERROR", true}},
     {}},
    // A routine of the ROM's own that pops its return address and reads the byte there
    // (an error exit): the byte behind each of its calls is data, the code behind it a line.
    {"OwnRoutineReadsTheByteBehindItsCall",
     {0316, 010, 040,          // 20000: JSB =20010
      7,                       // 20003: the byte it reads
      0236,                    // 20004: RTN
      0, 0, 0,                 // 20005: zero fill
      0152, 006, 0352,         // 20010: POBI R52,-R6
      0236},                   // 20013: RTN
     {"-a2"},
     ERROR_GLOBALS,
     {{020000, "JSB  ="}, {020003, "BYT  7"}, {020004, "RTN"}, {020010, "POBI R52,-R6", true}},
     {}},
    // Bytes that no path reaches read as a call of START and a jump into the text behind
    // the RTN (the text's bytes from there would load past the image's end, so no trial
    // path takes them): code does not jump into text, so they are data and the text whole.
    {"UnreachedJumpIntoTextIsData",
     {0360, 5,                 // 20000: START: JMP 20007
      0316, 0, 040,            // 20002: JSB =START, which no path reaches
      0360, 3,                 // 20005: JMP 20012
      0236,                    // 20007: RTN
      0104, 0111, 0123, 0250}, // 20010: "DIS("
     {"-a2"},
     "START   DAD 20000\r\n",
     {{020002, "BYT  316,0,40,360,3"}, {020010, "ASP  \"DIS(\""}},
     {020012}},
    // A global that the code only loads from (a constant) and that no jump or call leads
    // to is data with its name, not a routine; one that is loaded and called stays code.
    {"GlobalReadAsDataIsNoRoutine",
     {0170, 0261, 010, 040,               // 20000: START: LDMD R70,=CONST
      0316, 016, 040,                     // 20004: JSB =BOTH
      0236,                               // 20007: RTN
      0200, 0104, 0227, 063, 026, 0230,   // 20010: CONST: a BCD constant
      0136, 0261, 016, 040,               // 20016: BOTH: LDMD R36,=BOTH
      0236},                              // 20022: RTN
     {"-a2"},
     "START   DAD 20000\r\nCONST   DAD 20010\r\nBOTH    DAD 20016\r\n",
     {{020000, "LDMD R70,=CONST", true, "START"},
      {020010, "BYT  200,104,227,63,26,230", true, "CONST"},
      {020016, "LDMD R36,=BOTH", true, "BOTH"}},
     {}},
    // INIT and the keyword and runtime tables share their address (no keywords: INIT's RTN
    // is no keyword); the parse table is one byte before the message table, so its first
    // byte is no DEF word across ERMSGS, and the code behind ERMSGS keeps its DRP. (ROM 0,
    // whose routine the global in the window is.)
    {"EmptyParseTableBeforeTheMessages",
     {0, 0377, 014, 0140, 014, 0140,    // ROM number; RUNTIM and TOKENS 60014
      015, 0140, 016, 0140, 014, 0140,  // PARSE 60015, ERMSGS 60016, INIT 60014
      0236,                             // 60014: INIT: RTN
      0377,                             // 60015: PARSE
      0377,                             // 60016: ERMSGS: the end
      0170, 0222, 0236},                // 60017: CLB R70; RTN
     {},
     "START   DAD 60017\r\n",
     {{060014, "RTN", true}, {060015, "BYT  377"}, {060016, "BYT  377", true}, {060017, "CLB  R70", true}},
     {}},
    // The system reads one attribute byte in front of a runtime routine, or two when the
    // first is below 100 octal, and one in front of a parse routine: B's two bytes leave the
    // call in front of them whole, though the byte before them (236) has its top bits set.
    {"OneOrTwoAttributeBytes",
     {050, 0327, 014, 0140, 026, 0140, // ROM number; RUNTIM 60014, TOKENS 60026
      022, 0140, 031, 0140, 032, 0140, // PARSE 60022, ERMSGS 60031, INIT 60032
      0, 0, 034, 0140, 044, 0140,      // 60014: RUNTIM: A's routine 60034, B's 60044
      0, 0, 036, 0140,                 // 60022: PARSE: A's parse routine 60036
      0301, 0302, 0377,                // 60026: TOKENS: A, B
      0377,                            // 60031: ERMSGS
      0236,                            // 60032: INIT: RTN
      0241, 0236,                      // 60033: A's attribute byte; A: RTN
      0, 0236,                         // 60035: its parse routine's; A's parse routine: RTN
      0316, 032, 0140,                 // 60037: JSB =INIT, which no path reaches
      0236, 044,                       // 60042: B's two attribute bytes
      0236},                           // 60044: B: RTN
     {},
     "",
     {{060033, "BYT  241"}, {060034, "RTN", true}, {060035, "BYT  0"}, {060036, "RTN", true},
      {060037, "JSB  =INIT"}, {060042, "BYT  236,44"}, {060044, "RTN", true}},
     {}},
    // Three tables close together: the parse table has room for A's word only, B's would
    // lie on the keyword table; the runtime table's word behind B's, a token without a
    // keyword, is a word up to the parse table, though it points at no code.
    {"KeywordTableWithFewerParseWordsThanKeywords",
     {050, 0327, 014, 0140, 030, 0140, // ROM number; RUNTIM 60014, TOKENS 60030
      024, 0140, 033, 0140, 034, 0140, // PARSE 60024, ERMSGS 60033, INIT 60034
      0, 0, 036, 0140, 040, 0140,      // 60014: RUNTIM: A's routine 60036, B's 60040
      041, 0140,                       // 60022: a token's word without a keyword
      0, 0, 042, 0140,                 // 60024: PARSE: A's parse routine 60042
      0301, 0302, 0377,                // 60030: TOKENS: A, B
      0377,                            // 60033: ERMSGS
      0236,                            // 60034: INIT: RTN
      0241, 0236, 0241, 0236,          // 60035: A's attribute byte, A; B's, B
      0, 0236},                        // 60041: A's parse routine's attribute byte, its RTN
     {},
     "",
     {{060022, "DEF  "}, {060024, "DEF  ", true}, {060026, "DEF  "}, {060030, "ASP  \"A\"", true},
      {060031, "ASP  \"B\""}, {060032, "BYT  377"}},
     {}},
    // The parse table's first word, which no keyword's is, stands on the keyword table's
    // last two bytes: the keyword table keeps them, the parse table's words follow.
    {"ParseTableOnTheKeywordTablesEnd",
     {050, 0327, 022, 0140, 014, 0140, // ROM number; RUNTIM 60022, TOKENS 60014
      016, 0140, 026, 0140, 027, 0140, // PARSE 60016, ERMSGS 60026, INIT 60027
      0101, 0302, 0377,                // 60014: TOKENS: AB
      0,                               // 60017
      033, 0140,                       // 60020: AB's parse routine 60033
      0, 0, 031, 0140,                 // 60022: RUNTIM: AB's routine 60031
      0377,                            // 60026: ERMSGS
      0236,                            // 60027: INIT: RTN
      0241, 0236, 0, 0236},            // 60030: AB's attribute byte, AB; the parse routine's
     {},
     "",
     {{060014, "ASP  \"AB\"", true}, {060016, "BYT  377"}, {060020, "DEF  "}, {060022, "DEF  ", true},
      {060033, "RTN", true}},
     {}},
    // A system ROM at 0: the indexed loads' displacements are offsets, not addresses, even
    // where they fall on the vectors or on a line: no label there, and the DRP stays with
    // the store it selects the register of.
    {"DisplacementsAreNoTargets",
     {4, 0, 4, 0,                 // 0: the reset vector, and one more
      0136, 0262, 1, 0377,        // 4: DRP R36, STBD R36,=177401
      036, 0265, 5, 0,            // 10: LDMD R36,X36,5
      036, 0265, 2, 0,            // 14: LDMD R36,X36,2
      0236},                      // 20: RTN
     {"-a1"},
     "",
     {{04, "STBD R36,="}, {010, "LDMD R36,X36,5"}, {014, "LDMD R36,X36,2"}, {020, "RTN"}},
     {05},
     {02}},
    // A real number's eight bytes in front of code that no path reaches: they read as
    // prefixes and BCD that refer to nothing, and the call behind them refers to START.
    // The constant is data, the call code.
    {"ConstantInFrontOfUnreachedCode",
     {0170, 0261, 5, 040,                // 20000: START: LDMD R70,=20005
      0236,                              // 20004: RTN
      0, 0, 0231, 0231, 0231, 022, 064, 0120, // 20005: a real number
      0316, 0, 040,                      // 20015: JSB =START, which no path reaches
      0236},                             // 20020: RTN
     {"-a2"},
     "START   DAD 20000\r\n",
     {{020005, "BYT  0,0,231,231,231,22,64,120", true}, {020015, "JSB  =START"}, {020020, "RTN"}},
     {}},
    // The runtime table's first word, which no keyword uses, points into bytes that
    // nothing reaches and that read as no code: they are cut in two where it points.
    {"TableWordPointsIntoLeftOverBytes",
     {050, 0327, 014, 0140, 020, 0140,  // ROM number; RUNTIM 60014, TOKENS 60020
      016, 0140, 021, 0140, 022, 0140,  // PARSE 60016, ERMSGS 60021, INIT 60022
      025, 0140, 0, 0,                  // 60014: RUNTIM's first word; 60016: PARSE's
      0377, 0377,                       // 60020: TOKENS, ERMSGS: empty tables
      0236,                             // 60022: INIT: RTN
      0377, 0377, 0377, 0377},          // 60023: nothing reaches these
     {},
     "",
     {{060014, "DEF  "}, {060022, "RTN", true}, {060023, "BYT  377,377"}, {060025, "BYT  377,377", true}},
     {}},
    // A global's routine (of ROM 0) that reports an error right in front of the keyword
    // table: the error number is data, and the table behind it does not count against the
    // routine.
    {"ErrorCallRightBeforeATable",
     {0, 0377, 014, 0140, 044, 0140, 020, 0140, 045, 0140, 030, 0140,   // header
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                               // 60014: tables
      0236,                                                             // 60030: INIT
      0, 0, 0, 0, 0, 0, 0,                                              // 60031: zero fill
      0316, 0211, 015, 5,                                               // 60040: JSB =ERROR+
      0377, 0377},                                                      // 60044: TOKENS, ERMSGS
     {},
     ERROR_GLOBALS + "ERRX    DAD 60040\r\n",
     {{060040, "JSB  =ERROR+", true, "ERRX"}, {060043, "BYT  5"}, {060044, "BYT  377", true}},
     {}},
    // The loop jumps back past the DRP to the load: the DRP is a line of its own, the load
    // starts a line with R30 in force.
    {"JumpPastAPrefix",
     {0130, 0260, 0, 0100,  // 20000: DRP R30, LDBD R30,=40000
      0362, 0373,           // 20004: JOD 20001
      0236},                // 20006: RTN
     {"-a2"},
     "START   DAD 20000\r\n",
     {{020000, "DRP  R30", true}, {020001, "LDBD R30,=", true}, {020004, "JOD"}},
     {}},
    // The globals of the window at 60000 are ROM 0's: in ROM 50 they are no entry point, no
    // label and no name of an operand, and the keyword's routine takes the name CHAIN.
    {"WindowGlobalsOfRomZeroInAnotherRom",
     windowRom(050),
     {},
     WINDOW_GLOBALS,
     {{060036, "JSB  =L60042", true, "CHAIN."}, {060042, "CLB  R70", true, "L60042"}, {060045, "BYT  "}},
     {},
     {},
     {"OTHER"}},
    // In ROM 0 they are its own routines: entries, labels and names.
    {"WindowGlobalsOfRomZeroInRomZero",
     windowRom(0),
     {},
     WINDOW_GLOBALS,
     {{060036, "JSB  =OTHER", true, "CHAI1."}, {060042, "CLB  R70", true, "OTHER"},
      {060045, "CLB  R70", true, "CHAIN."}},
     {}},
    // A system ROM's globals inside the image are entry points and name their lines; the
    // routine that only a global leads to is code, the bytes that nothing reaches are not.
    {"GlobalsNameTheirLines",
     {0316, 006, 040,       // 20000: JSB =REWIND
      0236,                 // 20003: RTN
      0377, 0377,           // 20004: nothing reaches these
      0236,                 // 20006: REWIND: RTN
      0122, 0250, 1, 0236}, // 20007: SPARE: LDB R22,=1; RTN
     {"-a2"},
     "START   DAD 20000\r\nREWIND  DAD 20006\r\nSPARE   DAD 20007\r\n",
     {{020000, "JSB  =REWIND", true, "START"},
      {020004, "BYT  377"},
      {020006, "RTN", true, "REWIND"},
      {020007, "LDB  R22,=1", true, "SPARE"}},
     {}},
    // Code that reads inside a text or a run of bytes: a line starts at each byte it reads.
    // A text's first part keeps its characters (an ASP's as ASC, its top bit is behind).
    {"ReadsCutTextAndBytes",
     {0140, 0261, 026, 040,   // 20000: LDMD R40,=20026 ("ELSE ")
      0142, 0261, 033, 040,   // 20004: LDMD R42,=20033 ("IF ")
      0144, 0261, 042, 040,   // 20010: LDMD R44,=20042 ("IOR" of a table of three letters)
      0146, 0261, 051, 040,   // 20014: LDMD R46,=20051 (the second 377 of four)
      0236,                   // 20020: RTN
      0124, 0110, 0105, 0116, 040, 0105, 0114, 0123, 0105, 040, 0111, 0106, 040, // 20021: "THEN ELSE IF "
      0377,                                                                       // 20036
      0101, 0116, 0104, 0111, 0117, 0122, 0130, 0117, 0322,                      // 20037: "ANDIORXOR"
      0377, 0377, 0377, 0377},                                                    // 20050
     {"-a2"},
     "START   DAD 20000\r\n",
     {{020021, "ASC  \"THEN \""},
      {020026, "ASC  \"ELSE \"", true},
      {020033, "ASC  \"IF \"", true},
      {020037, "ASC  \"AND\""},
      {020042, "ASP  \"IORXOR\"", true},
      {020050, "BYT  377"},
      {020051, "BYT  377,377,377", true}},
     {}},
    // A word that code reads from its second byte on is two bytes, not an address.
    {"ReadCutsAWord",
     {0140, 0261, 006, 040, // 20000: LDMD R40,=20006
      0236,                 // 20004: RTN
      0, 040,               // 20005: reads as DEF START
      0377},
     {"-a2"},
     "START   DAD 20000\r\n",
     {{020005, "BYT  0"}, {020006, "BYT  40", true}},
     {}},
    // Bytes that no path reaches read inside their own lines: the byte read starts a line.
    {"UndecidedBytesReadInsideALine",
     {0132, 032, 0265, 022, 040, // 20000: LDMD R32,X32,20022
      0306, 0, 0,                // 20005: JSB X32,0
      0236,                      // 20010: RTN
      0144, 0201,                // 20011: ELM R44, as nothing reaches it
      0120, 0275, 012, 040,      // 20013: LDMI R20,X#,20012: reads its second byte
      0316, 0, 0100,             // 20017: JSB =OTHER, and on into the table
      026, 040, 026, 040,        // 20022: the table: DEF 20026, DEF 20026
      0236},                     // 20026: RTN
     {"-a2"},
     "START   DAD 20000\r\nOTHER   DAD 40000\r\n",
     {{020011, "BYT  144"}, {020012, "ELM", true}, {020013, "LDMI R20,X#,L20012"}},
     {}},
    // A byte that the reached code reads is data: the call of START that the stray JSB
    // opcode in front of it would make runs across it and is no code.
    {"ReadByteIsNoUnreachedCode",
     {0136, 0260, 006, 040, // 20000: START: LDBD R36,=20006
      0236,                 // 20004: RTN
      0316, 0, 040,         // 20005: a JSB opcode; 20006: the byte read, and START's high byte
      0236},                // 20010: RTN
     {"-a2"},
     "START   DAD 20000\r\n",
     {{020005, "BYT  316"}, {020006, "", true}},
     {}},
    // A window global on the attribute byte of one of ROM 0's runtime routines is another
    // ROM's (one that shares the window): no entry and no label.
    {"WindowGlobalOnAnAttributeByte",
     windowRom(0),
     {},
     "GE%AT   DAD 60035\r\n",
     {{060035, "BYT  241"}, {060036, "JSB  =", true}},
     {},
     {},
     {"GE%AT"}},
    // The runtime table goes on past its keyword's word with words of tokens that have no
    // keyword, up to INIT: words, though they point at bytes that no path reaches. Zeros
    // are fill, no table of the address 0.
    {"RuntimeWordsPastTheKeywords",
     {050, 0327, 026, 0140, 020, 0140,     // ROM 50; RUNTIM 60026, TOKENS 60020
      014, 0140, 025, 0140, 036, 0140,     // PARSE 60014, ERMSGS 60025, INIT 60036
      0, 0, 0, 0,                          // 60014: PARSE: no parse routines
      0102, 0105, 0105, 0320, 0377,        // 60020: TOKENS: BEEP, the end
      0377,                                // 60025: ERMSGS: the end
      0, 0, 050, 0140, 054, 0140, 056, 0140, // 60026: RUNTIM: BEEP's 60050, then 60054, 60056
      0236,                                // 60036: INIT: RTN
      0, 0, 0, 0, 0, 0, 0, 0,              // 60037: zero fill
      0241, 0236,                          // 60047: BEEP's attribute byte; 60050: RTN
      0, 0, 0, 0377, 0377, 0377, 0377},    // 60051
     {},
     "",
     {{060030, "DEF  "}, {060032, "DEF  L60054"}, {060034, "DEF  L60056"}, {060037, "BSZ  10"},
      {060047, "BYT  241"}},
     {}},
};

void PrintTo(const AnalyzeCase& c, std::ostream* out) { *out << c.what; }

class AnalyzeImages : public testing::TestWithParam<AnalyzeCase> {};

std::vector<std::string> argsOf(const AnalyzeCase& c, std::initializer_list<const char*> more) {
    std::vector<std::string> args = c.options;
    for (const char* option : more) args.push_back(option);
    args.push_back("prog");
    return args;
}

void writeCase(const ScratchDir& dir, const AnalyzeCase& c) {
    dir.write("prog", c.bytes);
    if (!c.globals.empty()) dir.write("globals85.txt", c.globals);
}

TEST_P(AnalyzeImages, FirstListingShowsTheRule) {
    const AnalyzeCase& c = GetParam();
    ScratchDir dir;
    writeCase(dir, c);
    ToolResult first = runTool(dir, argsOf(c, {"--analyze", "-q"}));
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string listing = dir.read("prog.lst");
    for (const ExpectedLine& expected : c.lines) {
        const std::string line = bodyLine(listing, expected.address);
        ASSERT_NE(line, "") << "no line starts at " << octal(expected.address) << "\n" << listing;
        EXPECT_EQ(itemText(line).compare(0, expected.text.size(), expected.text), 0)
            << "at " << octal(expected.address) << ": " << line;
        if (expected.labelled) {
            EXPECT_NE(labelOf(line), "") << line;
        }
        if (!expected.label.empty()) {
            EXPECT_EQ(labelOf(line), expected.label) << line;
        }
    }
    for (unsigned inside : c.notLineStarts) EXPECT_EQ(bodyLine(listing, inside), "") << octal(inside);
    for (unsigned address : c.unlabelled) EXPECT_EQ(labelOf(bodyLine(listing, address)), "") << octal(address);
    for (const std::string& text : c.absent) EXPECT_EQ(listing.find(text), std::string::npos) << text << "\n" << listing;
}

// What the first run decided is in the listing: analysing it again decides the same, and
// a run without the option keeps it.
TEST_P(AnalyzeImages, NextRunKeepsTheListing) {
    const AnalyzeCase& c = GetParam();
    ScratchDir dir;
    writeCase(dir, c);
    ASSERT_EQ(runTool(dir, argsOf(c, {"--analyze", "-q"})).status, 0);
    const std::string first = maskTimestamp(dir.read("prog.lst"));
    ToolResult again = runTool(dir, argsOf(c, {"--analyze", "-q"}));
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(maskTimestamp(dir.read("prog.lst")), first) << "analysed again";
    ASSERT_EQ(runTool(dir, argsOf(c, {})).status, 0);
    EXPECT_EQ(maskTimestamp(dir.read("prog.lst")), first) << "a run without the option";
}

TEST_P(AnalyzeImages, ExactSourceAssemblesBackIntoTheImage) {
    if (!assemblerMissing().empty()) GTEST_SKIP() << assemblerMissing();
    const AnalyzeCase& c = GetParam();
    ScratchDir dir;
    writeCase(dir, c);
    ASSERT_EQ(runTool(dir, argsOf(c, {"--analyze", "-q"})).status, 0);
    ASSERT_EQ(runTool(dir, argsOf(c, {"-x", "-q"})).status, 0);
    ToolResult assembled = assemble(dir, "prog.src");
    EXPECT_EQ(dir.read(ASSEMBLED_NAME), std::string(c.bytes.begin(), c.bytes.end()))
        << assembled.output << "\n" << dir.read("prog.src");
}

INSTANTIATE_TEST_SUITE_P(Analyze, AnalyzeImages, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<AnalyzeCase>& info) {
                             return std::string(info.param.what);
                         });

// The register pointer that the flow sets at a line is kept in the listing as ".drp A n"
// (".arp A n"): the line decodes with it, and the dump writes it back. Without a number,
// .drp still makes the byte a DRP item.
TEST(Analyze, PointerKeptInTheListing) {
    ScratchDir dir;
    const Bytes bytes = {0251, 034, 0100, 0236, 0136, 0236};
    dir.write("prog", bytes);
    dir.write("prog.lst", crlfLines({".drp 20000 22", ".arp 20000 12", ".drp 20004"}));
    ASSERT_EQ(runTool(dir, {"-a2", "-q", "prog"}).status, 0);
    const std::string listing = dir.read("prog.lst");
    EXPECT_EQ(itemText(bodyLine(listing, 020000)).substr(0, 10), "LDM  R22,=") << listing;
    EXPECT_EQ(bodyLine(listing, 020002), "") << listing; // a two-byte literal
    EXPECT_EQ(itemText(bodyLine(listing, 020004)), "DRP  R36") << listing;
    for (const char* dot : {".drp 20000 22\r\n", ".arp 20000 12\r\n", ".drp 20004\r\n"})
        EXPECT_NE(listing.find(dot), std::string::npos) << dot << listing;
}

// A chain of calls through a whole 8 KB system ROM (each instruction calls the next),
// analyzed with a stack of 256 KB: the routines' returns are followed without a frame of
// the stack for each of the thousands of nested calls (a 64 KB image overflowed the 1 MB
// stack of a Windows program).
TEST(Analyze, ChainOfNestedCallsThroughTheImageKeepsTheStackSmall) {
    ScratchDir dir;
    Bytes bytes;
    for (uint32_t next = 3; next + 3 <= 020000; next += 3) bytes.insert(bytes.end(), {0316, uint8_t(next), uint8_t(next >> 8)});
    bytes.resize(020000, 0);
    dir.write("chain", bytes);
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer's frames are larger than the tool's own.)
    ToolResult result = runTool(dir, {"chain", "-a1", "--analyze", "-q"});
#else
    ToolResult result = runTool(dir, {"chain", "-a1", "--analyze", "-q"}, [] {
        struct rlimit stack = {256u << 10, 256u << 10};
        setrlimit(RLIMIT_STACK, &stack);
    });
#endif
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(itemText(bodyLine(dir.read("chain.lst"), 010002)).find("JSB"), std::string::npos);
}

// The first bytes of an image, for a failure's report.
std::string imageStart(const Bytes& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size() && i < 200; ++i) text += (i ? " " : "") + octal(bytes[i]);
    return text + " (" + std::to_string(bytes.size()) + " bytes)";
}

// The round-trip generator's images, analyzed on their first run: the next run leaves the
// listing as it is, and so do two runs after random edits of it.
std::vector<unsigned> seeds() { return generatorSeeds("KORVAND_ANALYZE_SEEDS", {5, 77, 4242}); }
constexpr int CASES_PER_SEED = 8;

TEST(Analyze, GeneratedImagesStayFixedPoints) {
    int failures = 0;
    for (unsigned seed : seeds()) {
        Rng rng(seed);
        for (int n = 0; n < CASES_PER_SEED; ++n) {
            Input s = makeInput(rng);
            s.args.push_back("--analyze");
            s.args.push_back("-q");
            ScratchDir dir;
            FirstRun first = runFirst(dir, s);
            const std::string where = "seed " + std::to_string(seed) + " case " + std::to_string(n) + ": ";
            ASSERT_EQ(first.result.status, 0) << where << first.result.output;
            std::vector<std::string> args = s.args;
            args.push_back("prog");
            const std::string analyzed = maskTimestamp(dir.read("prog.lst"));
            runTool(dir, args);
            std::string problem;
            if (maskTimestamp(dir.read("prog.lst")) != analyzed) problem = "the analyzed listing changed on the next run";
            dir.write("prog.lst", applyEdits(first.lines, makeEdits(rng, s, first.lines)));
            runTool(dir, args);
            const std::string edited = maskTimestamp(dir.read("prog.lst"));
            ToolResult again = runTool(dir, args);
            if (problem.empty() && (again.status != 0 || maskTimestamp(dir.read("prog.lst")) != edited))
                problem = "the edited listing changed on the run after";
            if (problem.empty()) continue;
            ADD_FAILURE() << where << problem << "\nimage: " << imageStart(s.file);
            if (++failures >= 3) return;
        }
    }
}

} // namespace
