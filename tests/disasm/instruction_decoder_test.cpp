// The instruction decoder: the record of an instruction read field by field (prefixes, every
// operand form, the register pointers, the reference it makes), then every form's text,
// prefix merging, jump targets, GTO and the lengths of multi-byte literals as the listing
// shows them. Operands are named from a few global DAD entries outside the image, so a
// name in the text shows which value reached operand naming.
#include "disasm/instruction_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "run/run.h"
#include "support/instruction_line.h"

namespace {

// Lies outside the register numbers, which run from 0 to 077, so it cannot be mistaken for a real
// selection. The listing prints it as R#, or as X# for an index register.
constexpr uint8_t UNKNOWN = 0xFF;

// ---- The record ----

struct ExpectedOperand {
    // Tells how to read value: a register number, a literal, an address or a signed displacement.
    OperandKind kind;
    // Bytes the operand takes up in the instruction. Registers take 0, because they come from the
    // pointers and not from bytes of their own.
    int length;
    // Signed, so a jump back keeps its sign: displacement byte 0200 is expected as -0200. Words
    // are read low byte first, so the bytes 0, 0100 give 040000.
    int32_t value;
};

// An empty tag type. It lets a table row end in NONE where another row ends in a kind and a target
// in braces.
struct NoReference {};
// The constructors are implicit on purpose: a row's last column converts from NONE or from a
// braced pair. With NONE the kind and target keep placeholder values, which expectRecord does not
// compare.
struct ExpectedReference {
    bool refers = false;
    ReferenceKind kind = REF_LITERAL;
    uint16_t target = 0;
    ExpectedReference(NoReference) {}
    ExpectedReference(ReferenceKind k, uint16_t t) : refers(true), kind(k), target(t) {}
};
const NoReference NONE;

// What sets an instruction apart besides its operands.
enum Shape : uint8_t { PLAIN = 0, LONE = 1, GTO = 2, NAMED = 4 };

// One row of a table, filled by position, so the order of the fields is the order of the columns.
// A field moved or inserted here shifts the meaning of the rows below, and the compiler may not
// notice where neighbouring types convert.
struct RecordCase {
    const char* what;
    std::vector<uint8_t> bytes; // at 060000, the image's first byte
    // The pointers as the instruction before left them; they go into the decoder and must also
    // come back unchanged in the record.
    RegisterPointers before;
    InstructionMarks marks;
    // The whole length, merged prefixes included: a DRP, an ARP and a three-byte indexed form make
    // 5.
    int length;
    // Only prefixes merged into a following instruction. A lone prefix is itself the opcode, so
    // its row leaves this empty.
    std::vector<uint8_t> prefixes;
    uint8_t opcode;
    OperandForm form;
    // Bits of Shape. A bit that a row leaves out is checked to be false, so PLAIN asserts that
    // none of the three holds.
    uint8_t shape;
    // The pointers the instruction itself works with: before, changed by its own merged prefixes
    // or by the lone prefix that it is.
    RegisterPointers selected;
    // What the next instruction starts from. It equals selected except after a call, a GTO or a
    // PAD, where nothing is known any more.
    RegisterPointers after;
    std::vector<ExpectedOperand> operands;
    // The leading literal bytes to compare. Their number is not checked here but through the
    // length of the literal operand.
    std::vector<uint8_t> literal;
    ExpectedReference reference;
};

// Relies on the default of RegisterPointers being unknown for both; the rows that expect UNKNOWN
// operands from it would fail if that default changed.
constexpr RegisterPointers NOTHING_KNOWN{};
// The AR comes first and the DR second. Situation, further down, has them the other way round, so
// values cannot be copied from one table to the other as they stand.
constexpr RegisterPointers AR12_DR36{012, 036};
constexpr RegisterPointers AR12_ONLY{012, UNKNOWN};
constexpr RegisterPointers DR36_ONLY{UNKNOWN, 036};
constexpr InstructionMarks NO_MARKS{};

// Compares a record with its row. The two ASSERTs on counts leave this function early, which keeps
// the loops after them from comparing entries that the decoder did not fill; the caller still goes
// on to its next case.
void expectRecord(const Instruction& got, const RecordCase& c) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(got.offset, 0);
    EXPECT_EQ(got.length, c.length);
    ASSERT_EQ(got.prefixBytes, c.prefixes.size());
    for (size_t i = 0; i < c.prefixes.size(); ++i) EXPECT_EQ(got.prefixes[i], c.prefixes[i]);
    EXPECT_EQ(got.opcode, c.opcode);
    EXPECT_EQ(got.form, c.form);
    EXPECT_EQ(got.lonePrefix, (c.shape & LONE) != 0);
    EXPECT_EQ(got.isGto, (c.shape & GTO) != 0);
    EXPECT_EQ(got.namedLiteral, (c.shape & NAMED) != 0);
    EXPECT_EQ(got.before, c.before);
    EXPECT_EQ(got.selected, c.selected);
    EXPECT_EQ(got.after, c.after);
    ASSERT_EQ(got.operandCount, c.operands.size());
    for (size_t i = 0; i < c.operands.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got.operands[i].kind, c.operands[i].kind);
        EXPECT_EQ(got.operands[i].length, c.operands[i].length);
        EXPECT_EQ(got.operands[i].value, c.operands[i].value);
    }
    // Runs over the row's bytes, not the record's, so a row with an empty list says nothing about
    // what the literal array holds.
    for (size_t i = 0; i < c.literal.size(); ++i) EXPECT_EQ(got.literal[i], c.literal[i]);
    EXPECT_EQ(got.refers, c.reference.refers);
    // Without a reference the record's kind and target mean nothing, so they are compared only
    // when one is expected.
    if (c.reference.refers) {
        EXPECT_EQ(got.reference.kind, c.reference.kind);
        EXPECT_EQ(got.reference.target, c.reference.target);
    }
}

