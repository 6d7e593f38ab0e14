// Writes the seed corpora of the fuzz targets: small valid and near-valid inputs of every
// kind the tool reads. Run it with the corpus folder (fuzz/corpus) as its argument; each
// target's inputs go into the subfolder of the target's name. The listings are the ones the
// tool itself writes for the fixed images, so they are exactly what a user starts from.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "annotations/listing_reader.h"
#include "annotations/seeding.h"
#include "fuzz_support.h"
#include "inputs/program_image.h"
#include "output/listing_frame.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

constexpr size_t ROM_SIZE = 020000;
// The last four bytes of the 8192-byte ROM.
constexpr size_t ROM_CHECKSUM_OFFSET = 017774;

// Writes the inputs of one target into its folder and counts them for the closing message.
struct Writer {
    fs::path folder;
    int count = 0;

    // The selector always becomes the first byte of the file, as the targets expect. An empty body
    // therefore still gives a one-byte input, which gets past their check for size 0.
    void put(const std::string& name, uint8_t selector, const Bytes& body) {
        Bytes all = {selector};
        all.insert(all.end(), body.begin(), body.end());
        // Binary mode keeps CR and LF bytes as they are, and truncation replaces an input of the
        // same name from an earlier run.
        std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(all.size()));
        ++count;
    }
    void put(const std::string& name, uint8_t selector, const std::string& text) {
        // The characters go over unchanged and without a terminator. Counting is left to the byte
        // version, so an input is counted once.
        put(name, selector, Bytes(text.begin(), text.end()));
    }
};

Writer writerFor(const fs::path& root, const char* target) {
    Writer writer{root / target};
    // Creates missing parent folders too and accepts an existing one. Nothing is deleted, so an
    // input that is renamed here leaves its old file behind.
    fs::create_directories(writer.folder);
    return writer;
}

// Low byte first, like putWord in the support file, which is local to that file. The word must
// already lie inside the bytes.
void setWord(Bytes& bytes, size_t offset, uint32_t value) {
    bytes[offset] = static_cast<uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8 & 0xFF);
}

// The fixed ROM grown to a full 8 KB ROM: zeros up to its checksum bytes.
Bytes fullRom() {
    Bytes rom = fixedRomImage();
    rom.resize(ROM_SIZE, 0);
    // The sum is cut to a byte: at offset 017774 it gives 0121, and the next three are 0122, 0123
    // and 0124.
    for (size_t i = ROM_CHECKSUM_OFFSET; i < ROM_SIZE; ++i) rom[i] = static_cast<uint8_t>(0125 + i);
    return rom;
}

// A 2 KB ROM whose keyword table runs to the image's end without its 377 byte; its last
// entry has no byte with the top bit set.
Bytes romWithOpenKeywordTable() {
    Bytes rom(04000, 0);
    rom[0] = 3;
    rom[1] = 0374;
    setWord(rom, 2, 060100);
    // 063700 is offset 03700 at base 060000, where the loop below starts. The input needs seed
    // base entry 0 for this address to hit the table.
    setWord(rom, 4, 063700);
    setWord(rom, 6, 060200);
    // Fills the last 64 bytes with 32 two-letter keywords, the second letter carrying the top bit.
    for (size_t at = 03700; at + 1 < rom.size(); at += 2) {
        rom[at] = 'A';
        rom[at + 1] = 'B' | 0200;
    }
    // Replaces the last marked letter, so the final keyword is A, Z with nothing to end it.
    rom.back() = 'Z';
    return rom;
}

// The fixed HP-85 binary program loaded at 177746: its body starts past 177777.
Bytes programPastTheTop() {
    Bytes program = fixedBpgmImage(true);
    // Offset 24 holds the base word. From 177746 to 177777 there are 26 addresses, so byte 26 is
    // the first past the top. The table addresses inside still belong to the old base.
    setWord(program, 24, 0177746);
    return program;
}

