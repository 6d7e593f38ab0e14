/*
 * Builds small files in memory, runs them through `buildImage` and checks the image or the refusal
 * that comes back. `bpgm` makes the least program that passes, `setWord` patches header words in
 * it and `lif` wraps it in a volume. `load` first sets the window in the image, as its caller
 * must, then returns the result, image and failure together. The last test fills an image by hand
 * and reads it through `imageByte` and `imageWord`.
 */
#include "inputs/program_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// With `checkByte` 0 the checked header bytes sum to zero, which the HP-85 requires and the HP-87
// refuses; a nonzero value turns that round. The word at 4 holds two blanks, 0x2020 or 8224, so an
// HP-87 program made here is not clipped until a test sets its length.
std::vector<uint8_t> bpgm(uint32_t size, uint8_t checkByte = 0) {
    std::vector<uint8_t> bytes(size, 0);
    for (int i = 0; i < 6; ++i) bytes[i] = static_cast<uint8_t>("TEST  "[i]);
    bytes[6] = 2;
    bytes[7] = checkByte;
    return bytes;
}

// Low byte first. Nothing checks the room, so `at + 1` must lie inside `bytes`.
void setWord(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A LIF volume holding `program` as its one file.
std::vector<uint8_t> lif(const std::vector<uint8_t>& program, uint16_t lengthWord, size_t padding = 0) {
    // The program starts right after these 512 bytes. `lengthWord` is passed apart from the
    // program so that a test can make the two disagree.
    std::vector<uint8_t> bytes(512, 0);
    bytes[0] = 0x80;
    for (int i = 0; i < 6; ++i) bytes[2 + i] = static_cast<uint8_t>("HFSLIF"[i]);
    setWord(bytes, 284, lengthWord);
    bytes.insert(bytes.end(), program.begin(), program.end());
    bytes.insert(bytes.end(), padding, 0377);
    return bytes;
}

struct Loaded {
    bool ok;
    ProgramImage image;
    Failure failure;
};

// `image` starts as the option step leaves it for the given options.
Loaded load(std::vector<uint8_t> bytes, Options options, uint32_t base = 060000, bool inside = false) {
    Loaded loaded{};
    loaded.image.base = base;
    // The end of the 8K window. A ROM keeps it, while a program gets its own base and an end of
    // base plus size.
    loaded.image.end = base + 020000;
    loaded.image.globalsInside = inside;
    loaded.ok = buildImage("prog", std::move(bytes), options, loaded.image, loaded.failure);
    return loaded;
}

// Leaves `isRom` at its default. The index only goes into the options, so a caller with another
// window must also give `load` the matching base: index 1 goes with 020000, index 3 with 060000.
Options rom(int baseIndex = 3) {
    Options options;
    options.baseIndex = baseIndex;
    return options;
}

Options program(bool model85 = true) {
    Options options;
    options.isRom = false;
    options.model85 = model85;
    return options;
}

TEST(ProgramImage, RomKeepsItsWindowAndTakesItsNumber) {
    Loaded numbered = load(std::vector<uint8_t>(4096, 7), rom());
    ASSERT_TRUE(numbered.ok);
    EXPECT_EQ(numbered.image.romNumber, 7u);
    EXPECT_EQ(numbered.image.size, 4096u);
    EXPECT_EQ(numbered.image.base, 060000u);
    EXPECT_EQ(numbered.image.end, 0100000u);
    EXPECT_FALSE(numbered.image.globalsInside);

    // `load` passes `globalsInside` as false, so the true seen here was set by `buildImage`.
    Loaded zero = load(std::vector<uint8_t>(10, 0), rom());
    EXPECT_TRUE(zero.image.globalsInside); // ROM 0 in the 60000 window

    // 4096 bytes are half a window: base plus size would be 030000, which tells the two possible
    // ends apart.
    Loaded second = load(std::vector<uint8_t>(4096, 0), rom(1), 020000, true);
    EXPECT_EQ(second.image.base, 020000u);
    EXPECT_EQ(second.image.end, 040000u); // the window's end, not base + size
    EXPECT_EQ(second.image.size, 4096u);

    // A LIF volume is not looked for in ROM mode.
    Loaded volume = load(lif(bpgm(40), 40), rom());
    // The number is the volume's own first byte, and the size still counts its 512 leading bytes.
    EXPECT_EQ(volume.image.romNumber, 0x80u);
    EXPECT_EQ(volume.image.size, 512u + 40u);
}

// The word at 24 gives the base. When it is zero an HP-87 program falls back to the word at 18,
// and with both zero the base is 0.
TEST(ProgramImage, BinaryProgramBase) {
    std::vector<uint8_t> bytes = bpgm(40);
    setWord(bytes, 24, 0110000);
    Loaded main = load(bytes, program());
    ASSERT_TRUE(main.ok);
    EXPECT_EQ(main.image.base, 0110000u);
    EXPECT_EQ(main.image.end, 0110000u + 40);
    EXPECT_FALSE(main.image.globalsInside);
    EXPECT_EQ(main.image.romNumber, 0u);

    // The alternative base lies among the checked bytes, so only an HP-87 program has one.
    std::vector<uint8_t> hp87 = bpgm(40);
    setWord(hp87, 4, 40);
    setWord(hp87, 18, 0123);
    EXPECT_EQ(load(hp87, program(false)).image.base, 0123u);
    setWord(hp87, 24, 0110000);
    EXPECT_EQ(load(hp87, program(false)).image.base, 0110000u);
    setWord(hp87, 24, 0);
    setWord(hp87, 18, 0);
    // Clearing the word at 18 would bring the checked sum back to zero and the HP-87 program would
    // be refused, so another checked byte is set.
    setWord(hp87, 20, 1);
    EXPECT_EQ(load(hp87, program(false)).image.base, 0u);
}

// The length word can only shorten: 134 cuts a file of 256 bytes, while 200 leaves one of 100 as
// it is. The check byte 012 keeps the sum nonzero.
TEST(ProgramImage, Hp87LengthClipsTheProgram) {
    std::vector<uint8_t> longer = bpgm(256, 012);
    setWord(longer, 4, 134);
    Loaded clipped = load(longer, program(false));
    ASSERT_TRUE(clipped.ok);
    EXPECT_EQ(clipped.image.size, 134u);
    EXPECT_EQ(clipped.image.bytes.size(), 134u);
    EXPECT_EQ(imageByte(clipped.image, 134), 0); // the padding is no longer part of it
    EXPECT_EQ(clipped.image.end, clipped.image.base + 134);

    std::vector<uint8_t> shorter = bpgm(100, 012);
    setWord(shorter, 4, 200);
    EXPECT_EQ(load(shorter, program(false)).image.size, 100u);

    // The length word is not looked at for the HP-85.
    std::vector<uint8_t> hp85 = bpgm(100);
    setWord(hp85, 4, 50);
    EXPECT_EQ(load(hp85, program()).image.size, 100u);
}

TEST(ProgramImage, LifWrapperIsUnwrapped) {
    std::vector<uint8_t> inner = bpgm(2000);
    inner[100] = 055;
    // The 88 bytes after the program stand for the rest of the volume; the length word of 2000
    // must cut them off. Byte 100 of the image is then byte 612 of the file.
    Loaded wrapped = load(lif(inner, 2000, 88), program());
    ASSERT_TRUE(wrapped.ok) << wrapped.failure.message;
    EXPECT_EQ(wrapped.image.size, 2000u);
    EXPECT_EQ(imageByte(wrapped.image, 100), 055);
    EXPECT_EQ(wrapped.image.bytes.size(), 2000u);

    // A label in lower case is no wrapper: the file is checked as a plain program.
    std::vector<uint8_t> lower = lif(inner, 2000);
    // Unwrapped, the byte at 6 is the 'i' of the label and not the type 2, hence the refusal.
    for (int i = 0; i < 6; ++i) lower[2 + i] = static_cast<uint8_t>("hfslif"[i]);
    Loaded plain = load(lower, program());
    EXPECT_FALSE(plain.ok);
    EXPECT_EQ(plain.failure.message, "Error: doesn't look like a binary program!\r\n");
}

struct RefusedCase {
    const char* what;
    std::vector<uint8_t> bytes;
    Options options;
    std::string message;
};

TEST(ProgramImage, RefusedFiles) {
    const std::string notProgram = "Error: doesn't look like a binary program!\r\n";
    // The file has room for a header, but clipping to 20 bytes takes it away, so the size has to
    // be checked after the clip.
    std::vector<uint8_t> clippedShort = bpgm(40, 1);
    setWord(clippedShort, 4, 20);
    std::vector<uint8_t> sixteen = bpgm(40);
    // Sixteen bytes of 16 make 256, which would be 0 if the sum were kept in one byte.
    for (int i = 7; i < 23; ++i) sixteen[i] = 020; // sums to 400, not 0
    std::vector<uint8_t> wrongType = bpgm(40);
    wrongType[6] = 1;
    std::vector<uint8_t> truncatedVolume = lif(bpgm(40), 40);
    // Keeps byte 284 and drops 285, so only half of the length word is there.
    truncatedVolume.resize(285);

    const RefusedCase cases[] = {
        {"empty ROM", {}, rom(), "Error: prog is empty\r\n"},
        {"program shorter than its header", bpgm(25), program(), notProgram},
        {"HP-87 length below the header", clippedShort, program(false), notProgram},
        {"type byte", wrongType, program(), notProgram},
        {"HP-85 sum without 8-bit wrap", sixteen, program(),
         "Error: doesn't look like an HP-85 binary program!\r\n"},
        {"HP-87 zero sum", bpgm(40), program(false),
         "Error: doesn't look like an HP-87 binary program!\r\n"},
        {"volume shorter than its length word", truncatedVolume, program(), notProgram},
        {"length word beyond the file", lif(bpgm(40), 41), program(), notProgram},
        {"wrapped program too short", lif(bpgm(20), 20), program(), notProgram},
    };
    // Each refusal has status 6; only the message tells the reasons apart. The "prog" in the empty
    // ROM's message is the name `load` passes.
    for (const RefusedCase& c : cases) {
        Loaded loaded = load(c.bytes, c.options);
        EXPECT_FALSE(loaded.ok) << c.what;
        EXPECT_EQ(loaded.failure.status, 6) << c.what;
        EXPECT_EQ(loaded.failure.message, c.message) << c.what;
    }
}

// Each byte of a word is looked up by itself, so a word across an edge keeps the half that exists:
// at -1 the low byte is 0 and the high byte 1, giving 0x0100.
TEST(ProgramImage, BytesOutsideTheImageReadAsZero) {
    ProgramImage image;
    image.bytes = {1, 2, 3};
    image.size = 3;
    EXPECT_EQ(imageByte(image, -1), 0);
    EXPECT_EQ(imageByte(image, 2), 3);
    EXPECT_EQ(imageByte(image, 3), 0);
    EXPECT_EQ(imageWord(image, 1), 0x0302);
    EXPECT_EQ(imageWord(image, 2), 0x0003);
    EXPECT_EQ(imageWord(image, -1), 0x0100);
}

} // namespace
