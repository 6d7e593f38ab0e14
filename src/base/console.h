// Everything the tool reports goes to standard output through report() and fatal().
// Messages carry their own line ends ("\r\n" or none), exactly as the user sees them.
// Also the two helpers that build texts: formatText() and padTo().
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Exit statuses of a run.
enum ExitStatus : int {
    STATUS_OK = 0,
    STATUS_USAGE = 1,          // invalid command line, file name too long
    STATUS_OPEN = 5,           // an input or the listing cannot be opened or read
    STATUS_IMAGE = 6,          // no memory for the image, or not a usable program file
    STATUS_LISTING_MEMORY = 7, // no memory for the listing text
    STATUS_GLOBALS_MEMORY = 8, // no memory for the globals text
    STATUS_OUTPUT = 9,         // the new file cannot be created, written or put in place
    STATUS_MISMATCH = 10,      // the listing belongs to another image, or to other options
};

// A fatal condition found by a step that may run in-process (tests, fuzzing):
// the step fills this and returns false; only the run sequence ends the process.
struct Failure {
    int status = STATUS_OK;
    std::string message; // with its line end, if it has one
};

// Makes standard output pass every byte as it is (no CR put in front of LF, as Windows
// does in text mode); called before anything is printed.
void useBinaryOutput();

// Prints to standard output, printf style. Once a write finds the console closed (a pipe
// whose reader has gone), the rest of the run prints nowhere and goes on as if read.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints the message (printf style) and ends the process with the status.
[[noreturn]] void fatal(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Prints failure.message and ends the process with failure.status.
[[noreturn]] void fatal(const Failure& failure);

// printf into a std::string.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends the number in octal, with leading zeros up to `digits` digits ("%o" for 1,
// "%6.6o" for 6): the listing's numbers, built without printf where lines are made by the
// thousand.
void appendOctal(std::string& text, uint32_t value, size_t digits = 1);
// Appends the separator, then the number in octal ("%c%o"), in one piece.
void appendOctalAfter(std::string& text, char separator, uint32_t value);

// The most octal digits a 32-bit number has.
constexpr size_t OCTAL_DIGITS_MAX = 11;

// The three octal digits of every value below 01000. The listing's octal numbers (an
// address is two such groups, a byte one) are copied from here three digits at a time
// rather than worked out digit by digit: a large listing has tens of thousands of them.
constexpr uint32_t OCTAL_TRIPLE_VALUES = 01000;
constexpr int OCTAL_TRIPLE_BITS = 9;
constexpr size_t OCTAL_TRIPLE_DIGITS = 3;

struct OctalTriples {
    char digits[OCTAL_TRIPLE_VALUES][OCTAL_TRIPLE_DIGITS];
};

constexpr OctalTriples makeOctalTriples() {
    OctalTriples triples{};
    for (uint32_t value = 0; value < OCTAL_TRIPLE_VALUES; ++value) {
        triples.digits[value][0] = static_cast<char>('0' + (value >> 6));
        triples.digits[value][1] = static_cast<char>('0' + (value >> 3 & 7));
        triples.digits[value][2] = static_cast<char>('0' + (value & 7));
    }
    return triples;
}

inline constexpr OctalTriples OCTAL_TRIPLES = makeOctalTriples();

// Writes the three octal digits of the value's low nine bits at `at`, over what stands
// there.
inline void putOctalTriple(char* at, uint32_t value) {
    std::memcpy(at, OCTAL_TRIPLES.digits[value & (OCTAL_TRIPLE_VALUES - 1)], OCTAL_TRIPLE_DIGITS);
}

// Writes the number in octal ("%o") from `at` on, into a buffer with room for
// OCTAL_DIGITS_MAX more characters; returns the end of the digits. For lines put together
// in a buffer of fixed size, where appending piece by piece to a string costs more.
inline char* putOctal(char* at, uint32_t value) {
    const int digits = value == 0 ? 1 : (std::bit_width(value) + 2) / 3;
    char* const end = at + digits;
    char* digit = end;
    // Whole groups of three from the right, then the one or two digits left at the front.
    for (; digit - at >= static_cast<ptrdiff_t>(OCTAL_TRIPLE_DIGITS); value >>= OCTAL_TRIPLE_BITS) {
        digit -= OCTAL_TRIPLE_DIGITS;
        putOctalTriple(digit, value);
    }
    for (; digit != at; value >>= 3) *--digit = static_cast<char>('0' + (value & 7));
    return end;
}

// Appends blanks to the line up to the column (offset from 0); a longer line stays as it is.
void padTo(std::string& line, size_t column);
