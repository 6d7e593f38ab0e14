// The opcode table: mnemonic and operand form of each of the 256 opcode bytes, one row per
// opcode, and the texts of register operands.
#include "inputs/opcode_table.h"

#include <cstddef>
#include <iterator>
#include <utility>

#include "base/console.h"

namespace {

// Maps each opcode byte to its mnemonic and operand form, and writes mnemonics and register
// operands into a listing line. One constant table, indexed by the opcode itself, is the source of
// both facts: operandForm reads it directly, and appendMnemonic goes through a column of text
// pointers built from it at compile time. The two predicates on forms tell whether an instruction
// involves DR, AR, both or neither. The append functions only add to the end of the caller's
// string, so calls must come in the order in which the parts stand on the line.
constexpr size_t MNEMONIC_LENGTH = 4;

// A row does not hold its opcode; only its position in the table says which byte it describes.
struct OpcodeRow {
    const char* mnemonic; // exactly four characters: a 3-letter mnemonic ends in a blank
    // The form separates opcodes that share a mnemonic: "LDM " stands at 241 with two registers
    // and at 251 with an immediate operand.
    OperandForm form;
};

// The position of a row is its opcode, so rows may not be moved, and the octal numbers at the
// right are only an aid to the reader. Groups look regular but have exceptions: 306, 316, 326 and
// 336 hold JSB, JSB, NOP3 and NOP1 among the arithmetic rows. NOP3 and NOP1 carry the forms of
// their neighbours, so the predicates below answer for them as for a real instruction. Some rows
// are identical, as POBI at 350 and 352; there the direction of the stack operand has to come from
// the opcode byte, not from the row.
constexpr OpcodeRow OPCODE_TABLE[] = {
    {"ARP ", FORM_ARP},          // 000
    {"ARP ", FORM_ARP},          // 001
    {"ARP ", FORM_ARP},          // 002
    {"ARP ", FORM_ARP},          // 003
    {"ARP ", FORM_ARP},          // 004
    {"ARP ", FORM_ARP},          // 005
    {"ARP ", FORM_ARP},          // 006
    {"ARP ", FORM_ARP},          // 007
    {"ARP ", FORM_ARP},          // 010
    {"ARP ", FORM_ARP},          // 011
    {"ARP ", FORM_ARP},          // 012
    {"ARP ", FORM_ARP},          // 013
    {"ARP ", FORM_ARP},          // 014
    {"ARP ", FORM_ARP},          // 015
    {"ARP ", FORM_ARP},          // 016
    {"ARP ", FORM_ARP},          // 017
    {"ARP ", FORM_ARP},          // 020
    {"ARP ", FORM_ARP},          // 021
    {"ARP ", FORM_ARP},          // 022
    {"ARP ", FORM_ARP},          // 023
    {"ARP ", FORM_ARP},          // 024
    {"ARP ", FORM_ARP},          // 025
    {"ARP ", FORM_ARP},          // 026
    {"ARP ", FORM_ARP},          // 027
    {"ARP ", FORM_ARP},          // 030
    {"ARP ", FORM_ARP},          // 031
    {"ARP ", FORM_ARP},          // 032
    {"ARP ", FORM_ARP},          // 033
    {"ARP ", FORM_ARP},          // 034
    {"ARP ", FORM_ARP},          // 035
    {"ARP ", FORM_ARP},          // 036
    {"ARP ", FORM_ARP},          // 037
    {"ARP ", FORM_ARP},          // 040
    {"ARP ", FORM_ARP},          // 041
    {"ARP ", FORM_ARP},          // 042
    {"ARP ", FORM_ARP},          // 043
    {"ARP ", FORM_ARP},          // 044
    {"ARP ", FORM_ARP},          // 045
    {"ARP ", FORM_ARP},          // 046
    {"ARP ", FORM_ARP},          // 047
    {"ARP ", FORM_ARP},          // 050
    {"ARP ", FORM_ARP},          // 051
    {"ARP ", FORM_ARP},          // 052
    {"ARP ", FORM_ARP},          // 053
    {"ARP ", FORM_ARP},          // 054
    {"ARP ", FORM_ARP},          // 055
    {"ARP ", FORM_ARP},          // 056
    {"ARP ", FORM_ARP},          // 057
    {"ARP ", FORM_ARP},          // 060
    {"ARP ", FORM_ARP},          // 061
    {"ARP ", FORM_ARP},          // 062
    {"ARP ", FORM_ARP},          // 063
    {"ARP ", FORM_ARP},          // 064
    {"ARP ", FORM_ARP},          // 065
    {"ARP ", FORM_ARP},          // 066
    {"ARP ", FORM_ARP},          // 067
    {"ARP ", FORM_ARP},          // 070
    {"ARP ", FORM_ARP},          // 071
    {"ARP ", FORM_ARP},          // 072
    {"ARP ", FORM_ARP},          // 073
    {"ARP ", FORM_ARP},          // 074
    {"ARP ", FORM_ARP},          // 075
    {"ARP ", FORM_ARP},          // 076
    {"ARP ", FORM_ARP},          // 077
    {"DRP ", FORM_DRP},          // 100
    {"DRP ", FORM_DRP},          // 101
    {"DRP ", FORM_DRP},          // 102
    {"DRP ", FORM_DRP},          // 103
    {"DRP ", FORM_DRP},          // 104
    {"DRP ", FORM_DRP},          // 105
    {"DRP ", FORM_DRP},          // 106
    {"DRP ", FORM_DRP},          // 107
    {"DRP ", FORM_DRP},          // 110
    {"DRP ", FORM_DRP},          // 111
    {"DRP ", FORM_DRP},          // 112
    {"DRP ", FORM_DRP},          // 113
    {"DRP ", FORM_DRP},          // 114
    {"DRP ", FORM_DRP},          // 115
    {"DRP ", FORM_DRP},          // 116
    {"DRP ", FORM_DRP},          // 117
    {"DRP ", FORM_DRP},          // 120
    {"DRP ", FORM_DRP},          // 121
    {"DRP ", FORM_DRP},          // 122
    {"DRP ", FORM_DRP},          // 123
    {"DRP ", FORM_DRP},          // 124
    {"DRP ", FORM_DRP},          // 125
    {"DRP ", FORM_DRP},          // 126
    {"DRP ", FORM_DRP},          // 127
    {"DRP ", FORM_DRP},          // 130
    {"DRP ", FORM_DRP},          // 131
    {"DRP ", FORM_DRP},          // 132
    {"DRP ", FORM_DRP},          // 133
    {"DRP ", FORM_DRP},          // 134
    {"DRP ", FORM_DRP},          // 135
    {"DRP ", FORM_DRP},          // 136
    {"DRP ", FORM_DRP},          // 137
    {"DRP ", FORM_DRP},          // 140
    {"DRP ", FORM_DRP},          // 141
    {"DRP ", FORM_DRP},          // 142
    {"DRP ", FORM_DRP},          // 143
    {"DRP ", FORM_DRP},          // 144
    {"DRP ", FORM_DRP},          // 145
    {"DRP ", FORM_DRP},          // 146
    {"DRP ", FORM_DRP},          // 147
    {"DRP ", FORM_DRP},          // 150
    {"DRP ", FORM_DRP},          // 151
    {"DRP ", FORM_DRP},          // 152
    {"DRP ", FORM_DRP},          // 153
    {"DRP ", FORM_DRP},          // 154
    {"DRP ", FORM_DRP},          // 155
    {"DRP ", FORM_DRP},          // 156
    {"DRP ", FORM_DRP},          // 157
    {"DRP ", FORM_DRP},          // 160
    {"DRP ", FORM_DRP},          // 161
    {"DRP ", FORM_DRP},          // 162
    {"DRP ", FORM_DRP},          // 163
    {"DRP ", FORM_DRP},          // 164
    {"DRP ", FORM_DRP},          // 165
    {"DRP ", FORM_DRP},          // 166
    {"DRP ", FORM_DRP},          // 167
    {"DRP ", FORM_DRP},          // 170
    {"DRP ", FORM_DRP},          // 171
    {"DRP ", FORM_DRP},          // 172
    {"DRP ", FORM_DRP},          // 173
    {"DRP ", FORM_DRP},          // 174
    {"DRP ", FORM_DRP},          // 175
    {"DRP ", FORM_DRP},          // 176
    {"DRP ", FORM_DRP},          // 177
    {"ELB ", FORM_REG},          // 200
    {"ELM ", FORM_REG},          // 201
    {"ERB ", FORM_REG},          // 202
    {"ERM ", FORM_REG},          // 203
    {"LLB ", FORM_REG},          // 204
    {"LLM ", FORM_REG},          // 205
    {"LRB ", FORM_REG},          // 206
    {"LRM ", FORM_REG},          // 207
    {"ICB ", FORM_REG},          // 210
    {"ICM ", FORM_REG},          // 211
    {"DCB ", FORM_REG},          // 212
    {"DCM ", FORM_REG},          // 213
    {"TCB ", FORM_REG},          // 214
    {"TCM ", FORM_REG},          // 215
    {"NCB ", FORM_REG},          // 216
    {"NCM ", FORM_REG},          // 217
    {"TSB ", FORM_REG},          // 220
    {"TSM ", FORM_REG},          // 221
    {"CLB ", FORM_REG},          // 222
    {"CLM ", FORM_REG},          // 223
    {"ORB ", FORM_REG_REG},      // 224
    {"ORM ", FORM_REG_REG},      // 225
    {"XRB ", FORM_REG_REG},      // 226
    {"XRM ", FORM_REG_REG},      // 227
    {"BIN ", FORM_NONE},         // 230
    {"BCD ", FORM_NONE},         // 231
    {"SAD ", FORM_NONE},         // 232
    {"DCE ", FORM_NONE},         // 233
    {"ICE ", FORM_NONE},         // 234
    {"CLE ", FORM_NONE},         // 235
    {"RTN ", FORM_NONE},         // 236
    {"PAD ", FORM_NONE},         // 237
    {"LDB ", FORM_REG_REG},      // 240
    {"LDM ", FORM_REG_REG},      // 241
    {"STB ", FORM_REG_REG},      // 242
    {"STM ", FORM_REG_REG},      // 243
    {"LDBD", FORM_REG_REG},      // 244
    {"LDMD", FORM_REG_REG},      // 245
    {"STBD", FORM_REG_REG},      // 246
    {"STMD", FORM_REG_REG},      // 247
    {"LDB ", FORM_IMM_BYTE},     // 250
    {"LDM ", FORM_IMM_MULTI},    // 251
    {"STB ", FORM_IMM_BYTE},     // 252
    {"STM ", FORM_IMM_MULTI},    // 253
    {"LDBI", FORM_REG_REG},      // 254
    {"LDMI", FORM_REG_REG},      // 255
    {"STBI", FORM_REG_REG},      // 256
    {"STMI", FORM_REG_REG},      // 257
    {"LDBD", FORM_DIRECT},       // 260
    {"LDMD", FORM_DIRECT},       // 261
    {"STBD", FORM_DIRECT},       // 262
    {"STMD", FORM_DIRECT},       // 263
    {"LDBD", FORM_INDEXED},      // 264
    {"LDMD", FORM_INDEXED},      // 265
    {"STBD", FORM_INDEXED},      // 266
    {"STMD", FORM_INDEXED},      // 267
    {"LDBI", FORM_DIRECT},       // 270
    {"LDMI", FORM_DIRECT},       // 271
    {"STBI", FORM_DIRECT},       // 272
    {"STMI", FORM_DIRECT},       // 273
    {"LDBI", FORM_INDEXED},      // 274
    {"LDMI", FORM_INDEXED},      // 275
    {"STBI", FORM_INDEXED},      // 276
    {"STMI", FORM_INDEXED},      // 277
    {"CMB ", FORM_REG_REG},      // 300
    {"CMM ", FORM_REG_REG},      // 301
    {"ADB ", FORM_REG_REG},      // 302
    {"ADM ", FORM_REG_REG},      // 303
    {"SBB ", FORM_REG_REG},      // 304
    {"SBM ", FORM_REG_REG},      // 305
    {"JSB ", FORM_JSB_INDEXED},  // 306
    {"ANM ", FORM_REG_REG},      // 307
    {"CMB ", FORM_IMM_BYTE},     // 310
    {"CMM ", FORM_IMM_MULTI},    // 311
    {"ADB ", FORM_IMM_BYTE},     // 312
    {"ADM ", FORM_IMM_MULTI},    // 313
    {"SBB ", FORM_IMM_BYTE},     // 314
    {"SBM ", FORM_IMM_MULTI},    // 315
    {"JSB ", FORM_JSB_DIRECT},   // 316
    {"ANM ", FORM_IMM_MULTI},    // 317
    {"CMBD", FORM_DIRECT},       // 320
    {"CMMD", FORM_DIRECT},       // 321
    {"ADBD", FORM_DIRECT},       // 322
    {"ADMD", FORM_DIRECT},       // 323
    {"SBBD", FORM_DIRECT},       // 324
    {"SBMD", FORM_DIRECT},       // 325
    {"NOP3", FORM_DIRECT},       // 326
    {"ANMD", FORM_DIRECT},       // 327
    {"CMBD", FORM_REG_REG},      // 330
    {"CMMD", FORM_REG_REG},      // 331
    {"ADBD", FORM_REG_REG},      // 332
    {"ADMD", FORM_REG_REG},      // 333
    {"SBBD", FORM_REG_REG},      // 334
    {"SBMD", FORM_REG_REG},      // 335
    {"NOP1", FORM_REG_REG},      // 336
    {"ANMD", FORM_REG_REG},      // 337
    {"POBD", FORM_STACK},        // 340
    {"POMD", FORM_STACK},        // 341
    {"POBD", FORM_STACK},        // 342
    {"POMD", FORM_STACK},        // 343
    {"PUBD", FORM_STACK},        // 344
    {"PUMD", FORM_STACK},        // 345
    {"PUBD", FORM_STACK},        // 346
    {"PUMD", FORM_STACK},        // 347
    {"POBI", FORM_STACK},        // 350
    {"POMI", FORM_STACK},        // 351
    {"POBI", FORM_STACK},        // 352
    {"POMI", FORM_STACK},        // 353
    {"PUBI", FORM_STACK},        // 354
    {"PUMI", FORM_STACK},        // 355
    {"PUBI", FORM_STACK},        // 356
    {"PUMI", FORM_STACK},        // 357
    {"JMP ", FORM_JUMP},         // 360
    {"JNO ", FORM_JUMP},         // 361
    {"JOD ", FORM_JUMP},         // 362
    {"JEV ", FORM_JUMP},         // 363
    {"JNG ", FORM_JUMP},         // 364
    {"JPS ", FORM_JUMP},         // 365
    {"JNZ ", FORM_JUMP},         // 366
    {"JZR ", FORM_JUMP},         // 367
    {"JEN ", FORM_JUMP},         // 370
    {"JEZ ", FORM_JUMP},         // 371
    {"JNC ", FORM_JUMP},         // 372
    {"JCY ", FORM_JUMP},         // 373
    {"JLZ ", FORM_JUMP},         // 374
    {"JLN ", FORM_JUMP},         // 375
    {"JRZ ", FORM_JUMP},         // 376
    {"JRN ", FORM_JUMP},         // 377
};
// The array takes its length from its rows, so a dropped or doubled row changes the size and stops
// the build here. Only the count is checked: two rows that changed places would still pass.
static_assert(std::size(OPCODE_TABLE) == 256, "one row per opcode byte");

// Runs inside the static_assert below, so a mnemonic of the wrong length fails the build.
// appendMnemonic depends on this, as it copies four characters without looking for the end of the
// text.
constexpr bool everyMnemonicHasFourCharacters() {
    for (const OpcodeRow& row : OPCODE_TABLE) {
        // char_traits is used because its length can be evaluated at compile time (since C++17),
        // which the standard does not promise for strlen.
        if (std::char_traits<char>::length(row.mnemonic) != MNEMONIC_LENGTH) return false;
    }
    return true;
}
static_assert(everyMnemonicHasFourCharacters(), "mnemonics are padded to four characters");

// The mnemonic column of the table as the plain array that the decoders index.
struct MnemonicColumn {
    // The pointers lead to the same string literals as the table's rows; no text is copied, and
    // the literals live as long as the program.
    const char* texts[256];
};

// The caller passes the index sequence 0 to 255, and the pack expansion writes out one initializer
// per index: OPCODE_TABLE[0].mnemonic, OPCODE_TABLE[1].mnemonic and so on. Order is kept, so an
// opcode indexes the column just as it indexes the table.
template <size_t... Opcode>
constexpr MnemonicColumn mnemonicColumn(std::index_sequence<Opcode...>) {
    // The outer braces initialize the struct, the inner ones its array. A sequence shorter than
    // 256 would compile and leave null pointers at the end.
    return {{OPCODE_TABLE[Opcode].mnemonic...}};
}

// The 256 here must agree with the size of texts and with the row count asserted above; a longer
// sequence would not compile.
constexpr MnemonicColumn MNEMONICS = mnemonicColumn(std::make_index_sequence<256>{});

} // namespace

