#include "annotations/listing_fit.h"

#include "inputs/listing_columns.h"
#include "inputs/text_lines.h"

namespace {

// A listing whose lines differ on this share of its lines, or less, is one of the image
// (patched here and there); and so is one whose differing lines are this few.
constexpr size_t DIFFERING_SHARE = 50; // one line in fifty
constexpr size_t DIFFERING_FEW = 8;

constexpr size_t ADDRESS_DIGITS = 6;

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

// Reads the octal number of `digits` digits at `at`; false when one is no octal digit.
bool octalField(const char* at, size_t digits, uint32_t& value) {
    value = 0;
    for (size_t i = 0; i < digits; ++i) {
        if (!isOctalDigit(at[i])) return false;
        value = value * 8 + static_cast<uint32_t>(at[i] - '0');
    }
    return true;
}

// One line [line, end): when it has the form of a code or data line (address, two blanks,
// one to four bytes, blanks up to the ':' column), whether the image holds its bytes.
// Returns false for a line of any other form.
bool bodyLineFits(const char* line, size_t length, const ProgramImage& image, uint32_t& address, bool& fits) {
    if (length <= COLUMN_COLON || line[COLUMN_COLON] != ':') return false;
    if (!octalField(line, ADDRESS_DIGITS, address) || line[ADDRESS_DIGITS] != ' ' ||
        line[ADDRESS_DIGITS + 1] != ' ')
        return false;
    const int64_t offset = static_cast<int64_t>(address) - static_cast<int64_t>(image.base);
    fits = offset >= 0 && offset < static_cast<int64_t>(image.size);
    for (size_t k = 0; k < BYTES_SHOWN; ++k) {
        const char* at = line + COLUMN_FIRST_BYTE + k * BYTE_COLUMN_WIDTH;
        uint32_t byte = 0;
        if (!octalField(at, BYTE_DIGITS, byte)) {
            // The bytes column ends with the item: blanks from here up to the ':'.
            if (k == 0) return false;
            for (const char* c = at; c < line + COLUMN_COLON; ++c) {
                if (*c != ' ') return false;
            }
            return true;
        }
        if (at[BYTE_DIGITS] != ' ' && at + BYTE_DIGITS != line + COLUMN_COLON) return false;
        if (byte != imageByte(image, offset + static_cast<int64_t>(k))) fits = false;
    }
    return true;
}

} // namespace

ListingFit fitListing(const char* text, size_t length, const ProgramImage& image) {
    ListingFit fit;
    const LineEnds ends{text, length};
    for (size_t at = 0; at < length;) {
        const size_t end = lineEndFrom(ends, at);
        uint32_t address = 0;
        bool fits = false;
        if (isDecimalDigit(text[at]) && bodyLineFits(text + at, end - at, image, address, fits)) {
            ++fit.lines;
            if (!fits && fit.differing++ == 0) fit.firstDiffering = address;
        }
        at = lineAfterEnd(text, length, end);
    }
    return fit;
}

bool listingBelongs(const ListingFit& fit) {
    return fit.differing <= DIFFERING_FEW || fit.differing * DIFFERING_SHARE <= fit.lines;
}
