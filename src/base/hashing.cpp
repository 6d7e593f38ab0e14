// Four running hashes over 32 bytes at a time (multiply and rotate, eight bytes each), so
// that the processor works on them side by side, then merged, with the rest eight and then
// one byte at a time.
#include "base/hashing.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/platform.h"

namespace {

const uint64_t HASH_MULTIPLIER = 0x9E3779B97F4A7C15ull;

// The multiplier is odd, so the multiplication loses no bits, but it carries differences only
// upward; the rotation brings the high bits back down for the next round.
uint64_t mixValue(uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * HASH_MULTIPLIER;
    return hash << 29 | hash >> 35;
}

uint64_t mixWord(uint64_t hash, const char* bytes) {
    uint64_t word;
    // Copied because `bytes` may not be aligned for a 64-bit read; the word takes the machine's
    // byte order, and so does the hash.
    std::memcpy(&word, bytes, 8);
    return mixValue(hash, word);
}

} // namespace

// The result depends on where calls are split, since each call of 32 bytes or more merges its four
// lanes. With 45 bytes, the lanes take 32, one word step 8 and the byte loop 5.
uint64_t hashBytes(uint64_t hash, const char* bytes, size_t length) {
    size_t i = 0;
    if (length >= 32) {
        uint64_t a = hash, b = hash + 1, c = hash + 2, d = hash + 3;
        for (; i + 32 <= length; i += 32) {
            a = mixWord(a, bytes + i);
            b = mixWord(b, bytes + i + 8);
            c = mixWord(c, bytes + i + 16);
            d = mixWord(d, bytes + i + 24);
        }
        hash = mixValue(mixValue(mixValue(a, b), c), d);
    }
    for (; i + 8 <= length; i += 8) hash = mixWord(hash, bytes + i);
    // Without the cast, a byte from 0x80 up would be sign-extended where char is signed.
    for (; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * HASH_MULTIPLIER;
    return hash;
}

uint64_t hashText(const char* bytes, size_t length) {
    uint64_t hash = HASH_START;
    // Cut at the same places as in hashOpenFile, or equal bytes would hash differently.
    for (size_t at = 0; at < length; at += HASH_PIECE)
        hash = hashBytes(hash, bytes + at, length - at < HASH_PIECE ? length - at : HASH_PIECE);
    return hash;
}

uint64_t hashOpenFile(int file) {
    uint64_t hash = HASH_START;
    std::unique_ptr<char[]> piece(new char[HASH_PIECE]);
    for (bool more = true; more;) {
        size_t got = 0;
        // A read may return less than asked, so the piece is filled before it is hashed; only the
        // end of the file may leave it short.
        while (got < HASH_PIECE) {
            auto n = read(file, piece.get() + got, ioPiece(HASH_PIECE - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return 0;
            if (n == 0) {
                more = false;
                break;
            }
            got += static_cast<size_t>(n);
        }
        if (got > 0) hash = hashBytes(hash, piece.get(), got);
    }
    return hash;
}

uint64_t hashFile(const std::string& name, bool followLink) {
    int file = openRegular(name, followLink);
    if (file < 0) return 0;
    uint64_t hash = hashOpenFile(file);
    close(file);
    return hash;
}
