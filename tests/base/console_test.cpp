// The text helpers every line is built with.
#include "base/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(Console, OctalNumbersAsPrintfWritesThem) {
    const uint32_t values[] = {0, 1, 7, 8, 0377, 060000, 0177777, 0xFFFFFFFF};
    const size_t widths[] = {1, 3, 6};
    for (uint32_t value : values) {
        for (size_t width : widths) {
            char expected[32];
            std::snprintf(expected, sizeof expected, "%*.*o", 0, static_cast<int>(width), value);
            std::string text = "x";
            appendOctal(text, value, width);
            EXPECT_EQ(text, std::string("x") + expected) << value << " in " << width;
        }
        EXPECT_EQ(octalText(value), formatText("%o", value));
        std::string field = "x";
        appendOctalAfter(field, ':', value);
        EXPECT_EQ(field, formatText("x:%o", value));
    }
}

} // namespace
