// Shared pieces of the fuzz targets and the corpus generator: selector bytes turned into
// command-line arguments, the fixed images and globals, and the checks on written text.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inputs/globals.h"
#include "inputs/program_image.h"
#include "run/command_line.h"

namespace {

// 512 bytes, which the layout below fills to the end: the sweep starts at offset 256 and writes
// 256 bytes. The put helpers do not grow the vector, so a smaller size would send the sweep past
// it.
constexpr size_t FIXED_IMAGE_SIZE = 01000;
constexpr uint32_t ROM_BASE = 060000;
constexpr uint32_t BPGM_BASE_85 = 0102000;
constexpr uint32_t BPGM_BASE_87 = 0140000;

// Where the tables stand in every fixed image (offsets from its first byte).
constexpr size_t RUNTIME_TABLE = 0100;
// The tables stand 16 bytes apart. The keyword table uses 13 of its bytes, the runtime and parse
// tables 10 each, so another entry has to be checked against the next offset.
constexpr size_t PARSE_TABLE = 0120;
constexpr size_t KEYWORD_TABLE = 0140;
constexpr size_t MESSAGE_TABLE = 0160;
constexpr size_t INIT_ROUTINE = 0200;
constexpr size_t ROUTINES[] = {0240, 0250, 0260};
constexpr size_t TEXT_AREA = 0300;
constexpr size_t OPCODE_SWEEP = 0400; // every byte value once, in order

// The call targets the fixed globals text names.
constexpr uint16_t ROMJSB_TARGET = 01234;
// Both targets appear again as octal digits in FIXED_GLOBALS_TEXT. Change the two places together,
// or the names there no longer belong to the addresses the initialization routine calls.
constexpr uint16_t ERROR_TARGET = 01240;

// Stores the low byte first and drops anything above 16 bits: 060100 becomes 0100, 0140. Both
// bytes must already exist in the image.
void putWord(std::vector<uint8_t>& image, size_t offset, uint32_t value) {
    image[offset] = static_cast<uint8_t>(value & 0xFF);
    image[offset + 1] = static_cast<uint8_t>(value >> 8 & 0xFF);
}

// Overwrites in place, so a later call wins where ranges overlap, and offset plus length must stay
// within the image.
void putBytes(std::vector<uint8_t>& image, size_t offset, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) image[offset + i] = bytes[i];
}

// Copies up to the terminator but does not store it.
void putText(std::vector<uint8_t>& image, size_t offset, const char* text) {
    for (size_t i = 0; text[i] != 0; ++i) image[offset + i] = static_cast<uint8_t>(text[i]);
}

// The tables, routines, calls and text every fixed image carries, at the same offsets;
// `pointers` is the offset of the five header words, `base` the address of byte 0.
std::vector<uint8_t> tablesImage(uint32_t base, size_t pointers) {
    std::vector<uint8_t> image(FIXED_IMAGE_SIZE, 0);
    // The header words hold absolute addresses, not offsets: with base 060000 the first one is
    // 060100.
    putWord(image, pointers, base + RUNTIME_TABLE);
    putWord(image, pointers + 2, base + KEYWORD_TABLE);
    putWord(image, pointers + 4, base + PARSE_TABLE);
    putWord(image, pointers + 6, base + MESSAGE_TABLE);
    putWord(image, pointers + 8, base + INIT_ROUTINE);

    // Four keywords (the third without text) lead to three routines; two share one.
    const size_t routineOf[] = {ROUTINES[0], ROUTINES[1], ROUTINES[2], ROUTINES[0]};
    // The first word of both tables stays zero, so entry i stands at 2 + 2 * i; the fourth is at
    // offset 8. The parse entries point at successive bytes of the text area.
    for (size_t i = 0; i < 4; ++i) {
        putWord(image, RUNTIME_TABLE + 2 + 2 * i, base + routineOf[i]);
        putWord(image, PARSE_TABLE + 2 + 2 * i, base + TEXT_AREA + i);
    }
    // The top bit marks a keyword's last character, a lone 0200 is the keyword without text, and
    // 0377 closes the table.
    putBytes(image, KEYWORD_TABLE,
             {'L', 'I', 'S', 'T' | 0200, 'R', 'U', 'N' | 0200, 0200, 'G', 'O', 'T', 'O' | 0200, 0377});
    putBytes(image, MESSAGE_TABLE, {'B', 'A', 'D' | 0200, 'O', 'K' | 0200, 0377});

    // The initialization routine: a ROMJSB call with its ROM-number byte, an ERROR call
    // with its parameter, a GTO (DRP R4, LDM =) and a return.
    putBytes(image, INIT_ROUTINE,
             {0316, ROMJSB_TARGET & 0xFF, ROMJSB_TARGET >> 8, 0, 0, 0230,
              0316, ERROR_TARGET & 0xFF, ERROR_TARGET >> 8, 7, 0104, 0251,
              static_cast<uint8_t>((base + ROUTINES[1]) & 0xFF),
              static_cast<uint8_t>((base + ROUTINES[1]) >> 8), 0236});
    // Prefix bytes in front of the routines: one byte with a top bit, then a nibble rule.
    image[ROUTINES[0] - 1] = 0241;
    // These prefix bytes use the gap between the first routine, which ends at offset 0242, and the
    // second at 0250. A longer first routine would run into them.
    image[ROUTINES[1] - 2] = 060;
    image[ROUTINES[1] - 1] = 055;
    putBytes(image, ROUTINES[0], {0250, 012, 0236});
    // The operand is the image's own base address, low byte first, so it follows the base the
    // caller chose.
    putBytes(image, ROUTINES[1], {0260, static_cast<uint8_t>(base & 0xFF),
                                  static_cast<uint8_t>(base >> 8), 0360, 0375, 0236});
    putBytes(image, ROUTINES[2], {0306, 020, 0236});
    putText(image, TEXT_AREA, "HELLO, \"WORLD\" ! 123");
    for (size_t i = 0; i < 256; ++i) image[OPCODE_SWEEP + i] = static_cast<uint8_t>(i);
    return image;
}

} // namespace

