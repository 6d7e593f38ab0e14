// Whether an earlier listing belongs to the image: its body lines' addresses and bytes.
#include "annotations/listing_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The size comes from the vector, so base and byte count together set the window a listing is held
// against: ten bytes at 060000 cover 060000 to 060011.
ProgramImage imageAt(uint32_t base, const std::vector<uint8_t>& bytes) {
    ProgramImage image;
    image.base = base;
    image.bytes = bytes;
    image.size = static_cast<uint32_t>(bytes.size());
    return image;
}

ListingFit fit(const std::string& text, const ProgramImage& image) {
    return fitListing(text.data(), text.size(), image);
}

const std::vector<uint8_t> BYTES = {0316, 0211, 0015, 0001, 0236, 0110, 0105, 0114, 0114, 0117};
// Four of these lines have the body form of address, object bytes and colon. They cover the ten
// bytes in order: three at 060000, one at 060003, one at 060004 and five from 060005, of which
// four are shown. The comment, the hand-typed line and the .lab line are passed over.
const std::string LISTING = ".dis title\r\n"
                            "060000  316 211 015    :         JSB  =ERROR+\r\n"
                            "060003  001            :         BYT  1\r\n"
                            "                        ! a comment\r\n"
                            "060004  236            :DONE     RTN                   ! back\r\n"
                            "060005  110 105 114 114:         ASC  \"HELLO\"\r\n"
                            "60005 :HAND\r\n"
                            ".lab 60004 DONE\r\n";

// A line differs when a byte it shows disagrees with the image or lies outside it. With four bytes
// at 060000 the image ends at 060003, so the lines at 060004 and 060005 differ and firstDiffering
// is 060004. Without a difference it stays 0.
TEST(ListingFit, ComparesEveryBodyLineWithTheImage) {
    struct Case {
        const char* name;
        std::string text;
        ProgramImage image;
        size_t lines;
        size_t differing;
        uint32_t first;
    } cases[] = {
        {"its own image", LISTING, imageAt(060000, BYTES), 4, 0, 0},
        {"a patched byte", LISTING, imageAt(060000, {0316, 0211, 0015, 0002, 0236, 0110, 0105, 0114, 0114, 0117}),
         4, 1, 060003},
        {"the fourth byte shown counts", LISTING, imageAt(060000, {0316, 0211, 0015, 0001, 0236, 0110, 0105, 0114, 0115}),
         4, 1, 060005},
        {"another window", LISTING, imageAt(020000, BYTES), 4, 4, 060000},
        {"an image too short for its last lines", LISTING, imageAt(060000, {0316, 0211, 0015, 0001}), 4, 2, 060004},
        {"LF line ends", "060000  316 211 015    :\n060003  001            :\n", imageAt(060000, BYTES), 2, 0, 0},
        {"lines of other forms are passed over",
         "60000  316 211 015     :X\r\n060000 316 211 015     :\r\n060000  316 211 01     :\r\n"
         "060000  316 211 015 x  :\r\n060000  316            \r\n",
         imageAt(060000, BYTES), 0, 0, 0},
        {"no body", ".lab 60000 X\r\n", imageAt(060000, BYTES), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ListingFit result = fit(c.text, c.image);
        EXPECT_EQ(result.lines, c.lines);
        EXPECT_EQ(result.differing, c.differing);
        EXPECT_EQ(result.firstDiffering, c.first);
    }
}

// The rows fix two limits. Eight differing lines are accepted even when the listing has no others,
// nine of nine are not; in a long listing 68 of 3400, exactly 2 percent, still belongs and 69 does
// not.
TEST(ListingFit, AFewDifferingLinesBelongManyDoNot) {
    struct Case {
        size_t lines;
        size_t differing;
        bool belongs;
    } cases[] = {
        {0, 0, true},     {4, 4, true},       {8, 8, true},        {9, 9, false},
        {3400, 68, true}, {3400, 69, false},  {3446, 160, false},  {100, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.differing) + " of " + std::to_string(c.lines));
        EXPECT_EQ(listingBelongs({c.lines, c.differing, 0}), c.belongs);
    }
}

} // namespace