class InstructionRecord : public testing::Test {
protected:
    // Puts the case's bytes in the shared image and decodes from offset 0. The image stays loaded
    // afterwards, and expectCases depends on that for its second decode.
    Instruction decode(const RecordCase& c) {
        image.bytes = c.bytes;
        image.size = static_cast<uint32_t>(c.bytes.size());
        // Jump targets in the tables count from this base: a two-byte jump with displacement 0177
        // reaches 060002 + 0177 = 060201.
        image.base = 060000;
        return decodeInstruction(image, 0, c.before, c.marks);
    }

    // Each case decoded into a new record, and into one that holds the case before it: a
    // record is filled in place, and nothing of the instruction before may stay.
    void expectCases(const std::vector<RecordCase>& cases) {
        // Starts the reused record as a lone prefix, so that the first case too has something to
        // overwrite.
        Instruction reused = decodePrefixAlone(image, 0, {});
        // Sets by hand the flags that a lone prefix does not have. Otherwise a decoder that forgot
        // to clear them could still pass the first case.
        reused.isGto = reused.namedLiteral = reused.refers = true;
        for (const RecordCase& c : cases) {
            // Must come before the reused decode, since this call is what loads the bytes of c
            // into the image.
            expectRecord(decode(c), c);
            decodeInstructionInto(reused, image, 0, c.before, c.marks);
            expectRecord(reused, c);
        }
    }

    // Set anew by decode for each case; the test of lone prefixes fills it directly.
    ProgramImage image;
};

const ExpectedOperand DR36{OPERAND_DATA_REGISTER, 0, 036};
const ExpectedOperand AR12{OPERAND_ADDRESS_REGISTER, 0, 012};
// The same register as AR12 but of another kind: the indexed forms and the indexed call use the AR
// as an index, and the listing writes it X12 instead of R12.
const ExpectedOperand X12{OPERAND_INDEX_REGISTER, 0, 012};
// A register operand is still present when its pointer is not known; it carries UNKNOWN as its
// value, so the operand count does not depend on what is known.
const ExpectedOperand DR_UNKNOWN{OPERAND_DATA_REGISTER, 0, UNKNOWN};
const ExpectedOperand AR_UNKNOWN{OPERAND_ADDRESS_REGISTER, 0, UNKNOWN};

// Takes the forms one by one, without prefixes. Both jump rows sit at the limits of a signed byte:
// 0177 goes forward to 060201, and 0200 is -0200 and goes back to 057602. Both calls leave the
// pointers unknown, while jumps and loads keep them.
TEST_F(InstructionRecord, EveryOperandForm) {
    expectCases({
        {"register", {0200}, AR12_DR36, NO_MARKS, 1, {}, 0200, FORM_REG, PLAIN, AR12_DR36, AR12_DR36, {DR36}, {}, NONE},
        {"register pair, nothing known", {0224}, NOTHING_KNOWN, NO_MARKS, 1, {}, 0224, FORM_REG_REG, PLAIN,
         NOTHING_KNOWN, NOTHING_KNOWN, {DR_UNKNOWN, AR_UNKNOWN}, {}, NONE},
        {"stack", {0342}, AR12_DR36, NO_MARKS, 1, {}, 0342, FORM_STACK, PLAIN, AR12_DR36, AR12_DR36,
         {DR36, AR12}, {}, NONE},
        {"no operands", {0230}, AR12_DR36, NO_MARKS, 1, {}, 0230, FORM_NONE, PLAIN, AR12_DR36, AR12_DR36, {}, {}, NONE},
        {"immediate byte", {0250, 0377}, AR12_DR36, NO_MARKS, 2, {}, 0250, FORM_IMM_BYTE, PLAIN, AR12_DR36,
         AR12_DR36, {DR36, {OPERAND_LITERAL, 1, 0377}}, {0377}, NONE},
        {"direct address", {0260, 0, 0100}, AR12_DR36, NO_MARKS, 3, {}, 0260, FORM_DIRECT, PLAIN, AR12_DR36,
         AR12_DR36, {DR36, {OPERAND_DIRECT, 2, 040000}}, {}, {REF_DIRECT, 040000}},
        {"indexed address", {0264, 0, 0100}, AR12_DR36, NO_MARKS, 3, {}, 0264, FORM_INDEXED, PLAIN, AR12_DR36,
         AR12_DR36, {DR36, X12, {OPERAND_INDEXED, 2, 040000}}, {}, {REF_INDEXED, 040000}},
        {"relative jump forward", {0366, 0177}, AR12_DR36, NO_MARKS, 2, {}, 0366, FORM_JUMP, PLAIN, AR12_DR36,
         AR12_DR36, {{OPERAND_DISPLACEMENT, 1, 0177}}, {}, {REF_JUMP, 060201}},
        {"relative jump back", {0370, 0200}, AR12_DR36, NO_MARKS, 2, {}, 0370, FORM_JUMP, PLAIN, AR12_DR36,
         AR12_DR36, {{OPERAND_DISPLACEMENT, 1, -0200}}, {}, {REF_JUMP, 057602}},
        {"indexed call", {0306, 0, 040}, AR12_DR36, NO_MARKS, 3, {}, 0306, FORM_JSB_INDEXED, PLAIN, AR12_DR36,
         NOTHING_KNOWN, {X12, {OPERAND_INDEXED, 2, 020000}}, {}, {REF_INDEXED, 020000}},
        {"direct call", {0316, 0, 040}, AR12_DR36, NO_MARKS, 3, {}, 0316, FORM_JSB_DIRECT, PLAIN, AR12_DR36,
         NOTHING_KNOWN, {{OPERAND_DIRECT, 2, 020000}}, {}, {REF_JSB, 020000}},
        {"bytes past the image's end read as 0", {0316}, AR12_DR36, NO_MARKS, 3, {}, 0316, FORM_JSB_DIRECT, PLAIN,
         AR12_DR36, NOTHING_KNOWN, {{OPERAND_DIRECT, 2, 0}}, {}, {REF_JSB, 0}},
    });
}

