// The machine code being disassembled: a ROM image in one of four 8 KB windows,
// or a binary program (BPGM) with its 26-byte header, possibly inside a one-file
// LIF volume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/options.h"

// A binary program's header, in front of the code the listing body shows: its name (six
// characters on the HP-85; four on the HP-87, whose program number follows the type
// byte), the HP-87's program length, the type byte, the bytes whose sum tells the models
// apart, and the address the program is loaded at (or, where that word is 0, at 18).
constexpr uint32_t BPGM_HEADER_SIZE = 26;
constexpr uint32_t BPGM_NAME_LENGTH_85 = 6;
constexpr uint32_t BPGM_NAME_LENGTH_87 = 4;
constexpr uint32_t BPGM_LENGTH87_OFFSET = 4;
constexpr uint32_t BPGM_TYPE_OFFSET = 6;
constexpr uint8_t BPGM_TYPE = 2;
constexpr uint32_t BPGM_NUMBER_OFFSET = 7;
constexpr uint32_t BPGM_CHECK_FIRST = 7;
constexpr uint32_t BPGM_CHECK_LAST = 23;
constexpr uint32_t BPGM_ALTERNATE_BASE_OFFSET = 18;
constexpr uint32_t BPGM_BASE_OFFSET = 24;

// A one-file LIF volume: 0x80 0x00, the volume label, and the program's length in the
// directory; the program itself starts at the second 256-byte sector.
constexpr uint32_t LIF_LABEL_OFFSET = 2;
constexpr char LIF_LABEL[] = "HFSLIF";
constexpr uint32_t LIF_LENGTH_OFFSET = 284;
constexpr uint32_t LIF_PROGRAM_OFFSET = 512;

// The four 8 KB address windows of a ROM (-a1 to -a4 as index 0 to 3); option ROMs live
// in the last, at 60000 octal, which is also the window of a run without -a.
constexpr uint32_t ROM_WINDOW_SIZE = 020000;
constexpr int ROM_WINDOW_COUNT = 4;
constexpr int OPTION_ROM_WINDOW = 3;

// Where the five table words (runtime table, keywords, parse table, messages,
// initialization routine) stand: in a ROM after its number and its complement, in a
// binary program right after the header.
constexpr uint32_t ROM_TABLES_OFFSET = 2;
constexpr uint32_t BPGM_TABLES_OFFSET = BPGM_HEADER_SIZE;
constexpr uint32_t HEADER_TABLE_WORDS = 5;

struct ProgramImage {
    std::vector<uint8_t> bytes; // exactly `size` bytes; index 0 is the byte at `base`
    uint32_t size = 0;          // bytes that belong to the program
    uint32_t base = 060000;     // address of bytes[0]
    uint32_t end = 0100000;     // exclusive upper limit of the image's own address range
    uint32_t romNumber = 0;     // ROM mode: the first byte; binary programs: 0
    bool globalsInside = false; // global names may name addresses in [base, end)
};

// The address of the listing body's first line: the base of a ROM, the first address
// after a binary program's header.
uint32_t bodyStart(const ProgramImage& image, bool isRom);

// The one reader of image bytes: 0 for any offset outside [0, size).
inline uint8_t imageByte(const ProgramImage& image, int64_t offset) {
    if (offset < 0 || offset >= static_cast<int64_t>(image.size) ||
        offset >= static_cast<int64_t>(image.bytes.size()))
        return 0;
    return image.bytes[static_cast<size_t>(offset)];
}
// Little-endian word at offset, each byte through imageByte.
inline uint16_t imageWord(const ProgramImage& image, int64_t offset) {
    return static_cast<uint16_t>(imageByte(image, offset) | imageByte(image, offset + 1) << 8);
}

// Turns a file's bytes into the image: unwraps, clips and checks a binary program.
// `image` arrives with base, end and globalsInside as the option step left them.
// Returns false with `failure` filled when the file (named `name`) cannot be used.
bool buildImage(const std::string& name, std::vector<uint8_t> fileBytes, const Options& options,
                ProgramImage& image, Failure& failure);

// The most bytes one line of the listing body takes from the image: a BYT, ASC or ASP
// line stops at the line's width, an instruction with its prefixes and literal is far
// shorter. An item begun at the top of the address space reads up to this far beyond it.
constexpr uint32_t ITEM_BYTES_MAX = 512;

// How many bytes from the start of its file a run can use: a ROM's from its base, a binary
// program's from 0 (its base may be 0), up to the top of the 16-bit address space and the
// last item's bytes beyond; for a binary program at least a LIF volume's first sector and
// the longest program its directory can give.
uint32_t usableImageBytes(const Options& options, uint32_t base);

// Reads the file named on the command line and builds the image; ends the run on failure.
// Reads only the bytes a run can use, and warns (unless told to be quiet) when the file
// holds more.
void loadImage(const std::string& name, const Options& options, ProgramImage& image);
