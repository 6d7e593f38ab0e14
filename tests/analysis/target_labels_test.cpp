// Names for targets: from the keyword table's routines or the address, always valid for
// the assembler, within the model's label length, and unique.
#include "analysis/target_labels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "annotations/listing_reader.h"

namespace {

struct KeywordCase {
    const char* keyword;
    bool parse;
    size_t length;
    const char* label;
};

TEST(TargetLabels, KeywordNames) {
    const KeywordCase cases[] = {
        {"BEEP", false, 6, "BEEP."},
        {"BEEP", true, 6, "BEEPP"},
        {"DOUBLE", false, 6, "DOUBL."},  // cut to leave room for the mark
        {"DOUBLE", false, 8, "DOUBLE."}, // the HP-87's longer labels
        {"PLOTTER IS", true, 8, "PLOTTERP"},
        {"print#", false, 6, "PRINT."}, // upper case; # kept but cut here
        {"ON KEY#", false, 8, "ONKEY#."}, // blanks left out
        {"A$", true, 6, "A$P"},
        {"<>", false, 6, ""},       // nothing left that the assembler takes
        {"2ND", false, 6, ""},      // a label does not start with a digit
        {"\"X", false, 6, "X."},    // quotes left out
    };
    for (const KeywordCase& c : cases) {
        EXPECT_EQ(keywordLabel(c.keyword, c.parse, c.length), c.label) << c.keyword << " " << c.parse;
    }
}

TEST(TargetLabels, AddressNames) {
    EXPECT_EQ(addressLabel(060123, 6), "L60123");
    EXPECT_EQ(addressLabel(0140, 6), "L140");
    EXPECT_EQ(addressLabel(0110032, 8), "L110032");
    // Too long for the HP-85: M and the low five digits, which never meet an L name.
    EXPECT_EQ(addressLabel(0110032, 6), "M10032");
    EXPECT_EQ(addressLabel(0100000, 6), "M00000");
}

struct Fixture {
    Options options;
    ProgramImage image;
    GlobalTable globals;
    AnnotationList list;

    void read(std::string text) {
        readListing(list, options, image, text.data(), text.size());
    }
    LabelPlace place() const { return {globals, image, options.isRom}; }
};

TEST(TargetLabels, ClashesTakeAVariantIgnoringCase) {
    Fixture f;
    f.read(".lab 60100 l60123\r\n.lab 60200 beep.\r\n: BEEP1. EQU 5\r\n");
    GlobalSymbol global;
    std::snprintf(global.name, sizeof global.name, "%s", "BEEP2.");
    global.value = 0177400;
    addGlobal(f.globals, global);
    EXPECT_EQ(uniqueLabel(f.list, f.place(), "L60124", false, 6), "L60124");
    EXPECT_EQ(uniqueLabel(f.list, f.place(), "L60123", false, 6), "L60121");
    // A label, an EQU symbol and a global are all taken; the mark stays last.
    EXPECT_EQ(uniqueLabel(f.list, f.place(), "BEEP.", true, 6), "BEEP3.");
    EXPECT_EQ(uniqueLabel(f.list, f.place(), "DOUBL.", true, 6), "DOUBL.");
}

// A ROM with a keyword table of two keywords; the runtime and parse tables lead to their
// routines; the seeded comments stand beside the table words.
ProgramImage keywordRom() {
    ProgramImage image;
    image.base = 060000;
    image.size = 0200;
    image.end = 0100000;
    image.bytes.assign(image.size, 0);
    auto word = [&](uint32_t address, uint32_t value) {
        image.bytes[address - image.base] = static_cast<uint8_t>(value & 0377);
        image.bytes[address - image.base + 1] = static_cast<uint8_t>(value >> 8);
    };
    word(060002, 060020); // runtime table
    word(060004, 060040); // keywords
    word(060006, 060030); // parse table
    word(060022, 060100); // GO's runtime routine
    word(060024, 060110); // STOP's runtime routine
    word(060032, 060120); // GO's parse routine
    const uint8_t keywords[] = {'G', 'O' | 0200, 'S', 'T', 'O', 'P' | 0200, 0377};
    for (size_t i = 0; i < sizeof keywords; ++i) image.bytes[040 + i] = keywords[i];
    return image;
}

TEST(TargetLabels, NamesFromTheKeywordTableWhileTheSeededCommentStands) {
    Fixture f;
    f.image = keywordRom();
    // STOP's comment was rewritten by the user; GO's still starts with the keyword.
    f.read(".eol 60022 GO\r\n.eol 60024 halts\r\n.eol 60032 GO and what follows\r\n");
    std::vector<uint16_t> targets = {060100, 060110, 060120, 060130};
    EXPECT_EQ(labelTargets(f.list, f.options, f.image, f.globals, targets), 4);
    auto labelAt = [&](uint32_t address) {
        const Annotation* record = findAtKey(f.list, addressKey(address));
        return record ? std::string(record->label) : std::string("<none>");
    };
    EXPECT_EQ(labelAt(060100), "GO.");
    EXPECT_EQ(labelAt(060110), "L60110");
    EXPECT_EQ(labelAt(060120), "GOP");
    EXPECT_EQ(labelAt(060130), "L60130");
}

TEST(TargetLabels, LabelsGoToTheRecordThereAndLeaveLabelledAddresses) {
    Fixture f;
    f.read(".cod 60100 2\r\n.eol 60100 kept\r\n.lab 60110 MINE\r\n");
    std::vector<uint16_t> targets = {060100, 060110};
    EXPECT_EQ(labelTargets(f.list, f.options, f.image, f.globals, targets), 1);
    const Annotation* record = findAtKey(f.list, addressKey(060100));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->label, "L60100");
    EXPECT_EQ(record->kind, KIND_COD);
    EXPECT_EQ(record->aux, 2);
    EXPECT_EQ(record->comment, "kept");
    EXPECT_STREQ(findAtKey(f.list, addressKey(060110))->label, "MINE");
}

} // namespace