// The listing text the tool writes for the fixed image under these arguments, from the
// first run's seed text, as the run sequence makes it.
std::string toolListing(const std::vector<std::string>& arguments) {
    auto run = std::make_unique<Run>();
    // Comes first because the choice of image below depends on the ROM and model options it sets.
    applyArguments(*run, arguments);
    Bytes file = run->options.isRom ? fixedRomImage() : fixedBpgmImage(run->options.model85);
    Failure failure;
    if (!buildImage(run->inputName, file, run->options, run->image, failure)) {
        // The format has no line end of its own because a refusal's message already ends with CR
        // LF.
        std::fprintf(stderr, "the fixed image does not load: %s", failure.message.c_str());
        std::exit(1);
    }
    loadGlobalsText(*run, FIXED_GLOBALS_TEXT);
    SeedText seed;
    HeaderLayout layout;
    // Without a header layout the seed stays empty, and the listing is then made from the image
    // with no annotations.
    if (headerLayoutOf(run->image, run->options, layout)) seedListing(run->image, run->globals, layout, seed);
    std::unique_ptr<char[]> text =
        zeroTerminated(reinterpret_cast<const uint8_t*>(seed.text.data()), seed.text.size());
    readListing(run->annotations, run->options, run->image, text.get(), seed.text.size());
    OutputFile output;
    DecodeInputs inputs = decodeInputs(*run);
    // The fixed timestamp makes repeated runs write the same listing.
    writeListing(inputs, run->inputName, output, FIXED_TIMESTAMP);
    return output.text;
}

// What a user adds to a listing: labels and comments on code lines, full-line comments,
// symbol lines and every dot command, some of them malformed.
const char* const USER_EDITS =
    "! a full-line comment before everything\r\n"
    "060200  316 234 002 :START    JSB  =ROMJSB          ! call the system\r\n"
    "   indented text is a comment too\r\n"
    "060206  316 240 002 :ERRCALL  JSB  =ERROR\r\n"
    "060213 :TOOLONGLABEL ! too long a label\r\n"
    "060214 no colon here\r\n"
    "                       :KEYS     DAD 177700:0           ! keyboard\r\n"
    "                       :SCRN     DAD 177404:3\r\n"
    "                       :NOROM    DAD 177410\r\n"
    "                       :SIZE     EQU 40\r\n"
    "                       :BOGUS    XYZ 1\r\n"
    ":\r\n"
    ".byt 60300 24\r\n"
    ".asc 60300 3\r\n"
    ".asp 60140\r\n"
    ".bsz 60500 4\r\n"
    ".def 60100 1\r\n"
    ".arp 60400\r\n"
    ".drp 60401\r\n"
    ".cod 60402 3\r\n"
    ".lab 60402 HERE\r\n"
    ".eol 60402 the sweep starts here\r\n"
    ".com 60402 0 first comment\r\n"
    ".com 60402 1 second comment\r\n"
    ".feq 60212 SIZE\r\n"
    ".fda 60250 KEYS\r\n"
    ".fgl 60260 FPTR\r\n"
    ".gto 60213\r\n"
    ".xyz 60000\r\n"
    ".gto\r\n"
    ".lab 177777 TOP\r\n"
    ".bsz 177776 177777\r\n";

