// What the fuzz targets and the corpus generator share: the meaning of an input's leading
// selector byte, the fixed images and globals the listing target runs over, the exact-size
// text buffers the readers get, and the checks every written text must pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "run/run.h"

// Image loading: the selector byte's bits, then the file's bytes.
enum : uint8_t {
    IMAGE_BPGM = 0x01,         // -b (else -r)
    IMAGE_MODEL87 = 0x02,      // -87 (else -85)
    IMAGE_WRAP_LIF = 0x04,     // the target puts the file into a one-file LIF volume first
    IMAGE_WINDOW_SHIFT = 3,    // bits 3-5: 1 to 4 give -a1 to -a4, anything else no -a option
    IMAGE_WINDOW_MASK = 0x07,
    IMAGE_WINDOW_LAST = 0x40,  // the -a option after -r/-b (so -b -a2 is a ROM at 20000)
};

// Globals: bit 0 of the selector picks the model, the rest is the file's text.
enum : uint8_t { GLOBALS_MODEL87 = 0x01 };

// Listing: the selector picks the options, the rest is the listing text read over the
// fixed image of the chosen kind.
enum : uint8_t {
    LISTING_SOURCE = 0x01,      // -s (with -l)
    LISTING_MARK = 0x02,        // -c
    LISTING_DELETE = 0x04,      // -d
    LISTING_QUIET = 0x08,       // -q
    LISTING_BPGM = 0x10,        // -b over the fixed binary program (else the fixed ROM)
    LISTING_MODEL87 = 0x20,     // -87
    LISTING_WINDOW_SHIFT = 6,   // bits 6-7: 1 to 3 give -a1 to -a3, 0 no -a option
};

// Seeding: the selector picks the scheme, the image's base and whether the call targets
// are known; the rest is the image.
enum : uint8_t {
    SEED_WITH_BPGM = 0x01,   // the BPGM scheme (else the ROM scheme)
    SEED_BASE_SHIFT = 1,     // bits 1-3: an entry of seedBases()
    SEED_BASE_MASK = 0x07,
    SEED_NO_GLOBALS = 0x10,  // an empty globals table: no call targets
    SEED_ANALYZE = 0x20,     // the first run of --analyze: the seed's names and comments,
                             // then the analysis
};

// Exact source: an image selector (above), then this run selector, then the file's length
// as a little-endian word, the file (as much of it as there is) and, with EXACT_LISTING,
// the listing text (the rest). Without it the run is a first one: the seed text is read.
enum : uint8_t {
    EXACT_LISTING = 0x01,       // the rest of the input is the listing
    EXACT_ANALYZE = 0x02,       // --analyze
    EXACT_LABEL_TARGETS = 0x04, // --label-targets
    EXACT_GLOBALS = 0x08,       // the fixed globals text
    EXACT_MARK = 0x10,          // -c
    EXACT_DELETE = 0x20,        // -d
    EXACT_QUIET = 0x40,         // -q
};
constexpr size_t EXACT_HEADER_SIZE = 4; // the two selectors and the file's length

// The bases the seed target puts an image at; the last entry means "the word at offset 24".
const std::vector<uint32_t>& seedBases();
constexpr uint32_t BASE_FROM_HEADER = 0x10000;

// The date and time every fuzzed listing carries, so its text depends on its input alone.
extern const char* const FIXED_TIMESTAMP;

// The arguments after the program's name that the selector of each target stands for.
std::vector<std::string> imageArguments(uint8_t selector);
std::vector<std::string> listingArguments(uint8_t selector);
// The image selector's arguments, then -x and what the run selector adds.
std::vector<std::string> exactArguments(uint8_t imageSelector, uint8_t runSelector);

// Reads the arguments into the run as the command line would ("korvand" is put in front).
void applyArguments(Run& run, const std::vector<std::string>& arguments);

// A 512-byte ROM with a header, keyword, runtime and parse tables, ROMJSB and ERROR calls,
// text, and every opcode byte once; and binary programs of either model built around it.
std::vector<uint8_t> fixedRomImage();
std::vector<uint8_t> fixedBpgmImage(bool model85);
// The program as the one file of a LIF volume.
std::vector<uint8_t> lifWrapped(const std::vector<uint8_t>& program);

// A globals text that names the ROMJSB, ERROR and ERROR+ targets the fixed images call,
// a few system addresses and a constant.
extern const char* const FIXED_GLOBALS_TEXT;
void loadGlobalsText(Run& run, const std::string& text);

// A heap copy of the bytes with one zero byte after them and not a byte more, so that a
// reader that runs past the terminator is caught.
std::unique_ptr<char[]> zeroTerminated(const uint8_t* data, size_t size);

// Ends the process (a finding) when the text is not made of whole lines that each end in
// CR LF and hold no CR, LF or zero byte of their own: such a line would read back as
// something else, or not at all.
void checkWholeLines(const std::string& text, const char* what);

// Ends the process (a finding) with the target's name and what went wrong unless `holds`.
void require(bool holds, const char* target, const char* what);

// Sends standard output to /dev/null: the tool's messages would flood the fuzzer's console.
void silenceStandardOutput();
