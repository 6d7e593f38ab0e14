/*
 * Walks a text item's bytes out of the image, with one lambda that both stores and counts, so
 * measuring and writing always agree on the length.
 */
#include "inputs/text_items.h"

size_t textItemCharacters(const ProgramImage& image, int64_t offset, TextItemKind kind, size_t count,
                          size_t room, char* out) {
    size_t n = 0;
    auto put = [&](uint8_t byte) {
        if (out != nullptr) out[n] = textCharacter(byte);
        ++n;
    };
    if (kind == TEXT_ASC) {
        while (n < count && n < room) put(imageByte(image, offset++));
        return n;
    }
    const int64_t lastOffset = static_cast<int64_t>(image.size) - 1;
    for (;;) {
        bool atImageEnd = offset >= lastOffset;
        uint8_t byte = imageByte(image, offset++);
        // Tested before the put: with room 4, a fifth byte still goes out.
        if (n >= room || atImageEnd || (byte & TOP_BIT)) {
            put(static_cast<uint8_t>(byte & LOW_SEVEN_BITS));
            return n;
        }
        put(byte);
    }
}