void writeImageCorpus(const fs::path& root) {
    Writer w = writerFor(root, "image");
    Bytes rom = fixedRomImage();
    Bytes bpgm85 = fixedBpgmImage(true);
    Bytes bpgm87 = fixedBpgmImage(false);
    const uint8_t windowLast = IMAGE_WINDOW_LAST;
    // Moves a window number into bits 3 to 5: window(2) is 0x10.
    auto window = [](int n) { return static_cast<uint8_t>(n << IMAGE_WINDOW_SHIFT); };

    w.put("rom", 0, rom);
    w.put("rom-a1", window(1), rom);
    w.put("rom-a2-87", window(2) | IMAGE_MODEL87, rom);
    w.put("rom-full", 0, fullRom());
    // The smallest ROM here with more than a first byte: number 0, its complement 0377 and three
    // bytes of body.
    w.put("rom-number-0", window(4), Bytes{0, 0377, 1, 2, 3});
    w.put("rom-one-byte", 0, Bytes{0});
    w.put("rom-empty", 0, Bytes{});
    w.put("rom-lif-flag", IMAGE_WRAP_LIF, rom);

    w.put("bpgm85", IMAGE_BPGM, bpgm85);
    w.put("bpgm85-lif", IMAGE_BPGM | IMAGE_WRAP_LIF, bpgm85);
    // The volume is stored in the input itself, so the fuzzer can mutate its header. The input
    // above stores the bare program and has the target wrap it.
    w.put("bpgm85-lif-file", IMAGE_BPGM, lifWrapped(bpgm85));
    w.put("bpgm85-window-first", IMAGE_BPGM | window(2), bpgm85);
    // Differs from the input above only in option order: -b -a2 here, -a2 -b there.
    w.put("bpgm85-window-last", IMAGE_BPGM | window(2) | windowLast, bpgm85);
    w.put("bpgm87", IMAGE_BPGM | IMAGE_MODEL87, bpgm87);
    w.put("bpgm87-lif", IMAGE_BPGM | IMAGE_MODEL87 | IMAGE_WRAP_LIF, bpgm87);
    Bytes clipped = bpgm87;
    // The length word says 64 bytes while the file has 512.
    setWord(clipped, 4, 0100);
    w.put("bpgm87-clipped", IMAGE_BPGM | IMAGE_MODEL87, clipped);
    Bytes alternateBase = bpgm87;
    // Clears the base word and puts an address at offset 18. Each variant starts from a fresh
    // copy, so changes do not add up.
    setWord(alternateBase, 24, 0);
    setWord(alternateBase, 18, 0170000);
    w.put("bpgm87-alternate-base", IMAGE_BPGM | IMAGE_MODEL87, alternateBase);
    Bytes highBase = bpgm85;
    // Only eight addresses remain from 177770 to 177777, so the header itself crosses the top.
    setWord(highBase, 24, 0177770);
    w.put("bpgm85-base-near-top", IMAGE_BPGM, highBase);

    // Near misses: each fails one check.
    Bytes wrongType = bpgm85;
    wrongType[6] = 3;
    w.put("bpgm-type-3", IMAGE_BPGM, wrongType);
    w.put("bpgm85-as-87", IMAGE_BPGM | IMAGE_MODEL87, bpgm85);
    w.put("bpgm87-as-85", IMAGE_BPGM, bpgm87);
    // 25 bytes end at offset 24, which cuts the base word in half.
    w.put("bpgm-short-header", IMAGE_BPGM, Bytes(bpgm85.begin(), bpgm85.begin() + 25));
    Bytes tooLong = lifWrapped(bpgm85);
    // Claims 513 bytes where 512 follow.
    setWord(tooLong, 284, static_cast<uint32_t>(bpgm85.size() + 1));
    w.put("lif-length-beyond-file", IMAGE_BPGM, tooLong);
    Bytes lowerLabel = lifWrapped(bpgm85);
    // Setting bit 040 turns an upper-case ASCII letter into lower case, 0101 into 0141, and leaves
    // a space as it is.
    for (size_t i = 2; i < 8; ++i) lowerLabel[i] = static_cast<uint8_t>(lowerLabel[i] | 040);
    w.put("lif-lower-case-label", IMAGE_BPGM, lowerLabel);
    // The cut keeps the length word at 284.
    w.put("lif-header-only", IMAGE_BPGM, Bytes(tooLong.begin(), tooLong.begin() + 300));
    // Goes to stderr because main has silenced standard output.
    std::fprintf(stderr, "image: %d inputs\n", w.count);
}

void writeGlobalsCorpus(const fs::path& root) {
    Writer w = writerFor(root, "globals");
    w.put("fixed-85", 0, std::string(FIXED_GLOBALS_TEXT));
    w.put("fixed-87", GLOBALS_MODEL87, std::string(FIXED_GLOBALS_TEXT));
    // Covers lines ending in LF alone, a tab as separator and a nine-letter name against the limit
    // of 8. The three spellings of DUPE are one name when case is ignored, so a lookup must give
    // the first; the EQU shares the value 100 but must not answer a lookup by value.
    w.put("names-87", GLOBALS_MODEL87,
          std::string("* HP-87 names\nLONGNAME DAD 104000\nSEVENCH\tEQU\t177D\nNINECHARS DAD 1\n"
                      "dupe dad 100\nDUPE DAD 200\nDupe EQU 100\n"));
    // Mixes faulty statements with valid ones: TOOLONG has seven letters against the limit of 6,
    // and 129 has a digit that octal lacks where 129D is decimal. The last line stops before its
    // value and has no line end.
    w.put("statement-errors", 0,
          std::string("TOOLONG EQU 1\r\nSIXCHR\r\nNAME ONLY\r\nX EQUATE 5\r\nY dAd 129D\r\n"
                      "Z DAD 129\r\nW EQU -5\r\nV DAD 77777777777777\r\nU DAD 99999999999D\r\n"
                      "   ! indented comment\r\n\t\r\n*star\r\nT DAD"));
    // Tries CR alone, LF alone, CR LF, LF CR and a last line with no end.
    w.put("line-ends", 0, std::string("A DAD 1\rB DAD 2\nC DAD 3\r\nD DAD 4\n\rE EQU 5"));
    w.put("empty", 0, std::string());
    // The first two names differ in each byte by 0x20 only, the bit that separates the cases of
    // ASCII letters. The space after each name also ends the hex escape, which would otherwise
    // take in further hex digits.
    w.put("high-bytes", GLOBALS_MODEL87,
          std::string("\xC4\xE9\xE1\xF1 DAD 100\r\n\xE4\xC9\xC1\xD1 DAD 100\r\nN\xFF EQU 7\r\n"));
    std::fprintf(stderr, "globals: %d inputs\n", w.count);
}

