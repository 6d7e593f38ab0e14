// The header tables of an option ROM and of a binary program, as the seeding and the
// analysis both read them: which header an image has, its fields, and the keyword table's
// entries with their table words. (The seed text's tests go through every keyword case.)
#include "inputs/header_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

ProgramImage imageOf(uint32_t base, std::vector<uint8_t> bytes) {
    ProgramImage image;
    image.base = base;
    image.size = static_cast<uint32_t>(bytes.size());
    image.bytes = std::move(bytes);
    return image;
}

TEST(HeaderTables, TheLayoutFollowsTheWindowAndTheKindOfImage) {
    struct Case {
        const char* what;
        uint32_t base;
        bool isRom;
        bool has;
        HeaderLayout layout;
    };
    const Case cases[] = {
        {"an option ROM", 060000, true, true, HEADER_ROM},
        {"a binary program loaded at 60000", 060000, false, true, HEADER_ROM},
        {"a binary program elsewhere", 0100000, false, true, HEADER_BPGM},
        {"a ROM in another window", 040000, true, false, HEADER_ROM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options options;
        options.isRom = c.isRom;
        HeaderLayout layout = HEADER_ROM;
        EXPECT_EQ(headerLayoutOf(imageOf(c.base, {}), options, layout), c.has);
        if (c.has) {
            EXPECT_EQ(layout, c.layout);
        }
        HeaderTables header;
        EXPECT_EQ(findHeaderTables(imageOf(c.base, {}), options, header), c.has);
    }
}

TEST(HeaderTables, AnOptionRomsNumberAndWords) {
    const ProgramImage image = imageOf(060000, {0320, 057, 1, 0141, 2, 0142, 3, 0143, 4, 0144, 5, 0145});
    const HeaderTables header = readHeaderTables(image, HEADER_ROM);
    EXPECT_EQ(header.layout, HEADER_ROM);
    EXPECT_EQ(header.wordsOffset, 2);
    EXPECT_EQ(header.romNumber, 0320);
    EXPECT_EQ(header.complement, 057);
    EXPECT_EQ(header.runtime, 060401);
    EXPECT_EQ(header.tokens, 061002);
    EXPECT_EQ(header.parse, 061403);
    EXPECT_EQ(header.messages, 062004);
    EXPECT_EQ(header.init, 062405);
}

// A binary program's words follow its 26-byte header; it has no ROM number. Its keyword
// table walks to the 377 at its end, each entry with the next words of both tables.
TEST(HeaderTables, ABinaryProgramsWordsAndKeywords) {
    std::vector<uint8_t> bytes(26, 0);
    bytes[0] = 0320;
    bytes.insert(bytes.end(), {0100, 0, 044, 0, 0140, 0, 0, 0, 0, 0}); // R, T, P, E, I
    bytes.insert(bytes.end(), {'G', 'O' | 0200, 0201, 'X' | 0200, 0377}); // at 44
    const ProgramImage image = imageOf(0, bytes);
    const HeaderTables header = readHeaderTables(image, HEADER_BPGM);
    EXPECT_EQ(header.wordsOffset, 26);
    EXPECT_EQ(header.romNumber, 0);
    EXPECT_EQ(header.tokens, 044);
    const std::vector<KeywordTableEntry> entries = keywordTable(image, header);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].hasText);
    EXPECT_EQ(entries[0].text, "GO");
    EXPECT_EQ(entries[0].runtimeWord, 0102);
    EXPECT_EQ(entries[0].parseWord, 0142);
    EXPECT_FALSE(entries[1].hasText); // a byte of 200 to 237 alone
    EXPECT_EQ(entries[1].runtimeWord, 0104);
    EXPECT_EQ(entries[2].text, "X");
    EXPECT_EQ(entries[2].parseWord, 0146);
}

// The attribute byte in front of a runtime routine: marked (either top bit set), one
// prefix byte; else the high nibble of the byte before it gives two to five.
TEST(HeaderTables, TheBytesInFrontOfARuntimeRoutine) {
    struct Case {
        uint8_t before2;
        uint8_t before1;
        bool marked;
        int prefixBytes;
    };
    const Case cases[] = {
        {0, 0100, true, 1}, {0, 0200, true, 1}, {0377, 0377, true, 1},
        {0, 077, false, 2}, {0020, 0, false, 2}, {0060, 0, false, 3},
        {0140, 0, false, 3}, {0160, 0, false, 4}, {0360, 0, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << int(c.before2) << " " << int(c.before1));
        const ProgramImage image = imageOf(060000, {c.before2, c.before1, 0236});
        EXPECT_EQ(attributeMarked(image, 2), c.marked);
        EXPECT_EQ(routinePrefixBytes(image, 2), c.prefixBytes);
    }
}

} // namespace
