// How long a run takes. In memory: reading a listing back into the annotations and
// writing the next listing, over an 8 KB ROM with a few thousand annotations, and over a
// listing of 100000 lines. And a whole run with its files, as a user makes it over the
// largest work the tool gets (a 64 KB image with an annotation for every few bytes), set
// against its floor: reading the same image and listing and writing a file of the new
// listing's size. The whole run is timed twice: inside this process, and as the tool's
// own process against a floor program's (which also flushes its file, renames it into
// place and flushes the folder, as a safe run must), at 8 KB, 64 KB and a listing of
// 10 MB. Run: build/bench/korvand_bench
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "annotations/listing_reader.h"
#include "base/process.h"
#include "output/listing_frame.h"
#include "run/run.h"
#include "run/run_sequence.h"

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
        readListing(run->annotations, run->options, run->image, text.data(), text.size());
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

// ---- Whole runs with their files ----

namespace fs = std::filesystem;

// The annotations a user has put into a listing over months: as many as `density` of the
// image's bytes, labels, end-of-line comments, full-line comments and region directives in
// equal shares, at random addresses of an image loaded at 0.
std::string userAnnotations(uint32_t size, double density) {
    std::mt19937 rng(64);
    std::string text;
    char line[128];
    int count = static_cast<int>(size * density);
    for (int i = 0; i < count; ++i) {
        unsigned address = static_cast<unsigned>(rng() % size);
        switch (i % 4) {
        case 0: std::snprintf(line, sizeof line, ".lab %o L%06o", address, static_cast<unsigned>(i)); break;
        case 1: std::snprintf(line, sizeof line, ".eol %o what the code at %o does", address, address); break;
        // Each round of four annotations for every byte of the image numbers its notes after
        // the last round's, so that an address may get more than one.
        case 2:
            std::snprintf(line, sizeof line, ".com %o %o a note before %o", address,
                          static_cast<unsigned>(i) / (4 * size), address);
            break;
        default:
            switch (rng() % 4) {
            case 0: std::snprintf(line, sizeof line, ".byt %o %o", address, static_cast<unsigned>(1 + rng() % 8)); break;
            case 1: std::snprintf(line, sizeof line, ".asc %o %o", address, static_cast<unsigned>(1 + rng() % 16)); break;
            case 2: std::snprintf(line, sizeof line, ".def %o 0", address); break;
            default: std::snprintf(line, sizeof line, ".cod %o", address); break;
            }
        }
        text += line;
        text += "\r\n";
    }
    return text;
}