// A reference to the array inside MNEMONICS, not a copy. Its type keeps the bound of 256, and
// since it is bound to a constant object at compile time, initializers in other source files can
// use it whatever order they run in.
const char* const (&mnemonicTable)[256] = MNEMONICS.texts;

// Needs no range check: a uint8_t ends at 255 and the table is asserted to have 256 rows.
OperandForm operandForm(uint8_t opcode) { return OPCODE_TABLE[opcode].form; }

// Tells whether an instruction of this form works on DR. Both JSB forms answer false, so an
// indexed JSB (306) has an AR operand but no DR, unlike the loads and stores of FORM_INDEXED.
bool formTakesDr(OperandForm form) {
    // The switch has no default, so a compiler that warns about unhandled enumerators points here
    // when a form is added. A new form has to be sorted into both predicates.
    switch (form) {
    case FORM_REG:
    case FORM_REG_REG:
    case FORM_IMM_BYTE:
    case FORM_IMM_MULTI:
    case FORM_DIRECT:
    case FORM_INDEXED:
    case FORM_STACK:
        return true;
    // ARP and DRP name a register too, but it is part of the opcode, which is why each fills 64
    // rows (000 to 077 and 100 to 177). Neither counts as an operand taken through DR.
    case FORM_ARP:
    case FORM_DRP:
    case FORM_NONE:
    case FORM_JUMP:
    case FORM_JSB_INDEXED:
    case FORM_JSB_DIRECT:
        return false;
    }
    // Reached only by a value that is none of the listed forms; it then counts as taking no DR.
    return false;
}

