// The opcode table against a separate statement of the instruction set: the mnemonics as
// rows of eight opcodes and the forms as opcode ranges, written out here by hand.
#include "inputs/opcode_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Rows of eight opcodes from 200 on; every opcode 000-077 is ARP, every 100-177 DRP.
const char* const MNEMONIC_ROWS[] = {
    "ELB  ELM  ERB  ERM  LLB  LLM  LRB  LRM",   // 200
    "ICB  ICM  DCB  DCM  TCB  TCM  NCB  NCM",   // 210
    "TSB  TSM  CLB  CLM  ORB  ORM  XRB  XRM",   // 220
    "BIN  BCD  SAD  DCE  ICE  CLE  RTN  PAD",   // 230
    "LDB  LDM  STB  STM  LDBD LDMD STBD STMD",  // 240
    "LDB  LDM  STB  STM  LDBI LDMI STBI STMI",  // 250
    "LDBD LDMD STBD STMD LDBD LDMD STBD STMD",  // 260
    "LDBI LDMI STBI STMI LDBI LDMI STBI STMI",  // 270
    "CMB  CMM  ADB  ADM  SBB  SBM  JSB  ANM",   // 300
    "CMB  CMM  ADB  ADM  SBB  SBM  JSB  ANM",   // 310
    "CMBD CMMD ADBD ADMD SBBD SBMD NOP3 ANMD",  // 320
    "CMBD CMMD ADBD ADMD SBBD SBMD NOP1 ANMD",  // 330
    "POBD POMD POBD POMD PUBD PUMD PUBD PUMD",  // 340
    "POBI POMI POBI POMI PUBI PUMI PUBI PUMI",  // 350
    "JMP  JNO  JOD  JEV  JNG  JPS  JNZ  JZR",   // 360
    "JEN  JEZ  JNC  JCY  JLZ  JLN  JRZ  JRN",   // 370
};

// Both bounds are inclusive, so a range of one opcode has first equal to last, as {0250, 0250}
// does.
struct FormRange {
    int first;
    int last;
    OperandForm form;
};

// The ranges must hold each opcode from 0000 to 0377 exactly once, which expectedForms checks by
// counting. Ranges of one opcode stand where neighbours differ: 0250 and 0252 are FORM_IMM_BYTE,
// 0251 and 0253 FORM_IMM_MULTI.
const FormRange FORM_RANGES[] = {
    {0000, 0077, FORM_ARP},         {0100, 0177, FORM_DRP},
    {0200, 0223, FORM_REG},         {0224, 0227, FORM_REG_REG},
    {0230, 0237, FORM_NONE},        {0240, 0247, FORM_REG_REG},
    {0250, 0250, FORM_IMM_BYTE},    {0251, 0251, FORM_IMM_MULTI},
    {0252, 0252, FORM_IMM_BYTE},    {0253, 0253, FORM_IMM_MULTI},
    {0254, 0257, FORM_REG_REG},     {0260, 0263, FORM_DIRECT},
    {0264, 0267, FORM_INDEXED},     {0270, 0273, FORM_DIRECT},
    {0274, 0277, FORM_INDEXED},     {0300, 0305, FORM_REG_REG},
    {0306, 0306, FORM_JSB_INDEXED}, {0307, 0307, FORM_REG_REG},
    {0310, 0310, FORM_IMM_BYTE},    {0311, 0311, FORM_IMM_MULTI},
    {0312, 0312, FORM_IMM_BYTE},    {0313, 0313, FORM_IMM_MULTI},
    {0314, 0314, FORM_IMM_BYTE},    {0315, 0315, FORM_IMM_MULTI},
    {0316, 0316, FORM_JSB_DIRECT},  {0317, 0317, FORM_IMM_MULTI},
    {0320, 0327, FORM_DIRECT},      {0330, 0337, FORM_REG_REG},
    {0340, 0357, FORM_STACK},       {0360, 0377, FORM_JUMP},
};

