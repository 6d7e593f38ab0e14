// Standard output and the one way out of a fatal condition.
#include "base/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "base/platform.h"

namespace {

// The first pass only measures, the second writes into a string of that size; an empty result or a
// formatting error gives an empty string.
std::string vformatText(const char* format, va_list args) {
    va_list copy;
    // Measuring uses up the list it is given, so it works on a copy and args is still unread for
    // the second pass.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return std::string();
    // The extra character holds the zero that vsnprintf writes at the end; the resize below drops
    // it.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}


} // namespace

void useBinaryOutput() {
    useBinaryStandardOutput();
}

// A console closed early (a pager quit, `| head`) is no reason to stop: the run goes on to
// its end, its status unchanged, and prints nowhere from then on.
void report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    // The error flag, not the count: a C library may count what it could not write.
    if (std::ferror(stdout)) dropClosedConsole();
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
    // Written by length, not as a format, so a '%' in the message prints as it stands.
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
    char buffer[OCTAL_DIGITS_MAX];
    const size_t length = static_cast<size_t>(putOctal(buffer, value) - buffer);
    // Value 8 with digits 6 gives "10" behind four zeros; the test keeps the unsigned subtraction
    // from wrapping.
    if (digits > length) text.append(digits - length, '0');
    text.append(buffer, length);
}

void appendOctalAfter(std::string& text, char separator, uint32_t value) {
    // A field of a dot command or symbol line: one append for the separator and digits.
    char buffer[1 + OCTAL_DIGITS_MAX];
    buffer[0] = separator;
    // The length includes the separator: ' ' and 8 append three characters.
    text.append(buffer, static_cast<size_t>(putOctal(buffer + 1, value) - buffer));
}

void padTo(std::string& line, size_t column) {
    if (line.size() < column) line.append(column - line.size(), ' ');
}