// The length of the literal comes from the count if there is one, else from the DR. R36 takes two
// bytes; R45 takes three, for 45, 46 and 47. The operand's value is the first word whatever the
// length: 1, 2 gives 01001 even when five bytes are taken.
TEST_F(InstructionRecord, MultiByteLiteralsGtoAndMarks) {
    // Holds more literal bytes than the largest count here needs, so a length in the result shows
    // the decoder's choice and not the end of the image.
    const std::vector<uint8_t> ldm{0251, 1, 2, 3, 4, 5};
    const RegisterPointers dr45{012, 045};
    // DR 4 is the one that turns an LDM into a GTO without any mark.
    const RegisterPointers dr4{012, 4};
    const ExpectedOperand dr45Operand{OPERAND_DATA_REGISTER, 0, 045};
    InstructionMarks count2;
    count2.count = 2;
    // Copies the count of two and adds only the forced name, so the two rows differ in nothing but
    // that: without it the word is a plain number, with it the word is named and becomes a
    // reference.
    InstructionMarks count2Named = count2;
    count2Named.forcedName = true;
    InstructionMarks count5;
    count5.count = 5;
    InstructionMarks gto;
    // With this mark an LDM is a GTO whatever the DR. The target is the literal plus one in 16
    // bits: 010010 gives 010011, and 0177777 wraps to 0.
    gto.gto = true;
    expectCases({
        {"two bytes by the register: an address, named", ldm, AR12_DR36, NO_MARKS, 3, {}, 0251, FORM_IMM_MULTI, NAMED,
         AR12_DR36, AR12_DR36, {DR36, {OPERAND_LITERAL, 2, 01001}}, {1, 2}, {REF_LITERAL, 01001}},
        {"three bytes to the end of the bank", ldm, dr45, NO_MARKS, 4, {}, 0251, FORM_IMM_MULTI, PLAIN, dr45, dr45,
         {dr45Operand, {OPERAND_LITERAL, 3, 01001}}, {1, 2, 3}, NONE},
        {"a count of two: a number", ldm, AR12_DR36, count2, 3, {}, 0251, FORM_IMM_MULTI, PLAIN, AR12_DR36, AR12_DR36,
         {DR36, {OPERAND_LITERAL, 2, 01001}}, {1, 2}, NONE},
        {"a count of two with a forced name: named", ldm, dr45, count2Named, 3, {}, 0251, FORM_IMM_MULTI, NAMED, dr45,
         dr45, {dr45Operand, {OPERAND_LITERAL, 2, 01001}}, {1, 2}, {REF_LITERAL, 01001}},
        {"a count of five", ldm, AR12_DR36, count5, 6, {}, 0251, FORM_IMM_MULTI, PLAIN, AR12_DR36, AR12_DR36,
         {DR36, {OPERAND_LITERAL, 5, 01001}}, {1, 2, 3, 4, 5}, NONE},
        {"LDM into R4 is a GTO of the word plus one; nothing known after it", {0251, 010, 020}, dr4, NO_MARKS, 3, {},
         0251, FORM_IMM_MULTI, GTO, dr4, NOTHING_KNOWN, {{OPERAND_DATA_REGISTER, 0, 4}, {OPERAND_LITERAL, 2, 010010}},
         {010, 020}, {REF_GTO, 010011}},
        {"a GTO by its mark", {0251, 0377, 0377}, AR12_DR36, gto, 3, {}, 0251, FORM_IMM_MULTI, GTO, AR12_DR36,
         NOTHING_KNOWN, {DR36, {OPERAND_LITERAL, 2, 0177777}}, {0377, 0377}, {REF_GTO, 0}},
        {"a GTO's mark on another literal counts for nothing", {0253, 1, 2}, AR12_DR36, gto, 3, {}, 0253,
         FORM_IMM_MULTI, NAMED, AR12_DR36, AR12_DR36, {DR36, {OPERAND_LITERAL, 2, 01001}}, {1, 2},
         {REF_LITERAL, 01001}},
    });
}

