// The facts of the two machines that the analysis of an image relies on and that neither
// the image nor the globals state: where the system's routines with in-line parameters
// stand and whether they come back to their call site, how large ROM 0's token tables
// are, and how the system ROMs dispatch through tables. Each fact says, beside it, where
// the ROMs' own code shows it (addresses octal, in the system ROMs of the model named).
#pragma once

#include <cstdint>

// The system ROMs fill the windows below the option ROMs' (0, 20000 and 40000).
constexpr uint32_t SYSTEM_ROMS_END = 060000;

// A system routine that reads parameters written right behind its call: it pops its
// return address off R6, reads them there, and (where it returns behind them) pushes the
// address past them back. What stands behind a call: `definitionWords` DEF words (the
// first with the ROM number byte after it deciding its ROM flag, as ROMJSB's), then
// `bytes` single bytes.
struct InlineParameters {
    const char* routine; // the global's name
    int definitionWords;
    int bytes;
    // Whether the routine returns behind its parameters; one that does not returns to
    // its caller's caller, so the path of its call ends behind them.
    bool returnsBehind;
    uint16_t address85; // the routine's entry in the HP-85's system ROMs (0: none)
    uint16_t address87; // the same in the HP-87's
};

// ROMJSB (HP-85 004776, HP-87 006223): POMD R66,-R6 takes the return address, the word
// there is the routine to call and the byte behind it its ROM's number (CMBD R65,=R60K
// holds it against the option ROM in the window); ICM R66 steps it past the three bytes
// before it is pushed back.
// ERROR (HP-85 006615, HP-87 010224) and ERROR+ (006611, 010220), which run into the same
// code: POMD R36,-R6, then ICM R36 past the error number; ERROR+ sets E (ICE), and JEN
// (006630, 010237) then jumps over the PUMD that pushes the address back. ERROR returns
// behind its byte, ERROR+ to the caller of the routine that called it.
extern const InlineParameters SYSTEM_INLINE_ROUTINES[3];

// The bytes a call's parameters take.
constexpr int inlineLength(const InlineParameters& parameters) {
    return 2 * parameters.definitionWords + parameters.bytes;
}

// ROM 0, the option ROM that holds the system's own keywords, in both models.
// Its runtime table (the header word at 060002, 060015 in both models) has a word for each
// token 0 to 255: the system's runtime dispatcher (HP-85 000640, HP-87 000702) takes a
// program byte whole (CLM R20, POBD R20,+R10 or LDBI R20,=PTR1-), doubles it (LLM R20)
// and calls through LDMD R20,X20,060015 / JSB X20,0. The tokens past the keyword count are
// internal ones without a keyword; unused slots hold the routine that reports no such
// token (HP-85 061324).
constexpr uint8_t ROM0_NUMBER = 0;
constexpr int ROM0_RUNTIME_WORDS = 256;
// Its parse table (the header word at 060006, 060613) is indexed by token the same way:
// the parse dispatcher (HP-85 010552, HP-87 020211) loads R60+6, adds the token twice
// (ADM R36,R14 twice), then LDMD R36,R36 / JSB X36,0. Only tokens 65 to 163 have a word of
// their own there: the words below token 65 are the runtime table's last ones (it ends at
// 061014), and the word of token 164 would be the attribute byte at 061323 of the routine
// at 061324. Words 061015-061322, pointing at parse routines mostly in the system ROMs.
constexpr int ROM0_FIRST_PARSED_TOKEN = 65;
constexpr int ROM0_LAST_PARSED_TOKEN = 163;

// Calls through tables, as the system ROMs make them:
// - LDMD Rn,Xm,TABLE then JSB Xn,0 reads a word of a table of addresses and calls it (the
//   runtime dispatcher above; the key dispatcher, HP-85 007446 LDMD R32,X32,10342 then
//   JSB X32,0).
// - JSB Xn,ADDR with ADDR not 0 calls the code at ADDR plus the index: a table of short
//   code fragments (HP-87 042266 JSB X30,42303: 042303 DRP R60 / RTN, 042305 DRP R65 /
//   RTN, ...), no table of words.
// - A pointer loaded as a literal and called through its register: LDM Rn,=A, then on the
//   same path JSB Xn,0 (HP-85 020406 LDM R14,=20471 ... 020425 JSB X14,0) calls the code
//   at A; ADM Rn,=T, LDMD Rn,Rn, JSB Xn,0 calls through a word of the table T.
// - A table of a system ROM may hold the routines of another system ROM, or of ROM 0,
//   among its own (HP-85 010342, the key dispatcher's table: its 4th word is 035332 in
//   the ROM at 20000, its 11th 010226 again in its own, its 14th 075101 in ROM 0), but no
//   word that names no routine (HP-85 046261, behind a table of the ROM at 40000).
constexpr uint16_t INDEXED_CALL_OF_A_WORD = 0; // JSB Xn,0: the address is the index's
