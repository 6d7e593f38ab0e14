// Fuzz target: seeding a first listing from an arbitrary image, then reading the seed text
// back as a listing and writing the listing it gives. The selector byte picks the header's layout,
// the image's base, whether the globals name the call targets and whether the image is
// analyzed as --analyze does it (the analysis, then the labels of every target); the rest
// is the image.

#include "analysis/analyze.h"
#include "analysis/target_labels.h"
#include "annotations/listing_reader.h"
#include "annotations/seeding.h"
#include "fuzz_support.h"
#include "output/listing_frame.h"

namespace {

const char* const TARGET = "seed target";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t selector = data[0];
    bool bpgm = (selector & SEED_WITH_BPGM) != 0;

    auto run = std::make_unique<Run>();
    run->options.isRom = !bpgm;
    run->inputName = run->listingName = "fuzz.bin";
    ProgramImage& image = run->image;
    image.bytes.assign(data + 1, data + size);
    image.size = static_cast<uint32_t>(image.bytes.size());
    image.base = seedBases()[selector >> SEED_BASE_SHIFT & SEED_BASE_MASK];
    if (image.base == BASE_FROM_HEADER) image.base = imageWord(image, BPGM_BASE_OFFSET);
    image.end = bpgm ? image.base + image.size : image.base + ROM_WINDOW_SIZE;
    image.romNumber = bpgm ? 0 : imageByte(image, 0);
    if (!(selector & SEED_NO_GLOBALS)) loadGlobalsText(*run, FIXED_GLOBALS_TEXT);

    SeedText seed;
    seedListing(image, run->globals, bpgm ? HEADER_BPGM : HEADER_ROM, seed);
    require(seed.text.size() <= SEED_CAPACITY, TARGET, "the seed text fits its buffer");
    checkWholeLines(seed.text, "seed text");
    const bool analyze = (selector & SEED_ANALYZE) != 0;
    if (analyze) seed.text = namesAndComments(seed.text);

    std::unique_ptr<char[]> text =
        zeroTerminated(reinterpret_cast<const uint8_t*>(seed.text.data()), seed.text.size());
    readListing(run->annotations, run->options, run->image, text.get(), seed.text.size());
    text.reset();

    OutputFile output;
    DecodeInputs inputs = decodeInputs(*run);
    if (analyze) {
        const ImageMap map = analyzeImage(inputs);
        require(map.size == static_cast<int64_t>(image.size), TARGET, "the map covers the image");
        labelEveryTarget(inputs);
    }
    writeListing(inputs, run->inputName, output, FIXED_TIMESTAMP);
    checkWholeLines(output.text, "seeded listing");
    return 0;
}