// A byte below 0100 is an ARP and one from 0100 to 0177 a DRP, with the register in the low six
// bits: 012 selects AR 12 and 0136 DR 36. The prefixes take effect before the literal's length is
// chosen, so 0137 before LDM makes it one byte long. If the instruction does not take the whole
// pair, the first prefix stands alone with length 1.
TEST_F(InstructionRecord, PrefixesMergeIntoTheFormsThatTakeThem) {
    expectCases({
        {"an ARP and a DRP", {012, 0136, 0342}, NOTHING_KNOWN, NO_MARKS, 3, {012, 0136}, 0342, FORM_STACK, PLAIN,
         AR12_DR36, AR12_DR36, {DR36, AR12}, {}, NONE},
        {"a DRP and an ARP into an indexed form", {0136, 012, 0264, 0, 0100}, NOTHING_KNOWN, NO_MARKS, 5, {0136, 012},
         0264, FORM_INDEXED, PLAIN, AR12_DR36, AR12_DR36, {DR36, X12, {OPERAND_INDEXED, 2, 040000}}, {},
         {REF_INDEXED, 040000}},
        {"a DRP alone into a literal, whose operand comes after it", {0136, 0250, 7}, NOTHING_KNOWN, NO_MARKS, 3,
         {0136}, 0250, FORM_IMM_BYTE, PLAIN, DR36_ONLY, DR36_ONLY, {DR36, {OPERAND_LITERAL, 1, 7}},
         {7}, NONE},
        {"a DRP selects the length of the literal after it", {0137, 0251, 1, 2}, AR12_DR36, NO_MARKS, 3, {0137}, 0251,
         FORM_IMM_MULTI, PLAIN, {012, 037}, {012, 037}, {{OPERAND_DATA_REGISTER, 0, 037},
         {OPERAND_LITERAL, 1, 01001}}, {1}, NONE},
        {"an ARP alone into a register pair: the DR as it was", {012, 0224}, DR36_ONLY, NO_MARKS, 2, {012}, 0224,
         FORM_REG_REG, PLAIN, AR12_DR36, AR12_DR36, {DR36, AR12}, {}, NONE},
        {"an ARP into the indexed call, which forgets both after it", {012, 0306, 0, 040}, NOTHING_KNOWN, NO_MARKS, 4,
         {012}, 0306, FORM_JSB_INDEXED, PLAIN, AR12_ONLY, NOTHING_KNOWN, {X12, {OPERAND_INDEXED, 2, 020000}}, {},
         {REF_INDEXED, 020000}},
        {"a DRP 4 merged into LDM makes it a GTO", {0104, 0251, 010, 020}, AR12_DR36, NO_MARKS, 4, {0104}, 0251,
         FORM_IMM_MULTI, GTO, {012, 4}, NOTHING_KNOWN, {{OPERAND_DATA_REGISTER, 0, 4},
         {OPERAND_LITERAL, 2, 010010}}, {010, 020}, {REF_GTO, 010011}},
        {"a DRP then its next register: the first alone", {0136, 0137, 0240}, NOTHING_KNOWN, NO_MARKS, 1, {}, 0136,
         FORM_DRP, LONE, DR36_ONLY, DR36_ONLY, {DR36}, {}, NONE},
        {"a lone DRP before a jump", {0137, 0360, 0}, AR12_DR36, NO_MARKS, 1, {}, 0137, FORM_DRP, LONE, {012, 037},
         {012, 037}, {{OPERAND_DATA_REGISTER, 0, 037}}, {}, NONE},
        {"a lone ARP before a form without AR", {012, 0250, 1}, DR36_ONLY, NO_MARKS, 1, {}, 012, FORM_ARP, LONE,
         AR12_DR36, AR12_DR36, {AR12}, {}, NONE},
        {"a pair before a form that takes only DR", {0136, 012, 0250, 1}, NOTHING_KNOWN, NO_MARKS, 1, {}, 0136,
         FORM_DRP, LONE, DR36_ONLY, DR36_ONLY, {DR36}, {}, NONE},
        {"a prefix at the image's end, before the 0 that reads as ARP 0", {0136}, NOTHING_KNOWN, NO_MARKS, 1, {}, 0136,
         FORM_DRP, LONE, DR36_ONLY, DR36_ONLY, {DR36}, {}, NONE},
        {"a lone prefix leaves what it does not select", {0137}, AR12_DR36, NO_MARKS, 1, {}, 0137, FORM_DRP, LONE,
         {012, 037}, {012, 037}, {{OPERAND_DATA_REGISTER, 0, 037}}, {}, NONE},
        {"no prefix merges into a direct call", {0136, 0316, 0, 040}, AR12_ONLY, NO_MARKS, 1, {}, 0136, FORM_DRP, LONE,
         AR12_DR36, AR12_DR36, {DR36}, {}, NONE},
    });
}

// Both have the same form and no operands, so what happens to the pointers has to be decided by
// the opcode and cannot be derived from the form.
TEST_F(InstructionRecord, PadForgetsThePointersAndRtnKeepsThem) {
    expectCases({
        {"PAD", {0237}, AR12_DR36, NO_MARKS, 1, {}, 0237, FORM_NONE, PLAIN, AR12_DR36, NOTHING_KNOWN, {}, {}, NONE},
        {"RTN", {0236}, AR12_DR36, NO_MARKS, 1, {}, 0236, FORM_NONE, PLAIN, AR12_DR36, AR12_DR36, {}, {}, NONE},
    });
}