// The whole file in one read, as cheaply as a program can.
std::string readFile(const fs::path& path) {
    std::string bytes(fs::file_size(path), '\0');
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    if (file == nullptr || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    std::fclose(file);
    return bytes;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The tool's run with these arguments in `folder`, over a fresh state (which the process,
// like the tool's, does not release while it is timed).
void runIn(const fs::path& folder, std::vector<std::string> args, Run& state) {
    fs::path before = fs::current_path();
    fs::current_path(folder);
    args.insert(args.begin(), "korvand");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int status;
    {
        // Let go in the run's folder once it is done, as the tool's process ending lets go.
        FileLock lock;
        status = runKorvand(static_cast<int>(args.size()), argv.data(), state, lock);
    }
    fs::current_path(before);
    if (status != 0) std::abort();
}

// A folder with the image and the listing as it stands after a few runs.
struct Workload {
    fs::path folder;
    uintmax_t listingSize = 0;

    Workload(uint32_t size, double density) {
        folder = fs::temp_directory_path() / ("korvand-bench-" + std::to_string(getpid()) + "-" +
                                              std::to_string(size));
        fs::create_directories(folder);
        std::mt19937 rng(size);
        std::string image(size, '\0');
        for (char& byte : image) byte = static_cast<char>(rng());
        writeFile(folder / "rom.bin", image);
        writeFile(folder / "rom.lst", userAnnotations(size, density));
        run(); // the first run turns the dot commands into a whole listing
        run();
        listingSize = fs::file_size(folder / "rom.lst");
    }
    ~Workload() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The tool's run, as `korvand rom.bin -a1 -q` in the folder.
    void run(Run& state) const { runIn(folder, {"rom.bin", "-a1", "-q"}, state); }
    void run() const {
        Run state;
        run(state);
    }

    // What any run must do at least: read the image and the listing, write a new file of
    // the listing's size.
    void floor() const {
        std::string image = readFile(folder / "rom.bin");
        std::string listing = readFile(folder / "rom.lst");
        benchmark::DoNotOptimize(image.data());
        std::string written(listingSize, 'x');
        writeFile(folder / "floor.out", written);
    }
};

double secondsOf(const std::function<void()>& step) {
    auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A whole run in the process (its command line, files, lock and swap), with the ratio to
// its floor as a counter. The floor is timed right before each run, so that both see the
// machine in the same state.
void wholeRun(benchmark::State& state, uint32_t size) {
    Workload work(size, 0.75);
    double runs = 0;
    double floors = 0;
    for (auto _ : state) {
        state.PauseTiming();
        floors += secondsOf([&] { work.floor(); });
        auto fresh = std::make_unique<Run>();
        state.ResumeTiming();
        runs += secondsOf([&] { work.run(*fresh); });
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["listing_bytes"] = static_cast<double>(work.listingSize);
    state.counters["times_floor"] = runs / floors;
}

// The image's size is the argument: 8 KB and 64 KB.
void BM_WholeRun(benchmark::State& state) {
    wholeRun(state, static_cast<uint32_t>(state.range(0)));
}
BENCHMARK(BM_WholeRun)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond);

// ---- Labelling every target ----

// A 64 KB image at 0 where each label that --label-targets gives shows one more target: a
// jump to the first cell's LDM, then cells of a CLM R45 and an LDM R#,= whose literal hides
// a JMP to the next cell's LDM. The LDM takes its literal to the end of the register bank
// until its line is labelled; then the literal is one byte and the JMP shows.
std::string chainImage() {
    std::string image = {'\360', '\2'};
    while (image.size() + 6 <= 65536) image += std::string{'\145', '\223', '\251', '\0', '\360', '\2'};
    image.resize(65536, '\0');
    return image;
}

// `korvand chain.bin -a1 --label-targets --xref -x -q` (argument 1), and the same run
// without labelling and cross-reference (0) as the plain run it is set against. A source
// run writes no listing, so every run starts from the image alone, as the first one does.
void BM_ChainImage(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("korvand-bench-chain-" + std::to_string(getpid()));
    fs::create_directories(folder);
    writeFile(folder / "chain.bin", chainImage());
    std::vector<std::string> args = {"chain.bin", "-a1", "-x", "-q"};
    if (state.range(0) == 1) args.insert(args.end(), {"--label-targets", "--xref"});
    for (auto _ : state) {
        auto fresh = std::make_unique<Run>();
        runIn(folder, args, *fresh);
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_ChainImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- Analysis of nested calls ----

// An image at 0 of the given size where each instruction calls the next (JSB to the next
// three bytes): every instruction a routine, each nested in the one before.
std::string nestedCalls(uint32_t size) {
    std::string image;
    for (uint32_t next = 3; next + 3 <= size; next += 3)
        image += std::string{'\316', static_cast<char>(next & 0xFF), static_cast<char>(next >> 8)};
    image.resize(size, '\0');
    return image;
}

// A first run of `korvand calls.bin -a1 --system-globals --analyze -q` over 8 KB, 16 KB and
// 64 KB of nested calls: the search for what each routine returns with, and every global
// tried as an entry point, grow with the image no faster than linearly.
void BM_AnalyzeNestedCalls(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("korvand-bench-calls-" + std::to_string(getpid()));
    fs::create_directories(folder);
    writeFile(folder / "calls.bin", nestedCalls(static_cast<uint32_t>(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        fs::remove(folder / "calls.lst", ignored); // every run is a first run
        auto fresh = std::make_unique<Run>();
        state.ResumeTiming();
        runIn(folder, {"calls.bin", "-a1", "--system-globals", "--analyze", "-q"}, *fresh);
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_AnalyzeNestedCalls)->Arg(8192)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond);

// ---- Analysis of tables whose words start walks that fail, and of routines that call each other ----

constexpr char CLE = '\353';
constexpr char RTN = '\236';
constexpr char JSB = '\316';
constexpr char JSB_INDEXED = '\306';

void putWord(std::string& image, size_t at, size_t word) {
    image[at] = static_cast<char>(word & 0xFF);
    image[at + 1] = static_cast<char>(word >> 8 & 0xFF);
}

void putCall(std::string& image, size_t at, char opcode, size_t address) {
    image[at] = opcode;
    putWord(image, at + 1, address);
}

// A system ROM at 0 whose one vector leads to 2: a call through a table filling the upper
// half (ARP R0, DRP R0, LDMD R0,X0,table, JSB X0,0), RTN, and CLE from 13 up to the table.
// Every word of the table points at 13 (`spread` 0) or at starts spread over the CLE (1):
// each word's walk on trial runs into the table.
constexpr char LDMD_INDEXED = '\265';
constexpr size_t FIRST_CLE = 13;
std::string tableIntoData(uint32_t size, bool spread) {
    std::string image(size, CLE);
    putWord(image, 0, 2);
    image[2] = '\0';  // ARP R0
    image[3] = '\100'; // DRP R0
    putCall(image, 4, LDMD_INDEXED, size / 2);
    putCall(image, 7, JSB_INDEXED, 0);
    image[10] = RTN;
    for (size_t at = size / 2, n = 0; at + 1 < size; at += 2, ++n)
        putWord(image, at, spread ? FIRST_CLE + n * 7 % (size / 2 - 16) : FIRST_CLE);
    return image;
}

// A system ROM at 0 whose one vector leads to 2: JSB to the first of the routines in the
// first quarter, each JSB to the next and JSB to the one before, then RTN; JSB X0 through
// a table in the upper half whose words point at calls of them in the second quarter
// (JSB, RTN), each an entry on trial that asks what a routine returns with.
std::string callsBothWays(uint32_t size) {
    std::string image(size, '\0');
    const size_t first = 9, count = (size / 4 - first) / 7;
    auto routine = [&](size_t i) { return first + 7 * i; };
    putWord(image, 0, 2);
    putCall(image, 2, JSB, routine(0));
    putCall(image, 5, JSB_INDEXED, size / 2);
    image[8] = RTN;
    for (size_t i = 0; i < count; ++i) {
        putCall(image, routine(i), JSB, routine(i + 1 < count ? i + 1 : i));
        putCall(image, routine(i) + 3, JSB, routine(i > 0 ? i - 1 : 0));
        image[routine(i) + 6] = RTN;
    }
    std::vector<size_t> calls;
    for (size_t at = size / 4; at + 4 <= size / 2; at += 4) {
        putCall(image, at, JSB, routine(calls.size() % count));
        image[at + 3] = RTN;
        calls.push_back(at);
    }
    for (size_t at = size / 2, n = 0; at + 1 < size; at += 2, ++n) putWord(image, at, calls[n % calls.size()]);
    return image;
}

// A first run of `korvand image.bin -a1 --analyze -q` over an image of each kind (argument
// 0: every table word one start; 1: table words to many starts; 2: routines that call each
// other both ways) at 8, 16, 32 and 64 KB: the time grows with the image no faster than
// linearly.
void BM_AnalyzeTrials(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("korvand-bench-trials-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const uint32_t size = static_cast<uint32_t>(state.range(1));
    const int64_t kind = state.range(0);
    writeFile(folder / "image.bin", kind == 2 ? callsBothWays(size) : tableIntoData(size, kind == 1));
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        fs::remove(folder / "image.lst", ignored); // every run is a first run
        auto fresh = std::make_unique<Run>();
        state.ResumeTiming();
        runIn(folder, {"image.bin", "-a1", "--analyze", "-q"}, *fresh);
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_AnalyzeTrials)
    ->ArgsProduct({{0, 1, 2}, {8192, 16384, 32768, 65536}})
    ->ArgNames({"kind", "bytes"})
    ->Unit(benchmark::kMillisecond);

// ---- Whole processes ----

// What one process took: its CPU time (user and system, as the system counts them for
// it) and its time from start to end.
struct ProcessTimes {
    double cpu = 0;
    double wall = 0;
};

double secondsIn(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

// Starts the program with these arguments and waits for it; false unless it ends with 0.
bool runProgram(std::vector<std::string> arguments, ProcessTimes& times) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return false;
    times.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    times.cpu = secondsIn(usage.ru_utime) + secondsIn(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// How densely the 64 KB image is annotated for a listing of 10 MB.
constexpr double DENSITY_10MB = 8.0;

// A whole-process case: the image's size and how densely it is annotated.
struct ProcessCase {
    uint32_t imageSize;
    double density;
};

// The tool started as a user starts it, `korvand rom.bin -a1 -q`, against its floors
// started the same way (floor_copy.cpp): a program that does what a run that keeps the
// listing safe must do at least, and one that also holds the listing it read and writes
// its lines back, as a run that makes the new listing from the old one must. They take
// turns, round by round, so that all see the machine in the same state, and each reports
// the medians of its rounds: CPU time (user and system) and wall time. `times_floor` is
// the run's CPU time over the floor's, `times_held` over the holding floor's.
void BM_WholeProcess(benchmark::State& state, ProcessCase process) {
    Workload work(process.imageSize, process.density);
    // Both start in the workload's folder, as a user works in the listing's folder.
    const fs::path before = fs::current_path();
    fs::current_path(work.folder);
    std::vector<double> runCpu, runWall, floorCpu, floorWall, heldCpu;
    for (auto _ : state) {
        ProcessTimes floor, held, run;
        if (!runProgram({FLOOR_BINARY, "rom.bin", "rom.lst", "floor.out", std::to_string(work.listingSize)},
                        floor) ||
            !runProgram({FLOOR_BINARY, "--held", "rom.bin", "rom.lst", "held.out"}, held) ||
            !runProgram({KORVAND_BINARY, "rom.bin", "-a1", "-q"}, run))
            std::abort();
        floorCpu.push_back(floor.cpu);
        floorWall.push_back(floor.wall);
        heldCpu.push_back(held.cpu);
        runCpu.push_back(run.cpu);
        runWall.push_back(run.wall);
        state.SetIterationTime(run.wall);
    }
    fs::current_path(before);
    const double milliseconds = 1000;
    state.counters["listing_bytes"] = static_cast<double>(work.listingSize);
    state.counters["run_cpu_ms"] = median(runCpu) * milliseconds;
    state.counters["floor_cpu_ms"] = median(floorCpu) * milliseconds;
    state.counters["run_wall_ms"] = median(runWall) * milliseconds;
    state.counters["floor_wall_ms"] = median(floorWall) * milliseconds;
    state.counters["times_floor"] = median(runCpu) / median(floorCpu);
    state.counters["times_floor_wall"] = median(runWall) / median(floorWall);
    state.counters["held_cpu_ms"] = median(heldCpu) * milliseconds;
    state.counters["times_held"] = median(runCpu) / median(heldCpu);
}
// An 8 KB and a 64 KB image with an annotation for every 1.33 bytes, and the 64 KB image
// annotated densely enough for a listing of 10 MB. The Time column is the run's wall time.
BENCHMARK_CAPTURE(BM_WholeProcess, image_8k, ProcessCase{8192, 0.75})
    ->Iterations(301)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeProcess, image_64k, ProcessCase{65536, 0.75})
    ->Iterations(101)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeProcess, listing_10mb, ProcessCase{65536, DENSITY_10MB})
    ->Iterations(31)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// The allocator is set up as the tool sets it up before a run.
int main(int argc, char** argv) {
    prepareMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
