// Listings as tests expect them: the opening lines and splitting a listing into lines.
#include "support/listing_text.h"

#include <cstdio>

std::vector<std::string> listingOpening(const std::string& inputName, const std::string& time) {
    std::vector<std::string> lines = {".dis KORVAND 2.2 (7 July 2016) " + inputName +
                                      " disassembly - " + time};
    lines.insert(lines.end(), HELP_BLOCK.begin(), HELP_BLOCK.end());
    lines.push_back(".dis");
    return lines;
}

// Text that ends in CR LF leaves start at the text's size, so no empty line is added after it:
// "a\r\n\r\nb" gives "a", "" and "b", and empty text gives no lines.
std::vector<std::string> splitCrlf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string octal(unsigned value) {
    // An unsigned of 32 bits takes at most 11 octal digits, so they fit with the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%o", value);
    return text;
}

std::string address6(unsigned value) {
    char text[16];
    // The width of 6 is a minimum: 8 becomes 000010, and a seven-digit value keeps its digits.
    std::snprintf(text, sizeof text, "%06o", value);
    return text;
}
