// Fuzz target: reading a listing and writing the complete new listing for it. The selector
// byte picks the options (-s, -c, -d, -q, ROM or binary program, model, window); the rest
// is the listing text, read over a fixed image with a fixed globals table, so that the
// annotations drive the line decoder, the operand naming and the frame. The new text must
// be made of whole CR LF lines.
#include "annotations/listing_reader.h"
#include "fuzz_support.h"
#include "inputs/program_image.h"
#include "output/listing_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t selector = data[0];

    auto run = std::make_unique<Run>();
    applyArguments(*run, listingArguments(selector));
    std::vector<uint8_t> file =
        run->options.isRom ? fixedRomImage() : fixedBpgmImage(run->options.model85);
    Failure failure;
    require(buildImage(run->inputName, std::move(file), run->options, run->image, failure),
            "listing target", "the fixed image loads");
    loadGlobalsText(*run, FIXED_GLOBALS_TEXT);

    size_t length = size - 1;
    std::unique_ptr<char[]> text = zeroTerminated(data + 1, length);
    readListing(run->annotations, run->options, run->image, text.get(), length);
    text.reset();

    OutputFile output;
    DecodeInputs inputs = decodeInputs(*run);
    writeListing(inputs, run->inputName, output, FIXED_TIMESTAMP);
    checkWholeLines(output.text, "listing target");
    return 0;
}
