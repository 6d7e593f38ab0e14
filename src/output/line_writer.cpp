// The output line writer: every line of the new file passes through writeLine, which
// gives it its listing or numbered-source form. Also the title line's timestamp.
#include "output/line_writer.h"

#include "base/clock.h"
#include "base/console.h"
#include "disasm/listing_columns.h"

namespace {

// The line-number field of a source line: "%6.6d " with its leading zeros blanked.
constexpr size_t NUMBER_FIELD_WIDTH = 7;
// A source line of exactly this length gets " !" appended (with warnings on).
constexpr size_t CRITICAL_LINE_LENGTH = 80;
// How much of such a line its warning shows.
constexpr size_t WARNING_EXCERPT_LENGTH = 32;

// The line-number field for source line `number`.
std::string numberField(int number) {
    std::string field = formatText("%6.6d ", number);
    for (size_t i = 0; i < NUMBER_FIELD_WIDTH && i < field.size() && field[i] == '0'; ++i)
        field[i] = ' ';
    return field;
}

} // namespace

void writeLine(OutputFile& output, const Options& options, const std::string& text) {
    if (!options.sourceOnly) {
        // A listing line as it is, less its trailing blanks.
        size_t kept = text.find_last_not_of(' ');
        output.text.append(text, 0, kept == std::string::npos ? 0 : kept + 1);
        output.text += "\r\n";
        return;
    }

    if (!text.empty() && text[0] == '.') return;
    int number = output.outputLineNumber++;
    std::string line = numberField(number);
    // The address, bytes and ':' columns are left out.
    if (text.size() > COLUMN_LABEL) line.append(text, COLUMN_LABEL);
    size_t kept = line.find_last_not_of(' ');
    line.resize(kept == std::string::npos ? 0 : kept + 1);

    size_t length = line.size();
    if (options.warnings && length == CRITICAL_LINE_LENGTH) {
        report("WARNING: output line len=%d -- %s\r\n", static_cast<int>(length),
               line.substr(0, WARNING_EXCERPT_LENGTH).c_str());
        line += " !";
        if (options.warnLineLength) report("WARNING: line %d len > 80", number);
    } else if (options.warnLineLength && length >= CRITICAL_LINE_LENGTH) {
        report("WARNING: line %d len > 80", number);
    }

    output.text += line;
    output.text += "\r\n";
}

// A 12-hour clock: midnight is 12 AM, noon 12 PM.
std::string timestampText(const std::tm& localTime) {
    int hour = localTime.tm_hour;
    const char* suffix = hour >= 12 ? "PM" : "AM";
    hour %= 12;
    if (hour == 0) hour = 12;
    return formatText("%2.2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d %s", localTime.tm_mon + 1,
                      localTime.tm_mday, localTime.tm_year + 1900, hour, localTime.tm_min,
                      localTime.tm_sec, suffix);
}

std::string timestampText() {
    return timestampText(currentLocalTime());
}