// A .drp item and a prefix that the flow jumps past: the byte alone, whatever follows it.
TEST_F(InstructionRecord, PrefixAloneSelectsItsRegister) {
    image.bytes = {0136, 0224, 012, 0250};
    // Set by hand because this test bypasses the fixture's decode, which otherwise keeps the size
    // in step with the bytes.
    image.size = 4;
    struct Case {
        int64_t offset;
        OperandForm form;
        RegisterPointers after;
        OperandKind operand;
        int32_t value;
    };
    // The offsets land on a DRP, an ARP and an ordinary opcode. For the last, 0224 & 077 = 024 is
    // the register selected. The pointer that the byte does not select stays unknown, as it was
    // before.
    const Case cases[] = {
        {0, FORM_DRP, {UNKNOWN, 036}, OPERAND_DATA_REGISTER, 036}, // though the ORB after it takes it
        {2, FORM_ARP, {012, UNKNOWN}, OPERAND_ADDRESS_REGISTER, 012},
        // A byte that is no prefix selects the ARP of its low six bits.
        {1, FORM_ARP, {024, UNKNOWN}, OPERAND_ADDRESS_REGISTER, 024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const Instruction got = decodePrefixAlone(image, c.offset, NOTHING_KNOWN);
        EXPECT_EQ(got.offset, c.offset);
        EXPECT_EQ(got.length, 1);
        // The prefix is the instruction here, not something merged into one, so it counts in the
        // length but not among the prefix bytes.
        EXPECT_EQ(got.prefixBytes, 0);
        EXPECT_TRUE(got.lonePrefix);
        // The byte is kept whole, not cut down to its register number.
        EXPECT_EQ(got.opcode, image.bytes[static_cast<size_t>(c.offset)]);
        EXPECT_EQ(got.form, c.form);
        EXPECT_EQ(got.after, c.after);
        ASSERT_EQ(got.operandCount, 1);
        EXPECT_EQ(got.operands[0].kind, c.operand);
        EXPECT_EQ(got.operands[0].value, c.value);
        EXPECT_FALSE(got.refers);
    }
}

// Without a line record the count still passes through, and both marks are off.
TEST_F(InstructionRecord, MarksComeFromTheLineRecord) {
    EXPECT_EQ(marksOf(nullptr, 7).count, 7);
    EXPECT_FALSE(marksOf(nullptr, 0).gto);
    EXPECT_FALSE(marksOf(nullptr, 0).forcedName);
    Annotation record;
    // Each of the three flags on its own is enough for a forced name. Assigning the flags rather
    // than adding to them keeps one pass of the loop from helping the next.
    for (uint8_t flag : {FLAG_FEQ, FLAG_FDA, FLAG_FGL}) {
        record.flags = flag;
        EXPECT_TRUE(marksOf(&record, 2).forcedName);
        EXPECT_FALSE(marksOf(&record, 2).gto);
    }
    // Pairs the GTO flag with one that does not force a name, to show that forcedName does not
    // answer to just any flag.
    record.flags = FLAG_GTO | FLAG_DEF_ROM;
    EXPECT_TRUE(marksOf(&record, 0).gto);
    EXPECT_FALSE(marksOf(&record, 0).forcedName);
}

// ---- The text, as the listing shows it ----

struct Decoded {
    std::string text;
    // Bytes used by the line, merged prefixes included; the next line would start this far on.
    int64_t consumed = 0;
    // The pointers after the instruction, not those it ran with, so they can be fed into the next
    // decode.
    uint8_t drp = 0;
    uint8_t arp = 0;
};

// What surrounds an instruction in the listing: pointers and line record. The DR comes first here,
// so {036, 012} means DR 36 and AR 12.
struct Situation {
    uint8_t drp = UNKNOWN;
    uint8_t arp = UNKNOWN;
    uint16_t count = 0;   // the line record's count
    uint8_t flags = 0;    // the line record's flags; a record is passed only when not 0
    // Goes into the record, so it has an effect only together with a flag; with flags 0 no record
    // is passed at all.
    const char* forced = "";
};

// A row of the text tables: bytes and situation go in, and the text, the length and the pointers
// afterwards are expected out.
struct Case {
    std::vector<uint8_t> bytes;
    Situation at;
    const char* text;
    int consumed;
    uint8_t drpAfter;
    uint8_t arpAfter;
};

class InstructionDecoder : public testing::Test {
protected:
    // The values are what the tables' operand bytes read as: 0, 0100 is TARGET; 0, 040 is SUB; 1,
    // 2 is LIT. A name therefore appears in the text only if the right word was put together.
    void SetUp() override {
        run.options.warnings = false;
        addDad("TARGET", 040000);
        addDad("SUB", 020000);
        // One more than the word 010010 that the GTO rows hold. The name shows only when the
        // decoder adds the one; a plain LDM of the same bytes prints =10010.
        addDad("GOAL", 010011);
        addDad("LIT", 01001);
    }

    void addDad(const char* name, uint32_t value) {
        GlobalSymbol symbol;
        std::strncpy(symbol.name, name, sizeof symbol.name - 1);
        symbol.value = value;
        addGlobal(run.globals, symbol);
    }

    // Replaces the image but leaves the globals of SetUp in place. The size follows the bytes
    // given, while the end is put 020000 past the base however few they are, so the address range
    // and the bytes present are separate things here.
    void setImage(const std::vector<uint8_t>& bytes, uint32_t base = 060000) {
        run.image.bytes = bytes;
        run.image.size = static_cast<uint32_t>(bytes.size());
        run.image.base = base;
        run.image.end = base + 020000;
    }

    // Decodes at `offset` of the image with the registers, count and record of `at`.
    Decoded decode(const Situation& at, int64_t offset = 0) {
        Annotation record;
        // The record is always built, but it reaches the decoder only when the flags are not 0;
        // otherwise a null pointer goes in, as for a line without a record.
        record.flags = at.flags;
        std::strncpy(record.forcedName, at.forced, sizeof record.forcedName - 1);
        DecodeInputs inputs = decodeInputs(run);
        const uint32_t address = static_cast<uint32_t>(run.image.base + offset);
        // Swaps the registers: Situation holds the DR first, while the pointers passed here want
        // the AR first. The count travels separately, so it also works without a record.
        InstructionLine line = instructionLine(inputs, offset, {at.arp, at.drp}, at.flags != 0 ? &record : nullptr,
                                               at.count, address);
        Decoded result;
        result.text = line.text;
        result.consumed = line.instruction.length;
        result.drp = line.instruction.after.drp;
        result.arp = line.instruction.after.arp;
        return result;
    }

    // Decodes each case's bytes from the image's first byte.
    void expectCases(const std::vector<Case>& cases);

    ::Run run;
};

// Each row brings its own bytes and pointers and nothing carries over between rows, so they can be
// reordered or removed freely. Offset 0 is address 060000.
void InstructionDecoder::expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setImage(c.bytes);
        Decoded got = decode(c.at);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.consumed, c.consumed);
        EXPECT_EQ(got.drp, c.drpAfter);
        EXPECT_EQ(got.arp, c.arpAfter);
    }
}