// The expected mnemonic of every opcode, blank-padded to four characters.
std::vector<std::string> expectedMnemonics() {
    // The position in the vector is the opcode, so the order of pushing matters: 128 entries from
    // the first loop, then 16 rows of eight, 256 in all.
    std::vector<std::string> expected;
    for (int opcode = 0; opcode < 0200; ++opcode) expected.push_back(opcode < 0100 ? "ARP " : "DRP ");
    for (const char* row : MNEMONIC_ROWS) {
        // Splitting at white space leaves the column alignment of the rows without effect; a word
        // of three letters gets its blank here, "LDB" becoming "LDB ".
        std::istringstream words(row);
        std::string word;
        while (words >> word) expected.push_back(word.size() == 3 ? word + " " : word);
    }
    return expected;
}

std::vector<OperandForm> expectedForms() {
    std::vector<OperandForm> expected(256);
    // Counts the ranges that hold each opcode. The forms alone would not show a mistake: a gap
    // leaves a zero-initialised form, and in an overlap the later range wins.
    std::vector<int> covered(256, 0);
    for (const FormRange& range : FORM_RANGES) {
        for (int opcode = range.first; opcode <= range.last; ++opcode) {
            expected[opcode] = range.form;
            ++covered[opcode];
        }
    }
    // A gap counts 0 and an overlap 2 or more. A failure here does not stop the test, and its
    // message gives the opcode in decimal, 0250 as 168.
    for (int opcode = 0; opcode < 256; ++opcode) EXPECT_EQ(covered[opcode], 1) << "range table, opcode " << opcode;
    return expected;
}

TEST(OpcodeTable, EveryOpcodeHasItsMnemonicAndForm) {
    std::vector<std::string> mnemonics = expectedMnemonics();
    std::vector<OperandForm> forms = expectedForms();
    // A word too few or too many in the rows would shift the mnemonics behind it, so the test ends
    // here before it indexes the vector.
    ASSERT_EQ(mnemonics.size(), 256u);
    for (int opcode = 0; opcode < 256; ++opcode) {
        SCOPED_TRACE(testing::Message() << "opcode " << std::oct << opcode);
        // strlen below needs a string to read, so a null entry ends the test instead of being
        // passed on.
        ASSERT_NE(mnemonicTable[opcode], nullptr);
        EXPECT_EQ(std::strlen(mnemonicTable[opcode]), 4u);
        // One side is a std::string, so this compares the characters and not the pointers.
        EXPECT_EQ(mnemonicTable[opcode], mnemonics[opcode]);
        EXPECT_EQ(operandForm(static_cast<uint8_t>(opcode)), forms[opcode]);
    }
}

// The cases are the thirteen forms that FORM_RANGES uses, each once, so a form added there needs a
// row here too.
TEST(OpcodeTable, FormsTakingRegisters) {
    struct Case {
        OperandForm form;
        bool takesDr;
        bool takesAr;
    };
    const Case cases[] = {
        {FORM_ARP, false, false},        {FORM_DRP, false, false},
        {FORM_REG, true, false},         {FORM_REG_REG, true, true},
        {FORM_NONE, false, false},       {FORM_IMM_BYTE, true, false},
        {FORM_IMM_MULTI, true, false},   {FORM_DIRECT, true, false},
        {FORM_INDEXED, true, true},      {FORM_STACK, true, true},
        {FORM_JUMP, false, false},       {FORM_JSB_INDEXED, false, true},
        {FORM_JSB_DIRECT, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formTakesDr(c.form), c.takesDr) << "form " << int(c.form);
        EXPECT_EQ(formTakesAr(c.form), c.takesAr) << "form " << int(c.form);
    }
}

// A register is written in octal without a leading zero, 010 as R10. Two values get a sign instead
// of a number: 1 gives * and 0xFF gives #.
TEST(OpcodeTable, RegisterTexts) {
    struct Case {
        uint8_t value;
        const char* text;
        const char* indexText;
    };
    const Case cases[] = {
        {0, "R0", "X0"},     {1, "R*", "X*"},     {2, "R2", "X2"},   {010, "R10", "X10"},
        {036, "R36", "X36"}, {077, "R77", "X77"}, {0xFF, "R#", "X#"},
    };
    for (const Case& c : cases) {
        // Starting with text in the string shows that the register is added behind it; a function
        // that replaced the string would fail.
        std::string text = "LDB  ";
        appendRegister(text, c.value);
        EXPECT_EQ(text, std::string("LDB  ") + c.text);
        std::string indexText;
        appendIndexRegister(indexText, c.value);
        EXPECT_EQ(indexText, c.indexText);
    }
}

} // namespace
