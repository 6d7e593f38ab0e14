// Fuzz target: loading a machine-code file. The selector byte picks ROM or binary program,
// the model, the address window (and whether it comes before or after -r/-b) and whether
// the file is put into a LIF volume; the rest is the file. A file that is refused must be
// refused with the image status and a message; one that loads must make a consistent
// image, whose listing (with no annotations) is then written.

#include "fuzz_support.h"
#include "inputs/program_image.h"
#include "output/listing_frame.h"

namespace {

const char* const TARGET = "image target";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t selector = data[0];
    std::vector<uint8_t> file(data + 1, data + size);
    if (selector & IMAGE_WRAP_LIF) file = lifWrapped(file);

    auto run = std::make_unique<Run>();
    applyArguments(*run, imageArguments(selector));
    Failure failure;
    if (!buildImage(run->inputName, std::move(file), run->options, run->image, failure)) {
        require(failure.status == STATUS_IMAGE, TARGET, "a refused file ends the run with status 6");
        bool endsLine = failure.message.size() >= 2 &&
                        failure.message.compare(failure.message.size() - 2, 2, "\r\n") == 0;
        require(endsLine, TARGET, "a refusal's message ends with CR LF");
        return 0;
    }

    const ProgramImage& image = run->image;
    require(image.bytes.size() == image.size, TARGET, "the image holds exactly its bytes");
    if (run->options.isRom) {
        require(image.size == size - 1 || (selector & IMAGE_WRAP_LIF), TARGET,
                "a ROM is the whole file");
        require(image.romNumber == image.bytes[0], TARGET, "the ROM number is the first byte");
    } else {
        require(image.size >= BPGM_HEADER_SIZE, TARGET, "a binary program holds its header");
        require(image.end == image.base + image.size, TARGET,
                "a binary program's range is its size");
    }

    OutputFile output;
    DecodeInputs inputs = decodeInputs(*run);
    writeListing(inputs, run->inputName, output, FIXED_TIMESTAMP);
    checkWholeLines(output.text, "image target listing");
    return 0;
}