const char* const FIXED_TIMESTAMP = "01/02/2003 04:05:06 PM";

const char* const FIXED_GLOBALS_TEXT =
    "! system symbols\r\n"
    "ROMJSB DAD 1234\r\n"
    "ERROR  DAD 1240\r\n"
    "ERROR+ DAD 1244\r\n"
    "FPTR   DAD 177400\r\n"
    "SYSTOP DAD 60200\r\n"
    "CNT    EQU 12\r\n"
    "LIMIT  EQU 1000D\r\n";

const std::vector<uint32_t>& seedBases() {
    // Eight entries make every value of the 3-bit SEED_BASE_MASK a valid index. BASE_FROM_HEADER
    // lies above 16 bits and so cannot equal a real base; the corpus generator relies on it being
    // last.
    static const std::vector<uint32_t> bases = {060000, 0,      020000,  040000,
                                                0177400, 0100000, 1, BASE_FROM_HEADER};
    return bases;
}

std::vector<std::string> imageArguments(uint8_t selector) {
    std::vector<std::string> arguments = {"fuzz.bin"};
    std::string kind = selector & IMAGE_BPGM ? "-b" : "-r";
    arguments.push_back(selector & IMAGE_MODEL87 ? "-87" : "-85");
    // The shift binds tighter than the mask. Selector 0x51 gives window 2, binary program and
    // window last: fuzz.bin -85 -b -a2. Windows 0, 5, 6 and 7 add no option.
    int window = selector >> IMAGE_WINDOW_SHIFT & IMAGE_WINDOW_MASK;
    std::string windowOption = window >= 1 && window <= 4 ? "-a" + std::to_string(window) : "";
    bool windowLast = (selector & IMAGE_WINDOW_LAST) != 0;
    if (!windowOption.empty() && !windowLast) arguments.push_back(windowOption);
    arguments.push_back(kind);
    if (!windowOption.empty() && windowLast) arguments.push_back(windowOption);
    return arguments;
}

std::vector<std::string> listingArguments(uint8_t selector) {
    std::vector<std::string> arguments = {"fuzz.bin"};
    // Two bits remain after the shift, so no mask is needed. Selector 0x51 gives fuzz.bin -a1 -b
    // -s -l.
    int window = selector >> LISTING_WINDOW_SHIFT;
    if (window != 0) arguments.push_back("-a" + std::to_string(window));
    // After the window option, so that -b keeps the binary-program mode.
    if (selector & LISTING_BPGM) arguments.push_back("-b");
    if (selector & LISTING_MODEL87) arguments.push_back("-87");
    if (selector & LISTING_SOURCE) {
        arguments.push_back("-s");
        arguments.push_back("-l");
    }
    if (selector & LISTING_MARK) arguments.push_back("-c");
    if (selector & LISTING_DELETE) arguments.push_back("-d");
    if (selector & LISTING_QUIET) arguments.push_back("-q");
    return arguments;
}

