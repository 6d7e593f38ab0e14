// How long a whole run takes in memory: reading a listing back into the annotations and
// writing the next listing, over an 8 KB ROM with a few thousand annotations, and over a
// listing of 100000 lines. Run: build/bench/korvand_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "annotations/listing_reader.h"
#include "output/listing_frame.h"
#include "run/run.h"

namespace {

constexpr uint32_t ROM_BASE = 060000;
constexpr uint32_t ROM_SIZE = 8192;

// An 8 KB ROM of random instructions and data.
std::vector<uint8_t> romBytes() {
    std::mt19937 rng(85);
    std::vector<uint8_t> bytes(ROM_SIZE);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(rng());
    return bytes;
}

// A listing with `count` annotations of every sort at random addresses of the ROM.
std::string annotatedListing(int count) {
    std::mt19937 rng(87);
    std::string text;
    char line[128];
    for (int i = 0; i < count; ++i) {
        unsigned address = ROM_BASE + static_cast<unsigned>(rng() % ROM_SIZE);
        switch (i % 8) {
        case 0: std::snprintf(line, sizeof line, ".lab %o L%05d", address, i); break;
        case 1: std::snprintf(line, sizeof line, ".eol %o comment number %d", address, i); break;
        case 2: std::snprintf(line, sizeof line, ".com %o 0 full-line comment %d", address, i); break;
        case 3: std::snprintf(line, sizeof line, ".byt %o %o", address, static_cast<unsigned>(1 + rng() % 8)); break;
        case 4: std::snprintf(line, sizeof line, ".def %o 0", address); break;
        case 5: std::snprintf(line, sizeof line, ".cod %o", address); break;
        case 6: std::snprintf(line, sizeof line, ":S%05d   DAD %o:0 ! symbol", i, address); break;
        default: std::snprintf(line, sizeof line, ".asc %o 4", address); break;
        }
        text += line;
        text += "\r\n";
    }
    return text;
}

void fullRun(benchmark::State& state, const std::string& listing) {
    std::vector<uint8_t> bytes = romBytes();
    for (auto _ : state) {
        auto run = std::make_unique<Run>();
        run->inputName = "bench.rom";
        run->options.warnings = false;
        run->image.bytes = bytes;
        run->image.size = ROM_SIZE;
        run->image.romNumber = bytes[0];
        std::string text = listing;
        LineTable lines;
        readListing(run->annotations, run->options, run->image, text.data(), text.size(), lines);
        OutputFile output;
        DecodeInputs inputs = decodeInputs(*run);
        writeListing(inputs, run->inputName, output, "12/13/2026 08:00:00 PM");
        benchmark::DoNotOptimize(output.text.data());
    }
}

void BM_RomWithThousandsOfAnnotations(benchmark::State& state) {
    fullRun(state, annotatedListing(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_RomWithThousandsOfAnnotations)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_ListingOf100000Lines(benchmark::State& state) {
    fullRun(state, annotatedListing(100000));
}
BENCHMARK(BM_ListingOf100000Lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