// DR 36 and AR 12, the same state as AR12_DR36 in the record tests with its two values in the
// other order.
const Situation KNOWN{036, 012};
const Situation NOT_KNOWN{};

// The mnemonic is padded to four characters, so RTN, BIN and PAD keep a trailing space that the
// expected text must include. Register 1 prints as R*, an unknown one as R#, and numbers are octal
// without a leading zero.
TEST_F(InstructionDecoder, EachFormWithKnownAndUnknownRegisters) {
    expectCases({
        {{0200}, KNOWN, "ELB  R36", 1, 036, 012},
        {{0200}, NOT_KNOWN, "ELB  R#", 1, UNKNOWN, UNKNOWN},
        {{0223}, {1, 012}, "CLM  R*", 1, 1, 012},
        {{0224}, KNOWN, "ORB  R36,R12", 1, 036, 012},
        {{0224}, NOT_KNOWN, "ORB  R#,R#", 1, UNKNOWN, UNKNOWN},
        {{0336}, KNOWN, "NOP1 R36,R12", 1, 036, 012},
        {{0340}, KNOWN, "POBD R36,+R12", 1, 036, 012},
        {{0342}, KNOWN, "POBD R36,-R12", 1, 036, 012},
        {{0354}, NOT_KNOWN, "PUBI R#,+R#", 1, UNKNOWN, UNKNOWN},
        {{0357}, NOT_KNOWN, "PUMI R#,-R#", 1, UNKNOWN, UNKNOWN},
        {{0264, 0, 0100}, KNOWN, "LDBD R36,X12,TARGET", 3, 036, 012},
        {{0277, 0, 0100}, NOT_KNOWN, "STMI R#,X#,TARGET", 3, UNKNOWN, UNKNOWN},
        {{0236}, KNOWN, "RTN ", 1, 036, 012},
        {{0230}, KNOWN, "BIN ", 1, 036, 012},
        {{0237}, KNOWN, "PAD ", 1, UNKNOWN, UNKNOWN},
        {{0250, 0377}, KNOWN, "LDB  R36,=377", 2, 036, 012},
        {{0314, 0}, NOT_KNOWN, "SBB  R#,=0", 2, UNKNOWN, UNKNOWN},
        {{0260, 0, 0100}, KNOWN, "LDBD R36,=TARGET", 3, 036, 012},
        {{0326, 0, 0100}, NOT_KNOWN, "NOP3 R#,=TARGET", 3, UNKNOWN, UNKNOWN},
        {{0306, 0, 040}, KNOWN, "JSB  X12,SUB", 3, UNKNOWN, UNKNOWN},
        {{0306, 0, 040}, NOT_KNOWN, "JSB  X#,SUB", 3, UNKNOWN, UNKNOWN},
        {{0316, 0, 040}, KNOWN, "JSB  =SUB", 3, UNKNOWN, UNKNOWN},
    });
}

// The merged line shows the registers its prefixes select, and its length counts them: two
// prefixes before a three-byte LDBD make 5. A single prefix leaves the other register as it was,
// so R# remains where nothing was known.
TEST_F(InstructionDecoder, PrefixesMergeIntoFormsThatTakeThem) {
    expectCases({
        // ARP 12 into ORB while the DRP is not known.
        {{012, 0224}, NOT_KNOWN, "ORB  R#,R12", 2, UNKNOWN, 012},
        // A prefix pair in either order.
        {{0136, 012, 0240}, NOT_KNOWN, "LDB  R36,R12", 3, 036, 012},
        {{012, 0136, 0240}, NOT_KNOWN, "LDB  R36,R12", 3, 036, 012},
        {{0136, 012, 0264, 0, 0100}, NOT_KNOWN, "LDBD R36,X12,TARGET", 5, 036, 012},
        {{012, 0136, 0342}, NOT_KNOWN, "POBD R36,-R12", 3, 036, 012},
        // A DRP alone into the forms that take only DR.
        {{0136, 0200}, NOT_KNOWN, "ELB  R36", 2, 036, UNKNOWN},
        {{0136, 0250, 7}, NOT_KNOWN, "LDB  R36,=7", 3, 036, UNKNOWN},
        {{0136, 0260, 0, 0100}, NOT_KNOWN, "LDBD R36,=TARGET", 4, 036, UNKNOWN},
        {{0136, 0224}, {UNKNOWN, 012}, "ORB  R36,R12", 2, 036, 012},
        // An ARP alone into the stack and indexed forms and into the indexed JSB.
        {{012, 0340}, NOT_KNOWN, "POBD R#,+R12", 2, UNKNOWN, 012},
        {{012, 0264, 0, 0100}, {036, UNKNOWN}, "LDBD R36,X12,TARGET", 4, 036, 012},
        {{012, 0306, 0, 040}, NOT_KNOWN, "JSB  X12,SUB", 4, UNKNOWN, UNKNOWN},
    });
}

