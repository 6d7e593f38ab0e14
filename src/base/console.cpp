// Standard output and the one way out of a fatal condition.
#include "base/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

std::string vformatText(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Writes the number's octal digits, leading zeros up to `digits` included, from the last
// one back so that they end just before `end`, taking at most `room` characters (always
// enough for the digits of any 32-bit value); returns where they begin.
char* octalDigitsBefore(char* end, uint32_t value, size_t digits, size_t room) {
    char* first = end;
    do {
        *--first = static_cast<char>('0' + (value & 7));
        value >>= 3;
    } while (value != 0);
    const size_t most = digits < room ? digits : room;
    while (static_cast<size_t>(end - first) < most) *--first = '0';
    return first;
}

} // namespace

void useBinaryOutput() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

void report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

void fatal(int status, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
    std::exit(status);
}

void fatal(const Failure& failure) {
    std::fwrite(failure.message.data(), 1, failure.message.size(), stdout);
    std::fflush(stdout);
    std::exit(failure.status);
}

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformatText(format, args);
    va_end(args);
    return text;
}

void appendOctal(std::string& text, uint32_t value, size_t digits) {
    // Put together in a small buffer, then appended in one piece.
    char buffer[16];
    char* end = buffer + sizeof buffer;
    char* first = octalDigitsBefore(end, value, digits, sizeof buffer);
    text.append(first, static_cast<size_t>(end - first));
}

void appendOctalAfter(std::string& text, char separator, uint32_t value) {
    // A field of a dot command or symbol line: one append for the separator and digits.
    char buffer[16];
    char* end = buffer + sizeof buffer;
    char* first = octalDigitsBefore(end, value, 1, sizeof buffer - 1);
    *--first = separator;
    text.append(first, static_cast<size_t>(end - first));
}

std::string octalText(uint32_t value) {
    std::string text;
    appendOctal(text, value);
    return text;
}

void padTo(std::string& line, size_t column) {
    if (line.size() < column) line.append(column - line.size(), ' ');
}
