// The text helpers every line is built with.
#include "base/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

TEST(Console, OctalNumbersAsPrintfWritesThem) {
    // These include 0, which must still give one digit, both sides of the step from one digit to
    // two, and the largest 32-bit value.
    const uint32_t values[] = {0, 1, 7, 8, 0377, 060000, 0177777, 0xFFFFFFFF};
    const size_t widths[] = {1, 3, 6};
    for (uint32_t value : values) {
        for (size_t width : widths) {
            char expected[32];
            // The precision is the least number of digits, filled up with zeros: 8 in 3 gives 010.
            // A longer number is not cut, so 0377 in 1 stays 377.
            std::snprintf(expected, sizeof expected, "%*.*o", 0, static_cast<int>(width), value);
            // The x shows that the number is added and the text before it kept.
            std::string text = "x";
            appendOctal(text, value, width);
            EXPECT_EQ(text, std::string("x") + expected) << value << " in " << width;
        }
        std::string plain;
        appendOctal(plain, value);
        EXPECT_EQ(plain, formatText("%o", value));
        std::string field = "x";
        appendOctalAfter(field, ':', value);
        EXPECT_EQ(field, formatText("x:%o", value));
    }
}

// putOctal writes at the buffer's start, ends where it says, and leaves what follows alone.
TEST(Console, PutOctalWritesThePrintfDigitsAndReturnsTheirEnd) {
    const uint32_t values[] = {0, 1, 7, 8, 077, 0100, 0377, 01000, 012345, 060000, 0177777, 01000000, 0123456701, 0xFFFFFFFF};
    for (uint32_t value : values) {
        // The two extra places keep some filler behind even the longest number.
        char buffer[OCTAL_DIGITS_MAX + 2];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        char* end = putOctal(buffer, value);
        EXPECT_EQ(std::string(buffer, end), formatText("%o", value)) << value;
        // The filler must follow the digits at once, so not even a terminating zero may be
        // written.
        EXPECT_EQ(std::string(end, std::end(buffer)),
                  std::string(static_cast<size_t>(std::end(buffer) - end), '#'))
            << value;
    }
}

} // namespace