// Each line here uses one byte and changes only the pointer that its prefix selects. In a pair
// that cannot merge, the second prefix is not used up: for 0136, 012, 0250 the line is DRP R36,
// and 012 is left for the next one.
TEST_F(InstructionDecoder, PrefixesThatNothingTakesAreLinesOfTheirOwn) {
    expectCases({
        // A DRP before a jump, either JSB or an instruction without operands.
        {{0136, 0360, 0}, KNOWN, "DRP  R36", 1, 036, 012},
        {{0136, 0306, 0, 040}, KNOWN, "DRP  R36", 1, 036, 012},
        {{0136, 0316, 0, 040}, {0, 012}, "DRP  R36", 1, 036, 012},
        {{0136, 0230}, NOT_KNOWN, "DRP  R36", 1, 036, UNKNOWN},
        {{0136, 0237}, NOT_KNOWN, "DRP  R36", 1, 036, UNKNOWN},
        // An ARP before an instruction that takes no AR.
        {{012, 0250, 1}, NOT_KNOWN, "ARP  R12", 1, UNKNOWN, 012},
        {{012, 0200}, KNOWN, "ARP  R12", 1, 036, 012},
        {{001, 0316, 0, 040}, KNOWN, "ARP  R*", 1, 036, 1},
        // Two prefixes of one kind.
        {{0136, 0137, 0240}, NOT_KNOWN, "DRP  R36", 1, 036, UNKNOWN},
        {{012, 013, 0240}, NOT_KNOWN, "ARP  R12", 1, UNKNOWN, 012},
        // A pair before an instruction that does not take both registers.
        {{0136, 012, 0250, 1}, NOT_KNOWN, "DRP  R36", 1, 036, UNKNOWN},
        {{012, 0136, 0306, 0, 040}, NOT_KNOWN, "ARP  R12", 1, UNKNOWN, 012},
        {{0136, 012, 0136, 0240}, NOT_KNOWN, "DRP  R36", 1, 036, UNKNOWN},
        // At the image's end the missing bytes read as 0, an ARP 0.
        {{0136}, NOT_KNOWN, "DRP  R36", 1, 036, UNKNOWN},
        {{0136, 012}, NOT_KNOWN, "DRP  R36", 1, 036, UNKNOWN},
        {{012}, NOT_KNOWN, "ARP  R12", 1, UNKNOWN, 012},
        {{0177}, NOT_KNOWN, "DRP  R77", 1, 077, UNKNOWN},
        {{000, 0177}, NOT_KNOWN, "ARP  R0", 1, UNKNOWN, 0},
    });
}

TEST_F(InstructionDecoder, ALonePrefixLeavesTheNextByteToTheNextLine) {
    setImage({0136, 0137, 0240});
    Decoded first = decode(NOT_KNOWN, 0);
    EXPECT_EQ(first.text, "DRP  R36");
    // Passes on the pointers the first line left, as a listing does. The DR 36 among them is then
    // overridden by the merged 0137, while the AR is still unknown and prints as R#.
    Decoded second = decode({first.drp, first.arp}, 1);
    EXPECT_EQ(second.text, "LDB  R37,R#");
    EXPECT_EQ(second.consumed, 2);
    EXPECT_EQ(second.drp, 037);
}

// The target is the address after the two-byte jump plus the signed displacement, kept to 16 bits.
// From offset 2, 0376 is -2: 060004 - 2 = 060002. From offset 076 at base 0177700 the next address
// wraps to 0, and 0177 is added to that.
TEST_F(InstructionDecoder, JumpTargetsCountFromTheByteAfterTheJump) {
    struct JumpCase {
        uint32_t base;
        int64_t at; // the jump's offset in an image that ends right after it
        uint8_t opcode;
        uint8_t displacement;
        const char* text;
    };
    const JumpCase cases[] = {
        {060000, 2, 0360, 0376, "JMP  60002"},    // its own address
        {060000, 2, 0377, 0, "JRN  60004"},       // the address after it
        {060000, 2, 0366, 0177, "JNZ  60203"},    // furthest forward
        {060000, 2, 0370, 0200, "JEN  57604"},    // furthest back
        {0177700, 076, 0360, 0177, "JMP  177"},   // past 177777
        {0, 0, 0360, 0200, "JMP  177602"},        // below 0
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Zeros up to the jump and nothing after it, so the target cannot depend on a byte that
        // follows.
        std::vector<uint8_t> bytes(static_cast<size_t>(c.at) + 2, 0);
        bytes[c.at] = c.opcode;
        bytes[c.at + 1] = c.displacement;
        setImage(bytes, c.base);
        Decoded got = decode(KNOWN, c.at);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.consumed, 2);
        // A jump leaves both pointers as they were, unlike the calls and the GTO.
        EXPECT_EQ(got.drp, 036);
        EXPECT_EQ(got.arp, 012);
    }
}

TEST_F(InstructionDecoder, JumpTargetIsNamed) {
    setImage({0360, 0376}, 040000);
    // With base 040000 TARGET lies on the image's own first byte, not outside it as in the other
    // tests, so this flag is set before decoding. The jump goes back 2 from 040002 and so lands on
    // it.
    run.image.globalsInside = true;
    EXPECT_EQ(decode(KNOWN).text, "JMP  TARGET");
}