void writeListingCorpus(const fs::path& root) {
    Writer w = writerFor(root, "listing");
    const uint8_t window1 = 1 << LISTING_WINDOW_SHIFT;
    // Each listing must be stored with a selector that picks the same image and window, since the
    // target rebuilds the image from the selector. The options -s, -c, -d and -q may differ, so
    // one text serves several inputs.
    std::string rom = toolListing(listingArguments(0));
    std::string bpgm85 = toolListing(listingArguments(LISTING_BPGM));
    std::string bpgm87 = toolListing(listingArguments(LISTING_BPGM | LISTING_MODEL87));
    std::string romWindow1 = toolListing(listingArguments(window1));

    w.put("rom", 0, rom);
    w.put("rom-source", LISTING_SOURCE, rom);
    w.put("rom-mark-quiet", LISTING_MARK | LISTING_QUIET, rom);
    w.put("rom-delete", LISTING_DELETE, rom);
    w.put("rom-source-delete", LISTING_SOURCE | LISTING_DELETE, rom);
    w.put("rom-edited", 0, rom + USER_EDITS);
    w.put("rom-edited-mark", LISTING_MARK, rom + USER_EDITS);
    w.put("rom-a1", window1, romWindow1);
    w.put("bpgm85", LISTING_BPGM, bpgm85);
    w.put("bpgm87", LISTING_BPGM | LISTING_MODEL87, bpgm87);
    // The edits use addresses from 060000 up, while this program covers 0102000 to 0102777, so the
    // dot commands name places outside it.
    w.put("bpgm85-edited", LISTING_BPGM | LISTING_MARK, bpgm85 + USER_EDITS);
    w.put("edits-only", 0, std::string(USER_EDITS));
    w.put("edits-only-source", LISTING_SOURCE | LISTING_MARK, std::string(USER_EDITS));
    w.put("empty", 0, std::string());
    std::fprintf(stderr, "listing: %d inputs\n", w.count);
}

void writeSeedCorpus(const fs::path& root) {
    Writer w = writerFor(root, "seed");
    auto base = [](int entry) { return static_cast<uint8_t>(entry << SEED_BASE_SHIFT); };
    // The last entry takes the base from the image's own header, so the fixed programs stand at
    // the base their tables were built for.
    const int fromHeader = static_cast<int>(seedBases().size()) - 1;
    w.put("rom", 0, fixedRomImage());
    w.put("rom-full", 0, fullRom());
    w.put("rom-no-globals", SEED_NO_GLOBALS, fixedRomImage());
    w.put("rom-open-keyword-table", 0, romWithOpenKeywordTable());
    w.put("rom-at-0", base(1), fixedRomImage());
    // The word after the two number bytes is 060100, an address far beyond these four bytes.
    w.put("rom-tiny", 0, Bytes{1, 0376, 0100, 0140});
    w.put("rom-empty", 0, Bytes{});
    w.put("bpgm85", SEED_WITH_BPGM | base(fromHeader), fixedBpgmImage(true));
    w.put("bpgm87", SEED_WITH_BPGM | base(fromHeader), fixedBpgmImage(false));
    // Entry 4 is 0177400, which leaves room for 256 bytes: the opcode sweep starts just past
    // 177777.
    w.put("bpgm-at-top", SEED_WITH_BPGM | base(4), fixedBpgmImage(true));
    // Entry 6 puts the program at address 1, an odd base.
    w.put("bpgm-at-1", SEED_WITH_BPGM | base(6) | SEED_NO_GLOBALS, fixedBpgmImage(true));
    w.put("rom-analyzed", SEED_ANALYZE, fixedRomImage());
    w.put("rom-at-0-analyzed", SEED_ANALYZE | base(1), fixedRomImage());
    w.put("bpgm85-analyzed", SEED_ANALYZE | SEED_WITH_BPGM | base(fromHeader), fixedBpgmImage(true));
    w.put("bpgm85-past-the-top-analyzed", SEED_ANALYZE | SEED_WITH_BPGM | base(fromHeader), programPastTheTop());
    std::fprintf(stderr, "seed: %d inputs\n", w.count);
}