// Independent of formTakesDr, so the pair gives four cases: LDM at 241 takes both DR and AR, LDM
// at 251 only DR, JSB at 306 only AR, and JSB at 316 neither.
bool formTakesAr(OperandForm form) {
    switch (form) {
    case FORM_REG_REG:
    case FORM_INDEXED:
    case FORM_STACK:
    // The index register of the call is the AR operand, which makes this the one form that takes
    // AR without DR.
    case FORM_JSB_INDEXED:
        return true;
    case FORM_ARP:
    case FORM_DRP:
    case FORM_REG:
    case FORM_NONE:
    case FORM_IMM_BYTE:
    case FORM_IMM_MULTI:
    // The address comes from the instruction itself, so a direct operand needs DR but no AR.
    case FORM_DIRECT:
    case FORM_JUMP:
    case FORM_JSB_DIRECT:
        return false;
    }
    // As in formTakesDr, a value outside the listed forms counts as taking no register.
    return false;
}

// Adds exactly four characters, so a three-letter mnemonic brings its blank along ("JSB ") and
// what follows starts in the same column as after "LDBD". No further separator is added.
void appendMnemonic(std::string& line, uint8_t opcode) {
    line.append(mnemonicTable[opcode], MNEMONIC_LENGTH);
}

namespace {

// A register operand behind its letter: R for a register, X for an index register.
void appendRegisterAs(std::string& line, char letter, uint8_t value) {
    // Room for the letter and the longest octal number. There is no terminating zero, because the
    // text is appended by its length.
    char text[1 + OCTAL_DIGITS_MAX];
    text[0] = letter;
    // Marks the place behind the last character written; each branch below moves it on, and
    // putOctal returns the new position.
    char* end = text + 1;
    // The unknown marker is tested before any number is written, so it shows as R# or X# and not
    // as octal digits. Value 1 also has a sign of its own, R* or X*; other values are written in
    // octal.
    if (value == REGISTER_UNKNOWN)
        *end++ = '#';
    else if (value == 1)
        *end++ = '*';
    else
        end = putOctal(end, value);
    // The length is what was really written: for R# it is 2, even though the buffer is larger.
    line.append(text, static_cast<size_t>(end - text));
}

} // namespace

// Shares the special signs with appendIndexRegister, so an unknown register reads R# here and X#
// there.
void appendRegister(std::string& line, uint8_t value) {
    appendRegisterAs(line, 'R', value);
}

// The X marks the register as an index, as in LDMD Rn,Xm,TABLE; the number behind it is written by
// the same rules as for R.
void appendIndexRegister(std::string& line, uint8_t value) {
    appendRegisterAs(line, 'X', value);
}