// DR 4 counts whether it was known beforehand or comes from a merged prefix. A GTO is three bytes
// plus its prefix even with a count of 5, and it forgets both pointers. STM is the control:
// neither DR 4 nor the mark changes it.
TEST_F(InstructionDecoder, GtoByDrp4OrByMark) {
    const Situation drp4{4, 012};
    const Situation marked{036, 012, 0, FLAG_GTO};
    expectCases({
        // DRP 4 merged into LDM: the name of the value plus one; nothing known afterwards.
        {{0104, 0251, 010, 020}, NOT_KNOWN, "GTO GOAL", 4, UNKNOWN, UNKNOWN},
        {{0251, 010, 020}, drp4, "GTO GOAL", 3, UNKNOWN, UNKNOWN},
        {{0251, 0377, 0377}, drp4, "GTO 0", 3, UNKNOWN, UNKNOWN},
        // A count does not stop the GTO form.
        {{0251, 010, 020, 0, 0, 0}, {4, 012, 5}, "GTO GOAL", 3, UNKNOWN, UNKNOWN},
        // Without DRP 4 only the mark makes a GTO.
        {{0251, 010, 020}, KNOWN, "LDM  R36,=10010", 3, 036, 012},
        {{0251, 010, 020}, marked, "GTO GOAL", 3, UNKNOWN, UNKNOWN},
        {{0136, 0251, 010, 020}, {UNKNOWN, UNKNOWN, 0, FLAG_GTO}, "GTO GOAL", 4, UNKNOWN, UNKNOWN},
        // Only LDM is ever a GTO.
        {{0253, 010, 020}, marked, "STM  R36,=10010", 3, 036, 012},
        {{0253, 010, 020}, drp4, "STM  R4,=10010", 3, 4, 012},
    });
}

// From register 40 on the length is 8 minus the place in the bank: 045 is place 5 and gives 3. A
// count comes first, and only its low byte is used: 0403 gives 3. The counts 011 and 0400, whose
// low bytes are 9 and 0, give one byte, not the eight that R40 would take by itself. Two bytes are
// named when the register chose them, but print as numbers when a count did, unless a name is
// forced.
TEST_F(InstructionDecoder, LiteralLengthFollowsCountThenRegister) {
    // The opcode and eight bytes, the longest literal there is, so these rows do not run past the
    // end of the image.
    const std::vector<uint8_t> ldm{0251, 1, 2, 3, 4, 5, 6, 7, 010};
    // Fixes the AR at 012, which has no part in a literal's length; the rows then differ only in
    // what does.
    auto with = [](uint8_t drp, uint16_t count = 0, uint8_t flags = 0, const char* forced = "") {
        return Situation{drp, 012, count, flags, forced};
    };
    expectCases({
        // Without a count: registers 0-37 take two bytes (named) or one (odd registers)...
        {ldm, with(0), "LDM  R0,=LIT", 3, 0, 012},
        {ldm, with(1), "LDM  R*,=1", 2, 1, 012},
        {ldm, with(036), "LDM  R36,=LIT", 3, 036, 012},
        {ldm, with(037), "LDM  R37,=1", 2, 037, 012},
        // ...and from 40 on the place in the bank of eight decides.
        {ldm, with(040), "LDM  R40,=1,2,3,4,5,6,7,10", 9, 040, 012},
        {ldm, with(041), "LDM  R41,=1,2,3,4,5,6,7", 8, 041, 012},
        {ldm, with(045), "LDM  R45,=1,2,3", 4, 045, 012},
        {ldm, with(046), "LDM  R46,=LIT", 3, 046, 012},
        {ldm, with(047), "LDM  R47,=1", 2, 047, 012},
        {ldm, with(070), "LDM  R70,=1,2,3,4,5,6,7,10", 9, 070, 012},
        {ldm, with(077), "LDM  R77,=1", 2, 077, 012},
        {ldm, with(UNKNOWN), "LDM  R#,=1", 2, UNKNOWN, 012},
        // A count decides whatever the register.
        {ldm, with(040, 1), "LDM  R40,=1", 2, 040, 012},
        {ldm, with(040, 2), "LDM  R40,=1,2", 3, 040, 012},
        {ldm, with(040, 2, FLAG_FEQ, "EQNAME"), "LDM  R40,=EQNAME", 3, 040, 012},
        {ldm, with(040, 2, FLAG_FDA, "DANAME"), "LDM  R40,=DANAME", 3, 040, 012},
        {ldm, with(040, 2, FLAG_FGL, "LIT"), "LDM  R40,=LIT", 3, 040, 012},
        {ldm, with(046, 3), "LDM  R46,=1,2,3", 4, 046, 012},
        {ldm, with(046, 5), "LDM  R46,=1,2,3,4,5", 6, 046, 012},
        {ldm, with(047, 010), "LDM  R47,=1,2,3,4,5,6,7,10", 9, 047, 012},
        {ldm, with(040, 011), "LDM  R40,=1", 2, 040, 012},
        {ldm, with(040, 0400), "LDM  R40,=1", 2, 040, 012},
        {ldm, with(040, 0403), "LDM  R40,=1,2,3", 4, 040, 012},
        // The other multi-byte literals follow the same rules.
        {{0317, 1, 2, 3, 4}, with(045), "ANM  R45,=1,2,3", 4, 045, 012},
        {{0253, 1, 2}, with(036), "STM  R36,=LIT", 3, 036, 012},
        {{0311, 1, 2}, with(UNKNOWN, 2), "CMM  R#,=1,2", 3, UNKNOWN, 012},
        // The longest line: a DRP, the opcode and eight literal bytes.
        {{0140, 0251, 1, 2, 3, 4, 5, 6, 7, 010}, with(UNKNOWN), "LDM  R40,=1,2,3,4,5,6,7,10", 10, 040, 012},
        // Bytes past the image's end read as 0.
        {{0251, 1}, with(040), "LDM  R40,=1,0,0,0,0,0,0,0", 9, 040, 012},
        {{0316}, KNOWN, "JSB  =0", 3, UNKNOWN, UNKNOWN},
    });
}

} // namespace
