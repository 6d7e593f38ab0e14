// Loading and checking the machine-code file: ROM images and binary programs.
#include "inputs/program_image.h"

#include <algorithm>
#include <cstring>

#include "base/files.h"

namespace {

const char* const NOT_A_PROGRAM = "Error: doesn't look like a binary program!\r\n";

// Returns false in every case, so a check in buildImage can record the status and message and
// leave in one return statement.
bool refuse(Failure& failure, int status, std::string message) {
    failure.status = status;
    failure.message = std::move(message);
    return false;
}

// A one-file LIF volume: 0x80 0x00, then the volume label "HFSLIF".
bool isLifWrapper(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= LIF_LABEL_OFFSET + sizeof LIF_LABEL - 1 && bytes[0] == 0x80 && bytes[1] == 0x00 &&
           std::memcmp(bytes.data() + LIF_LABEL_OFFSET, LIF_LABEL, sizeof LIF_LABEL - 1) == 0;
}

// The 16-bit address space: the body ends at its top.
constexpr uint32_t ADDRESS_SPACE = 0x10000;

} // namespace

// A ROM can fill the addresses from its base to the top: base 060000 (24576) leaves 65536 - 24576
// = 40960 bytes, plus ITEM_BYTES_MAX. The subtraction is unsigned, so base must not exceed
// ADDRESS_SPACE. For a program the base is ignored, and the limit also leaves room for a LIF
// wrapper, whose 16-bit length word allows at most 0xFFFF bytes after LIF_PROGRAM_OFFSET.
uint32_t usableImageBytes(const Options& options, uint32_t base) {
    if (options.isRom) return ADDRESS_SPACE - base + ITEM_BYTES_MAX;
    const uint32_t lifMost = LIF_PROGRAM_OFFSET + 0xFFFF;
    return std::max(ADDRESS_SPACE + ITEM_BYTES_MAX, lifMost);
}

uint32_t bodyStart(const ProgramImage& image, bool isRom) {
    return isRom ? image.base : image.base + BPGM_HEADER_SIZE;
}

// For a ROM, base and end stay as the caller set them; for a program both are worked out here from
// the header. On a false return the image may already be partly changed, so it must not be used.
bool buildImage(const std::string& name, std::vector<uint8_t> fileBytes, const Options& options,
                ProgramImage& image, Failure& failure) {
    image.bytes = std::move(fileBytes);
    image.size = static_cast<uint32_t>(image.bytes.size());

    if (options.isRom) {
        // Must come before the read of bytes[0], which an empty vector does not have.
        if (image.size == 0) return refuse(failure, STATUS_IMAGE, "Error: " + name + " is empty\r\n");
        image.romNumber = image.bytes[0];
        if (options.baseIndex == 3 && image.romNumber == 0) image.globalsInside = true;
        return true;
    }

    if (isLifWrapper(image.bytes)) {
        if (image.size < LIF_LENGTH_OFFSET + 2) return refuse(failure, STATUS_IMAGE, NOT_A_PROGRAM);
        uint32_t length = imageWord(image, LIF_LENGTH_OFFSET);
        // The first test keeps the unsigned subtraction in the second from wrapping to a huge
        // number.
        if (image.size < LIF_PROGRAM_OFFSET || length > image.size - LIF_PROGRAM_OFFSET)
            return refuse(failure, STATUS_IMAGE, NOT_A_PROGRAM);
        // After the erase, index 0 is the program's own first byte, which the BPGM offsets below
        // count from.
        image.bytes.erase(image.bytes.begin(), image.bytes.begin() + LIF_PROGRAM_OFFSET);
        image.bytes.resize(length);
        image.size = length;
    }
    if (image.size < BPGM_HEADER_SIZE) return refuse(failure, STATUS_IMAGE, NOT_A_PROGRAM);

    if (!options.model85) {
        uint32_t length = imageWord(image, BPGM_LENGTH87_OFFSET);
        // The length word can only shorten the image: 1000 in a 1024-byte file drops the last 24
        // bytes, while 2000 changes nothing.
        if (length < image.size) {
            image.size = length;
            image.bytes.resize(length);
        }
        // Checked again because the length word may have cut the image below a whole header.
        if (image.size < BPGM_HEADER_SIZE) return refuse(failure, STATUS_IMAGE, NOT_A_PROGRAM);
    }

    if (imageByte(image, BPGM_TYPE_OFFSET) != BPGM_TYPE)
        return refuse(failure, STATUS_IMAGE, NOT_A_PROGRAM);

    // An ordinary sum: sixteen bytes of 020 and one 0 make 400, not 0.
    unsigned sum = 0;
    for (uint32_t i = BPGM_CHECK_FIRST; i <= BPGM_CHECK_LAST; ++i) sum += imageByte(image, i);
    if (options.model85 && sum != 0)
        return refuse(failure, STATUS_IMAGE, "Error: doesn't look like an HP-85 binary program!\r\n");
    if (!options.model85 && sum == 0)
        return refuse(failure, STATUS_IMAGE, "Error: doesn't look like an HP-87 binary program!\r\n");

    image.base = imageWord(image, BPGM_BASE_OFFSET);
    if (image.base == 0) image.base = imageWord(image, BPGM_ALTERNATE_BASE_OFFSET);
    // One past the last byte, counted from the size left after the trimming above.
    image.end = image.base + image.size;
    return true;
}

void loadImage(const std::string& name, const Options& options, ProgramImage& image) {
    FileBytes contents;
    uint64_t fileSize = 0;
    const uint32_t usable = usableImageBytes(options, image.base);
    switch (readFileStart(name, usable, contents, fileSize)) {
    case READ_OK: break;
    case READ_MISSING:
    case READ_UNREADABLE: fatal(STATUS_OPEN, "%s", readFailureText(contents.error, name).c_str());
    case READ_NO_MEMORY: fatal(STATUS_IMAGE, "Error allocating input buffer\r\n");
    }
    const uint8_t* data = reinterpret_cast<const uint8_t*>(contents.data.get());
    std::vector<uint8_t> bytes(data, data + contents.length);
    // Frees the read buffer before the image is built, as its bytes are now in the vector.
    contents.data.reset();
    Failure failure;
    if (!buildImage(name, std::move(bytes), options, image, failure)) fatal(failure);
    // Comes after buildImage, so a refused file gives its error without this warning.
    if (fileSize > usable && options.warnings) {
        report("WARNING: %s is %llu bytes; bytes after the first %u are not used\r\n",
               name.c_str(), static_cast<unsigned long long>(fileSize), usable);
    }
}
