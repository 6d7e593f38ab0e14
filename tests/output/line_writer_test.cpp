// The output line writer: listing lines, numbered source lines, the 80-character rule and
// its messages, and the title's timestamp.
#include "output/line_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "support/tool_runner.h"

namespace {

struct Written {
    std::string text;    // what reached the output
    std::string console; // what was reported
};

// One OutputFile takes the lines in turn, so source numbers run on from call to call. It has no
// file attached, which is why the complete text is still in output.text at the end. The capture
// has to be ended by GetCapturedStdout before another can start.
Written writeAll(const Options& options, const std::vector<std::string>& lines) {
    OutputFile output;
    testing::internal::CaptureStdout();
    for (const std::string& line : lines) writeLine(output, options, line);
    Written written;
    written.console = testing::internal::GetCapturedStdout();
    written.text = output.text;
    return written;
}

Options sourceOptions() {
    Options options;
    options.sourceOnly = true;
    return options;
}

// A listing line whose source form (number field of 7 columns included) is `length` long.
std::string bodyLineForSourceLength(size_t length) {
    std::string text = "060000  000 001 002 003:LABEL    LDB  R36,=";
    // The 24 columns up to and including the colon don't reach the source form, and the number
    // field adds 7. The fixed text after the colon is 19 characters, so length 80 takes 80 - 7 -
    // 19 = 54 X's. The arithmetic is unsigned, so length must be at least 26.
    text.append(length - 7 - (text.size() - 24), 'X');
    return text;
}

// The tab at the end of a line stays, as do leading blanks. A line that is empty or all blanks
// still comes out as a bare CR LF.
TEST(LineWriterTest, ListingLinesLoseTrailingBlanksOnlyAndEndInCrLf) {
    Written written = writeAll(Options{}, {".dis title   ", "", "   ", "tab\t", "  lead"});
    EXPECT_EQ(written.text, ".dis title\r\n\r\n\r\ntab\t\r\n  lead\r\n");
    EXPECT_EQ(written.console, "");
}

TEST(LineWriterTest, ListingLinesOfAnyLengthPassUnchanged) {
    Options options;
    options.warnLineLength = true;
    std::string line80(80, 'x');
    std::string line300(300, 'y');
    Written written = writeAll(options, {line80, line300});
    EXPECT_EQ(written.text, line80 + "\r\n" + line300 + "\r\n");
    EXPECT_EQ(written.console, "");
}

// Dot lines use up no number, so the kept lines around .lab are 1 and 2. The kept text starts at
// column 24. A line that is just the prefix leaves the bare number, because the blank after the
// number is trimmed too.
TEST(LineWriterTest, SourceModeDropsDotLinesAndNumbersTheRestWithoutGaps) {
    OutputFile output;
    Options options = sourceOptions();
    writeLine(output, options, ".dis title");
    writeLine(output, options, "060000  240 036        :START    LDB  R36,=20   ! go   ");
    writeLine(output, options, ".lab 60000 START");
    writeLine(output, options, "                        ! a comment");
    writeLine(output, options, std::string(24, ' ')); // exactly the prefix: number field only
    EXPECT_EQ(output.text, "     1 START    LDB  R36,=20   ! go\r\n"
                           "     2 ! a comment\r\n"
                           "     3\r\n");
    // The counter holds the number for the next line, so three numbered lines leave it at 4.
    EXPECT_EQ(output.outputLineNumber, 4);
}

// The number is right-aligned in six columns and followed by one blank. Zeros inside a number
// stay, as in 105, and a seventh digit widens the field instead of being cut.
TEST(LineWriterTest, SourceNumberFieldBlanksOnlyLeadingZeros) {
    struct Case {
        int number;
        const char* field;
    } cases[] = {
        {1, "     1 X"},     {10, "    10 X"},     {105, "   105 X"},
        {99999, " 99999 X"}, {100000, "100000 X"}, {1234567, "1234567 X"},
    };
    for (const Case& c : cases) {
        OutputFile output;
        output.outputLineNumber = c.number;
        writeLine(output, sourceOptions(), std::string(24, ' ') + "X");
        EXPECT_EQ(output.text, std::string(c.field) + "\r\n") << c.number;
    }
}

TEST(LineWriterTest, ListingModeLeavesTheLineNumberAlone) {
    OutputFile output;
    writeLine(output, Options{}, "000000  000            :         NOP");
    EXPECT_EQ(output.outputLineNumber, 1);
}

TEST(LineWriterTest, EightyCharacterSourceLineIsReportedAndMarked) {
    std::string text = bodyLineForSourceLength(80);
    std::string source = "     1 " + text.substr(24);
    ASSERT_EQ(source.size(), 80u);

    Written plain = writeAll(sourceOptions(), {text});
    EXPECT_EQ(plain.text, source + " !\r\n");
    EXPECT_EQ(plain.console,
              "WARNING: output line len=80 -- " + source.substr(0, 32) + "\r\n");

    // With both switches on, the len=80 report comes first and ends in CR LF, while the
    // line-length message has no line end of its own.
    Options withLength = sourceOptions();
    withLength.warnLineLength = true;
    Written both = writeAll(withLength, {text});
    EXPECT_EQ(both.text, source + " !\r\n");
    EXPECT_EQ(both.console, "WARNING: output line len=80 -- " + source.substr(0, 32) +
                                "\r\nWARNING: line 1 len > 80");
}

// The length is taken after trimming: 83 characters go down to 79, one below the limit.
TEST(LineWriterTest, TrailingBlanksDoNotCountTowardsEighty) {
    std::string text = bodyLineForSourceLength(79) + "    ";
    Options options = sourceOptions();
    options.warnLineLength = true;
    Written written = writeAll(options, {text});
    EXPECT_EQ(written.text.size(), 79u + 2);
    EXPECT_EQ(written.console, "");
}

// Two independent switches are crossed here. The mark and the len=80 report belong to warnings and
// apply to a length of exactly 80, so 81 gets neither. The other message belongs to
// warnLineLength, works without warnings and starts at 80, so 79 stays silent and 200 is reported.
TEST(LineWriterTest, LengthRuleUnderQuietAndLongLines) {
    struct Case {
        size_t length;
        bool warnings;
        bool warnLineLength;
        bool marked;
        const char* console;
    } cases[] = {
        {80, false, false, false, ""},
        {80, false, true, false, "WARNING: line 1 len > 80WARNING: line 2 len > 80"},
        {79, true, true, false, ""},
        {81, true, true, false, "WARNING: line 1 len > 80WARNING: line 2 len > 80"},
        {81, true, false, false, ""},
        {200, false, true, false, "WARNING: line 1 len > 80WARNING: line 2 len > 80"},
    };
    for (const Case& c : cases) {
        Options options = sourceOptions();
        options.warnings = c.warnings;
        options.warnLineLength = c.warnLineLength;
        std::string text = bodyLineForSourceLength(c.length);
        Written written = writeAll(options, {text, text});
        std::string source1 = "     1 " + text.substr(24);
        std::string source2 = "     2 " + text.substr(24);
        EXPECT_EQ(written.text, source1 + "\r\n" + source2 + "\r\n") << c.length;
        EXPECT_EQ(written.console, c.console) << c.length << c.warnings << c.warnLineLength;
    }
}

TEST(LineWriterTest, DeleteCommentsDoesNotChangeTheLengthRule) {
    Options options = sourceOptions();
    options.deleteComments = true;
    Written written = writeAll(options, {bodyLineForSourceLength(80)});
    EXPECT_EQ(written.text.substr(80), " !\r\n");
}

// Lines of many lengths, some with trailing blanks and some dot lines, some 340 KB in all.
std::vector<std::string> manyLines() {
    std::vector<std::string> lines;
    // Fixed arithmetic makes two calls return the same lines. For i = 21 it gives a dot line (21 %
    // 7 == 0) with 777 % 230 = 87 V's and three blanks (21 % 3 == 0); source mode drops it,
    // listing mode trims it.
    for (int i = 0; i < 3000; ++i) {
        std::string line = i % 7 == 0 ? ".eol 60000 " : "060000  240 036        :LABEL    ";
        line.append(static_cast<size_t>(i * 37 % 230), static_cast<char>('A' + i % 26));
        if (i % 3 == 0) line += "   ";
        lines.push_back(line);
    }
    return lines;
}

TEST(LineWriterTest, WithAFileTheTextGoesOutInPiecesAndEndsTheSame) {
    const std::vector<std::string> lines = manyLines();
    for (bool sourceOnly : {false, true}) {
        SCOPED_TRACE(sourceOnly ? "source" : "listing");
        Options options;
        options.sourceOnly = sourceOnly;
        OutputFile whole;
        for (const std::string& line : lines) writeLine(whole, options, line);
        // The text must span more than three pieces, or the run with a file might never have to
        // write before the end.
        ASSERT_GT(whole.text.size(), 3 * OUTPUT_PIECE);

        ScratchDir dir;
        TemporaryFile temporary;
        ASSERT_TRUE(createTemporaryFile((dir.path() / "rom1.lst").string(), temporary));
        OutputFile streamed;
        streamed.file = &temporary;
        size_t mostHeld = 0;
        for (const std::string& line : lines) {
            writeLine(streamed, options, line);
            mostHeld = std::max(mostHeld, streamed.text.size());
        }
        EXPECT_LT(mostHeld, OUTPUT_PIECE);
        EXPECT_FALSE(streamed.writeFailed);
        EXPECT_EQ(streamed.outputLineNumber, whole.outputLineNumber);
        // Less than a piece is still held in streamed.text and reaches the file with this call, so
        // the comparison has to come after it.
        ASSERT_TRUE(writeAndClose(temporary, streamed.text));
        EXPECT_TRUE(dir.read(std::filesystem::path(temporary.name).filename().string()) == whole.text);
    }
}

TEST(LineWriterTest, AFailedWriteIsRememberedAndTheTextStaysSmall) {
    ScratchDir dir;
    dir.write("readonly", std::string());
    TemporaryFile unwritable;
    // A handle opened for reading refuses writes, so output sent to it fails. The text held in
    // memory must stay under a piece even then, instead of piling up.
    unwritable.handle = open((dir.path() / "readonly").string().c_str(), O_RDONLY);
    ASSERT_GE(unwritable.handle, 0);
    OutputFile output;
    output.file = &unwritable;
    size_t mostHeld = 0;
    for (const std::string& line : manyLines()) {
        writeLine(output, Options{}, line);
        mostHeld = std::max(mostHeld, output.text.size());
    }
    close(unwritable.handle);
    EXPECT_TRUE(output.writeFailed);
    EXPECT_LT(mostHeld, OUTPUT_PIECE);
    EXPECT_EQ(dir.read("readonly"), "");
}

// Hours 0 and 12 both show as 12, told apart by AM and PM, and 15 becomes 03. tm_year counts from
// 1900 and tm_mon from 0, so month 6 is July.
TEST(LineWriterTest, TimestampUsesATwelveHourClock) {
    struct Case {
        int hour, minute, second;
        const char* text;
    } cases[] = {
        {0, 5, 0, "07/07/2016 12:05:00 AM"},   {12, 30, 0, "07/07/2016 12:30:00 PM"},
        {15, 4, 9, "07/07/2016 03:04:09 PM"},  {11, 59, 59, "07/07/2016 11:59:59 AM"},
        {23, 59, 59, "07/07/2016 11:59:59 PM"}, {1, 0, 0, "07/07/2016 01:00:00 AM"},
    };
    for (const Case& c : cases) {
        std::tm time{};
        time.tm_year = 2016 - 1900;
        time.tm_mon = 6;
        time.tm_mday = 7;
        time.tm_hour = c.hour;
        time.tm_min = c.minute;
        time.tm_sec = c.second;
        EXPECT_EQ(timestampText(time), c.text) << c.hour;
    }
}

TEST(LineWriterTest, TimestampPadsMonthAndDay) {
    std::tm time{};
    time.tm_year = 2024 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 3;
    time.tm_hour = 9;
    EXPECT_EQ(timestampText(time), "12/03/2024 09:00:00 AM");
}

TEST(LineWriterTest, CurrentTimestampHasTheTitleShape) {
    std::string text = timestampText();
    // 10 for the date, 8 for the time, 2 for AM or PM and 2 blanks between them make 22, which
    // puts the suffix at column 20.
    ASSERT_EQ(text.size(), 22u);
    EXPECT_EQ(text[2], '/');
    EXPECT_EQ(text[5], '/');
    EXPECT_TRUE(text.substr(20) == "AM" || text.substr(20) == "PM");
}

} // namespace