// An exact-source input: the run selector, the file's length and the file, then the listing.
Bytes exactInput(uint8_t runSelector, const Bytes& file, const std::string& listing = "") {
    // The length tells where the file ends and the listing begins, as nothing separates them. It
    // goes low byte first: 512 becomes 0, 2. The image selector is not included, because
    // Writer::put adds it in front.
    Bytes input = {runSelector, static_cast<uint8_t>(file.size() & 0xFF), static_cast<uint8_t>(file.size() >> 8)};
    input.insert(input.end(), file.begin(), file.end());
    input.insert(input.end(), listing.begin(), listing.end());
    return input;
}

void writeExactCorpus(const fs::path& root) {
    Writer w = writerFor(root, "exact");
    Bytes rom = fixedRomImage();
    Bytes bpgm85 = fixedBpgmImage(true);
    Bytes bpgm87 = fixedBpgmImage(false);
    Bytes bpgmAt0 = bpgm85;
    // Clears only the base word; the table addresses still count from 0102000.
    setWord(bpgmAt0, 24, 0);
    auto window = [](int n) { return static_cast<uint8_t>(n << IMAGE_WINDOW_SHIFT); };
    const std::string romListing = toolListing(listingArguments(0)) + USER_EDITS;
    const std::string bpgmListing = toolListing(listingArguments(LISTING_BPGM)) + USER_EDITS;

    // The selector given to put is the image selector here. With the run selector and the length
    // word it makes up the EXACT_HEADER_SIZE bytes.
    w.put("rom", 0, exactInput(EXACT_GLOBALS, rom));
    w.put("rom-analyzed", 0, exactInput(EXACT_ANALYZE | EXACT_GLOBALS, rom));
    w.put("rom-full-label-targets", 0, exactInput(EXACT_LABEL_TARGETS, fullRom()));
    w.put("rom-a1", window(1), exactInput(EXACT_LABEL_TARGETS | EXACT_GLOBALS, rom));
    // EXACT_LISTING has to go with a listing text; the inputs without that flag pass none.
    w.put("rom-edited-mark", 0, exactInput(EXACT_LISTING | EXACT_GLOBALS | EXACT_MARK, rom, romListing));
    w.put("rom-edited-delete-quiet", 0, exactInput(EXACT_LISTING | EXACT_DELETE | EXACT_QUIET, rom, romListing));
    w.put("rom-edits-only", window(4), exactInput(EXACT_LISTING | EXACT_GLOBALS, rom, USER_EDITS));
    w.put("bpgm85", IMAGE_BPGM, exactInput(EXACT_GLOBALS, bpgm85));
    w.put("bpgm85-edited", IMAGE_BPGM, exactInput(EXACT_LISTING | EXACT_GLOBALS, bpgm85, bpgmListing));
    w.put("bpgm85-lif", IMAGE_BPGM | IMAGE_WRAP_LIF, exactInput(EXACT_ANALYZE, bpgm85));
    w.put("bpgm85-at-0", IMAGE_BPGM, exactInput(EXACT_LABEL_TARGETS | EXACT_GLOBALS, bpgmAt0));
    w.put("bpgm85-past-the-top", IMAGE_BPGM, exactInput(EXACT_ANALYZE, programPastTheTop()));
    w.put("bpgm87-analyzed", IMAGE_BPGM | IMAGE_MODEL87, exactInput(EXACT_ANALYZE | EXACT_GLOBALS, bpgm87));
    std::fprintf(stderr, "exact: %d inputs\n", w.count);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 1;
    }
    silenceStandardOutput(); // the tool's own messages while the listings are made
    // The folder need not exist: each step below creates its own subfolder, and none depends on
    // another's files.
    fs::path root = argv[1];
    writeImageCorpus(root);
    writeGlobalsCorpus(root);
    writeListingCorpus(root);
    writeSeedCorpus(root);
    writeExactCorpus(root);
    return 0;
}
