/*
 * Pins down that maskTimestamp replaces the title line's trailing time with a placeholder, so
 * listings can be compared across runs.
 */
#include "support/tool_runner.h"

#include <gtest/gtest.h>

TEST(ToolRunner, MasksOnlyTheTitleTimestamp) {
    std::string listing = ".dis KORVAND 2.2 (7 July 2016) a.rom disassembly - 07/07/2016 03:04:09 PM\r\n"
                          "! 01/01/2000 01:01:01 AM\r\n";
    // The parenthesised date and the second line's full timestamp must survive, so masking every
    // match would fail here.
    EXPECT_EQ(maskTimestamp(listing), ".dis KORVAND 2.2 (7 July 2016) a.rom disassembly - <time>\r\n"
                                      "! 01/01/2000 01:01:01 AM\r\n");
}