std::vector<std::string> exactArguments(uint8_t imageSelector, uint8_t runSelector) {
    // EXACT_LISTING and EXACT_GLOBALS add no argument, as they describe the input's contents and
    // not an option.
    std::vector<std::string> arguments = imageArguments(imageSelector);
    arguments.push_back("-x");
    if (runSelector & EXACT_ANALYZE) arguments.push_back("--analyze");
    if (runSelector & EXACT_LABEL_TARGETS) arguments.push_back("--label-targets");
    if (runSelector & EXACT_MARK) arguments.push_back("-c");
    if (runSelector & EXACT_DELETE) arguments.push_back("-d");
    if (runSelector & EXACT_QUIET) arguments.push_back("-q");
    return arguments;
}

void applyArguments(Run& run, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"korvand"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, so `all` must not grow or change once this loop
    // has run.
    for (std::string& argument : all) argv.push_back(argument.data());
    // Like main's argv, the array ends with a null pointer that the count leaves out: two
    // arguments give a count of 3 and four pointers.
    argv.push_back(nullptr);
    readCommandLine(static_cast<int>(all.size()), argv.data(), run);
}

std::vector<uint8_t> fixedRomImage() {
    std::vector<uint8_t> image = tablesImage(ROM_BASE, ROM_TABLES_OFFSET);
    image[0] = 050;
    // The complement of the first byte, so the two add up to 0377.
    image[1] = 0377 - 050;
    return image;
}

std::vector<uint8_t> fixedBpgmImage(bool model85) {
    // One base serves both the addresses inside the tables and the header's base word, which keeps
    // them in agreement.
    uint32_t base = model85 ? BPGM_BASE_85 : BPGM_BASE_87;
    std::vector<uint8_t> image = tablesImage(base, BPGM_TABLES_OFFSET);
    if (model85) {
        putText(image, 0, "FUZZ  ");
    } else {
        putText(image, 0, "FZ  ");
        // Records the full 512 bytes as the program's length.
        putWord(image, BPGM_LENGTH87_OFFSET, FIXED_IMAGE_SIZE);
        // The program's number; it makes the model check's sum non-zero.
        image[BPGM_NUMBER_OFFSET] = 012;
    }
    image[BPGM_TYPE_OFFSET] = BPGM_TYPE;
    putWord(image, BPGM_BASE_OFFSET, base);
    return image;
}

std::vector<uint8_t> lifWrapped(const std::vector<uint8_t>& program) {
    // The header area is zero-filled up to the program's offset, so appending the program puts it
    // exactly there.
    std::vector<uint8_t> volume(LIF_PROGRAM_OFFSET, 0);
    volume[0] = 0x80;
    putText(volume, LIF_LABEL_OFFSET, LIF_LABEL);
    putWord(volume, LIF_LENGTH_OFFSET, static_cast<uint32_t>(program.size()));
    volume.insert(volume.end(), program.begin(), program.end());
    return volume;
}

void loadGlobalsText(Run& run, const std::string& text) {
    std::unique_ptr<char[]> buffer =
        zeroTerminated(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    LineTable lines;
    // The model is read from the run's options, so arguments must be applied before globals are
    // loaded. The line table is dropped on return.
    readGlobals(buffer.get(), text.size(), run.options.model85, lines, run.globals);
}

std::unique_ptr<char[]> zeroTerminated(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> buffer(new char[size + 1]);
    // The source pointer of an empty input may be null, which memcpy does not allow even for zero
    // bytes. The result is then a single zero byte.
    if (size > 0) std::memcpy(buffer.get(), data, size);
    buffer[size] = 0;
    return buffer;
}

// Empty text passes. "A\r\nB" passes its first line, then aborts because the second has no end.
void checkWholeLines(const std::string& text, const char* what) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        size_t stop = end == std::string::npos ? text.size() : end;
        // Scanning before the test for a missing end means a stray byte in an unfinished last line
        // is what gets reported. In "A\r\r\n" the pair is found at 2, and the CR at 1 aborts.
        for (size_t i = start; i < stop; ++i) {
            char c = text[i];
            if (c == '\r' || c == '\n' || c == 0) {
                std::fprintf(stderr, "%s: line at byte %zu holds byte %d\n", what, i, c);
                std::abort();
            }
        }
        if (end == std::string::npos) {
            std::fprintf(stderr, "%s: the last line has no CR LF\n", what);
            std::abort();
        }
        start = end + 2;
    }
}

void require(bool holds, const char* target, const char* what) {
    if (holds) return;
    // Written to stderr because standard output may have been silenced; the abort is what the
    // fuzzer records as a crash.
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

void silenceStandardOutput() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}
