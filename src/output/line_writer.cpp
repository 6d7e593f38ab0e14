// The output line writer: every line of the new file passes through writeLine, which
// gives it its listing or numbered-source form. Also the title line's timestamp.
#include "output/line_writer.h"

#include "base/clock.h"
#include "base/console.h"
#include "inputs/listing_columns.h"

namespace {

// The line-number field of a source line: "%6.6d " with its leading zeros blanked.
constexpr size_t NUMBER_FIELD_WIDTH = 7;
// A source line of exactly this length gets " !" appended (with warnings on).
constexpr size_t CRITICAL_LINE_LENGTH = 80;
// How much of such a line its warning shows.
constexpr size_t WARNING_EXCERPT_LENGTH = 32;

// Appends the line-number field for source line `number` (from 1 up). Built by hand rather
// than with printf, which would cost more than all the rest of the line.
void appendNumberField(std::string& text, int number) {
    char field[16];
    char* end = field + sizeof field;
    char* first = end;
    *--first = ' ';
    unsigned value = static_cast<unsigned>(number);
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (static_cast<size_t>(end - first) < NUMBER_FIELD_WIDTH) *--first = '0';
    for (char* c = first; c < first + NUMBER_FIELD_WIDTH && *c == '0'; ++c) *c = ' ';
    text.append(first, static_cast<size_t>(end - first));
}

// Drops the blanks at the end of the text from `start` on.
void trimFrom(std::string& text, size_t start) {
    size_t kept = text.find_last_not_of(' ');
    text.resize(kept == std::string::npos || kept < start ? start : kept + 1);
}

// Writes the collected text to the attached file once it has grown to a full piece.
void writeFullPiece(OutputFile& output) {
    if (output.file == nullptr || output.text.size() < OUTPUT_PIECE) return;
    if (!output.writeFailed && !writeToTemporaryFile(*output.file, output.text))
        output.writeFailed = true;
    output.text.clear();
}

} // namespace

void writeListingLine(OutputFile& output, std::string_view start, std::string_view rest) {
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    if (rest.empty()) {
        while (!start.empty() && start.back() == ' ') start.remove_suffix(1);
    }
    std::string& out = output.text;
    out.append(start.data(), start.size());
    if (!rest.empty()) out.append(rest.data(), rest.size());
    out.append("\r\n", 2);
    writeFullPiece(output);
}

void writeLine(OutputFile& output, const Options& options, const std::string& text) {
    if (!options.sourceOnly) {
        writeListingLine(output, text, {});
        return;
    }
    std::string& out = output.text;

    if (!text.empty() && text[0] == '.') return;
    int number = output.outputLineNumber++;
    // The line is built at the end of the text: the number field, then the line without
    // its address, bytes and ':' columns, less its trailing blanks.
    const size_t start = out.size();
    appendNumberField(out, number);
    if (text.size() > COLUMN_LABEL) out.append(text, COLUMN_LABEL);
    trimFrom(out, start);

    size_t length = out.size() - start;
    if (options.warnings && length == CRITICAL_LINE_LENGTH) {
        report("WARNING: output line len=%d -- %s\r\n", static_cast<int>(length),
               out.substr(start, WARNING_EXCERPT_LENGTH).c_str());
        out += " !";
        if (options.warnLineLength) report("WARNING: line %d len > 80", number);
    } else if (options.warnLineLength && length >= CRITICAL_LINE_LENGTH) {
        report("WARNING: line %d len > 80", number);
    }

    out += "\r\n";
    writeFullPiece(output);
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
