// Runs of the real binary on inputs at the limits that fuzzing reaches badly: an image that
// fills the whole address space, counts of 177777 octal, a listing of 100000 lines, a
// globals file of 20000 statements, lines of 100 KB, names and comments made of bytes 200
// to 377 octal, and a keyword table without its end byte. Each run must end at once with
// its listing in place and the lines that the listing rules give.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "support/listing_text.h"
#include "support/tool_runner.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string FIN_LINE = ".dis                   :         FIN";
// A body line's text starts here; its comment's '!' stands here after a short text.
constexpr size_t TEXT_COLUMN = 33;
constexpr size_t BANG_COLUMN = 55;
// Comments and comment lines keep at most this many characters of what the user wrote.
constexpr size_t COMMENT_ROOM = 255;
constexpr size_t ROM_SIZE = 020000;
constexpr uint8_t BIN = 0230; // a one-byte instruction
constexpr uint8_t JSB_DIRECT = 0316;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string crlf(const std::vector<std::string>& lines) { return crlfLines(lines); }

struct Listing {
    std::vector<std::string> body; // between the ABS or NAM line and FIN
    std::vector<std::string> dump; // after FIN
    std::vector<std::string> all;
};

Listing parts(const std::string& text) {
    Listing listing;
    listing.all = linesOf(text);
    auto header = std::find_if(listing.all.begin(), listing.all.end(), [](const std::string& l) {
        return l.rfind(".dis                             ABS ", 0) == 0 ||
               l.rfind(".dis                             NAM ", 0) == 0;
    });
    auto fin = std::find(listing.all.begin(), listing.all.end(), FIN_LINE);
    if (header == listing.all.end() || fin == listing.all.end() || fin < header) return listing;
    listing.body.assign(header + 1, fin);
    listing.dump.assign(fin + 1, listing.all.end());
    return listing;
}

// A body line: address and bytes, the label column, the text, and the comment if any.
std::string bodyLine(unsigned address, const std::string& bytes, const std::string& label,
                     const std::string& text, const std::string& comment = "") {
    std::string line = address6(address) + "  " + bytes;
    line.resize(23, ' ');
    line += ":" + label;
    line.resize(TEXT_COLUMN, ' ');
    line += text;
    if (!comment.empty()) {
        line += ' ';
        if (line.size() < BANG_COLUMN) line.resize(BANG_COLUMN, ' ');
        line += "! " + comment;
    }
    return line;
}

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

std::string commentLine(const std::string& text) { return std::string(24, ' ') + "! " + text; }

void put(Bytes& image, size_t offset, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

void putWord(Bytes& image, size_t offset, unsigned value) {
    put(image, offset, {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
}

size_t countPrefixed(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.rfind(prefix, 0) == 0;
    }));
}

// ---- A 64 KB image ----

struct WholeSpaceCase {
    const char* name;
    std::vector<std::string> args;
    unsigned firstAddress;
    size_t bodyLines;
    std::string lastLine;
    std::string output;
};

class WholeAddressSpace : public testing::TestWithParam<WholeSpaceCase> {};

// Every byte a one-byte BIN, except a JSB in the last three bytes whose address word runs
// one byte past the image. The body stops at 177777: the address would wrap to 0 and the
// loop would never see the image's end.
TEST_P(WholeAddressSpace, BodyEndsAtTheTopOfTheAddressSpace) {
    const WholeSpaceCase& c = GetParam();
    ScratchDir dir;
    Bytes image(0x10000, BIN);
    put(image, 0177776, {JSB_DIRECT, 0123});
    dir.write("big.rom", image);
    dir.write("big.lst", std::string()); // an empty listing: no seeding, no annotations

    ToolResult result = runTool(dir, c.args);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, c.output);
    Listing listing = parts(dir.read("big.lst"));
    ASSERT_EQ(listing.body.size(), c.bodyLines);
    EXPECT_EQ(listing.body.front(), bodyLine(c.firstAddress, "230", "", "BIN"));
    EXPECT_EQ(listing.body.back(), c.lastLine);
    EXPECT_TRUE(listing.dump.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Extremes, WholeAddressSpace,
    testing::Values(
        WholeSpaceCase{"Window0", {"big.rom", "-a1"}, 0, 0177777,
                       bodyLine(0177776, "316 123 000", "", "JSB  =123"),
                       "WARNING at 177776: multi-byte literal number 123\r\n"},
        // At 60000 the image's last 24 KB would lie above 177777: they are never shown,
        // and only the bytes a last line there could take are read.
        WholeSpaceCase{"DefaultWindow", {"big.rom"}, 060000, 0x10000 - 060000,
                       bodyLine(0177777, "230", "", "BIN"),
                       "WARNING: big.rom is 65536 bytes; bytes after the first 41472 are not "
                       "used\r\n"}),
    [](const testing::TestParamInfo<WholeSpaceCase>& info) { return info.param.name; });

// ---- Images larger than a run can use ----

// The bytes a run reads of an image at 60000: up to 177777 and the most one line takes
// beyond it.
constexpr size_t USABLE_AT_60000 = 0x10000 - 060000 + 512;

// The last line of the body begins at 177777 and takes its text from the bytes after the
// top of the address space: they are read, although the file goes on far beyond them.
TEST(Extremes, LastLineTakesItsBytesFromPastTheTopOfTheAddressSpace) {
    ScratchDir dir;
    Bytes image(USABLE_AT_60000 + 4096, BIN);
    const size_t top = 0177777 - 060000;
    for (size_t i = top; i < image.size(); ++i) image[i] = static_cast<uint8_t>('A' + (i - top) % 26);
    dir.write("big.rom", image);
    dir.write("big.lst", crlf({".asc 177777 177777"}));

    ToolResult result = runTool(dir, {"big.rom", "-q"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    Listing listing = parts(dir.read("big.lst"));
    std::string text(image.begin() + top, image.begin() + top + 214);
    ASSERT_FALSE(listing.body.empty());
    EXPECT_EQ(listing.body.back(), bodyLine(0177777, "101 102 103 104", "", "ASC  \"" + text + "\""));
}

struct LargeCase {
    const char* what;
    std::vector<std::string> args;
    Bytes (*image)(size_t size); // a usable file of this size
    size_t usable;
};

Bytes romBytes(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

// An HP-85 binary program at 0 filled with JSB calls, the first one at the header's end.
Bytes programBytes(size_t size) {
    Bytes bytes = romBytes(size);
    put(bytes, 0, {'B', 'I', 'G', ' ', ' ', ' ', 2});
    std::fill(bytes.begin() + 7, bytes.begin() + 26, 0);
    return bytes;
}

// The same program inside a one-file LIF volume that gives its whole length.
Bytes volumeBytes(size_t size) {
    Bytes bytes(512, 0);
    put(bytes, 0, {0x80, 0, 'H', 'F', 'S', 'L', 'I', 'F'});
    putWord(bytes, 284, 0xFFFF);
    Bytes program = programBytes(size - 512);
    bytes.insert(bytes.end(), program.begin(), program.end());
    return bytes;
}

class LargeImages : public testing::TestWithParam<LargeCase> {};

// A file longer than a run can use gives the listing of the bytes it uses, and one warning
// (none with -q); a file of just those bytes gives no warning.
TEST_P(LargeImages, GiveTheListingOfTheBytesARunUses) {
    const LargeCase& c = GetParam();
    Bytes whole = c.image(c.usable + 5000);
    ScratchDir large, exact;
    large.write("img", whole);
    exact.write("img", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.usable)));
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "img");

    ToolResult fromExact = runTool(exact, args);
    ToolResult fromLarge = runTool(large, args);
    ASSERT_EQ(fromExact.status, 0) << fromExact.output;
    EXPECT_EQ(fromExact.output.find("WARNING: img is"), std::string::npos);
    EXPECT_EQ(fromLarge.status, 0);
    EXPECT_EQ(fromLarge.output, "WARNING: img is " + std::to_string(whole.size()) +
                                    " bytes; bytes after the first " + std::to_string(c.usable) +
                                    " are not used\r\n" + fromExact.output);
    EXPECT_EQ(maskTimestamp(large.read("img.lst")), maskTimestamp(exact.read("img.lst")));

    args.push_back("-q");
    ToolResult quiet = runTool(large, args);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.output.find("WARNING: img is"), std::string::npos) << quiet.output;
}

INSTANTIATE_TEST_SUITE_P(
    Extremes, LargeImages,
    testing::Values(LargeCase{"RomAt60000", {}, romBytes, USABLE_AT_60000},
                    LargeCase{"RomAt0", {"-a1"}, romBytes, 0x10000 + 512},
                    LargeCase{"RomAt40000", {"-a3"}, romBytes, 0x10000 - 040000 + 512},
                    LargeCase{"BinaryProgram", {"-b"}, programBytes, 0x10000 + 512},
                    LargeCase{"ProgramInAVolume", {"-b"}, volumeBytes, 0x10000 + 512}),
    [](const testing::TestParamInfo<LargeCase>& info) { return std::string(info.param.what); });

// A file of a gigabyte (holding nothing on the disk) is not read whole: the run is given
// far less memory than that, and needs only what it uses.
TEST(Extremes, GigabyteImageIsReadOnlyAsFarAsItIsUsed) {
    ScratchDir dir;
    dir.write("huge.rom", romBytes(4096));
    std::filesystem::resize_file(dir.path() / "huge.rom", uintmax_t(1) << 30);
#if defined(_WIN32)
    ToolResult result = runTool(dir, {"huge.rom", "-q"});
#elif defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves more address space than any limit that would tell.
    ToolResult result = runTool(dir, {"huge.rom", "-q"});
#else
    ToolResult result = runTool(dir, {"huge.rom", "-q"}, [] {
        struct rlimit memory = {256u << 20, 256u << 20};
        setrlimit(RLIMIT_AS, &memory);
    });
#endif
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    Listing listing = parts(dir.read("huge.lst"));
    ASSERT_FALSE(listing.body.empty());
    EXPECT_EQ(listing.body.back().substr(0, 6), "177777");
}

// ---- Counts of 177777 octal ----

TEST(Extremes, CountsOf177777OnEveryRegionKind) {
    ScratchDir dir;
    Bytes image(ROM_SIZE, 0);
    for (size_t i = 0; i < 0400; ++i) image[i] = 0101;
    for (size_t i = 0400; i < 01000; ++i) image[i] = static_cast<uint8_t>('A' + i % 26);
    std::fill(image.begin() + 01000, image.begin() + 01400, BIN);
    // DRP R40, LDM: without a count its literal would run to the end of the bank (8 bytes).
    put(image, 01000, {0140, 0251, 1, 2, 3, 4, 5, 6, 7, 010});
    std::fill(image.begin() + 01400, image.begin() + 02000, 012);
    std::fill(image.begin() + 02000, image.begin() + 02400, BIN);
    for (size_t i = 02400; i < 03000; ++i) image[i] = static_cast<uint8_t>('a' + i % 26);
    for (size_t i = 03000; i < ROM_SIZE; ++i) image[i] = static_cast<uint8_t>(i);
    dir.write("counts.rom", image);
    dir.write("counts.lst", crlf({".byt 60000 177777", ".asc 60400 177777", ".cod 61000 177777",
                                   ".def 61400 177777", ".com 62000 177777 note",
                                   ".asp 62400 177777", ".drp 62700 177777",
                                   ".bsz 63000 177777"}));

    ToolResult result = runTool(dir, {"counts.rom", "-q"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    Listing listing = parts(dir.read("counts.lst"));
    const auto& body = listing.body;
    auto line = [&](unsigned address) {
        auto found = std::find_if(body.begin(), body.end(), [&](const std::string& l) {
            return l.rfind(address6(address), 0) == 0;
        });
        return found == body.end() ? std::string("(no line at " + address6(address) + ")") : *found;
    };

    // BYT: values until the line is full, the last one followed by ","; then one a line.
    EXPECT_EQ(line(060000), bodyLine(060000, "101 101 101 101", "", "BYT  " + repeated("101,", 54)));
    EXPECT_EQ(line(060066), bodyLine(060066, "101", "", "BYT  101"));
    // ASC: characters until the line is full.
    std::string ascText(image.begin() + 0400, image.begin() + 0400 + 214);
    EXPECT_EQ(line(060400), bodyLine(060400, "127 130 131 132", "", "ASC  \"" + ascText + "\""));
    EXPECT_EQ(line(060726), bodyLine(060726, "103", "", "ASC  \"C\""));
    // A count that is no literal length (377 modulo 400) gives a one-byte literal.
    EXPECT_EQ(line(061000), bodyLine(061000, "140 251 001", "", "LDM  R40,=1"));
    EXPECT_EQ(line(061400), bodyLine(061400, "012 012", "", "DEF  5012"));
    // The comment stands before 62000; the DEF region goes on behind it.
    auto comment = std::find(body.begin(), body.end(), commentLine("note"));
    ASSERT_NE(comment, body.end());
    EXPECT_EQ(*(comment + 1), bodyLine(062000, "230 230", "", "DEF  114230"));
    // ASP without a top bit: the byte at which the line is full is the last one.
    std::string aspText(image.begin() + 02400, image.begin() + 02400 + 215);
    EXPECT_EQ(line(062400), bodyLine(062400, "147 150 151 152", "", "ASP  \"" + aspText + "\""));
    EXPECT_EQ(line(062727), bodyLine(062727, "156", "", "DRP  R56"));
    // BSZ 177777 runs past the image's end: the body ends with it.
    EXPECT_EQ(body.back(), bodyLine(063000, "000 001 002 003", "", "BSZ  177777"));

    // Counts come back as they were; the definition keeps the ROM flag of its value.
    EXPECT_EQ(listing.dump,
              (std::vector<std::string>{".byt 60000 177777", ".asc 60400 177777",
                                        ".cod 61000 177777", ".def 61400 1",
                                        ".com 62000 0 note", ".asp 62400", ".drp 62700",
                                        ".bsz 63000 177777"}));
}

// ---- A listing of 100000 lines ----

// Eleven full-line comments before every code line of an 8 KB ROM, each code line with a
// label and a comment, and filler .dis lines up to 100000 lines. Everything comes back in
// the body and in the dot commands, and a second run gives the same listing.
TEST(Extremes, ListingOf100000Lines) {
    ScratchDir dir;
    dir.write("many.rom", Bytes(ROM_SIZE, BIN));
    constexpr int COMMENTS_PER_LINE = 11;
    std::vector<std::string> lines;
    for (unsigned i = 0; i < ROM_SIZE; ++i) {
        for (int j = 0; j < COMMENTS_PER_LINE; ++j)
            lines.push_back("! c" + std::to_string(i) + "." + std::to_string(j));
        lines.push_back(address6(060000 + i) + "  230            :L" + std::to_string(i) +
                        " BIN ! e" + std::to_string(i));
    }
    lines.resize(100000, ".dis filler");
    dir.write("many.lst", crlf(lines));

    ToolResult first = runTool(dir, {"many.rom"});
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(first.output, "");
    std::string written = dir.read("many.lst");
    Listing listing = parts(written);
    ASSERT_EQ(listing.body.size(), ROM_SIZE * (COMMENTS_PER_LINE + 1));
    EXPECT_EQ(listing.body[listing.body.size() - 2], commentLine("c8191.10"));
    EXPECT_EQ(listing.body.back(), bodyLine(077777, "230", "L8191", "BIN", "e8191"));
    EXPECT_EQ(countPrefixed(listing.dump, ".com "), ROM_SIZE * COMMENTS_PER_LINE);
    EXPECT_EQ(countPrefixed(listing.dump, ".lab "), ROM_SIZE);
    EXPECT_EQ(countPrefixed(listing.dump, ".eol "), ROM_SIZE);
    // The line number of the eleventh comment at an address is 10, written in octal.
    EXPECT_EQ(listing.dump[listing.dump.size() - 3], ".com 77777 12 c8191.10");

    ToolResult second = runTool(dir, {"many.rom"});
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(maskTimestamp(dir.read("many.lst")), maskTimestamp(written));
}

// 100000 full-line comments in front of one code line. The body shows the first 32768 of
// them (a comment's place before its address has 15 bits); the dump keeps all of them as
// .com lines of that one address, and the second run reads those back, in time linear in
// their number (a .com line that looked at every comment line already read for its
// address made it take about a minute).
TEST(Extremes, HundredThousandCommentLinesAtOneAddress) {
    ScratchDir dir;
    dir.write("notes.rom", Bytes(ROM_SIZE, BIN));
    constexpr size_t COMMENTS = 100000;
    constexpr size_t SHOWN = 0x8000;
    std::vector<std::string> lines;
    for (size_t i = 0; i < COMMENTS; ++i) lines.push_back("! note " + std::to_string(i));
    lines.push_back("060000  230            :START BIN");
    dir.write("notes.lst", crlf(lines));

    ToolResult first = runTool(dir, {"notes.rom"});
    ASSERT_EQ(first.status, 0) << first.output;
    std::string written = dir.read("notes.lst");
    Listing listing = parts(written);
    ASSERT_GT(listing.body.size(), SHOWN);
    EXPECT_EQ(listing.body[SHOWN - 1], commentLine("note " + std::to_string(SHOWN - 1)));
    EXPECT_EQ(listing.body[SHOWN], bodyLine(060000, "230", "START", "BIN"));
    EXPECT_EQ(countPrefixed(listing.dump, ".com 60000 "), COMMENTS);

    ToolResult second = runTool(dir, {"notes.rom"});
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(maskTimestamp(dir.read("notes.lst")), maskTimestamp(written));
}

// 100000 DAD lines of system addresses at the top of the address space and nothing else:
// no record but symbols lies ahead of any body line (a body line that stepped back over
// every symbol from the list's tail made the run take about a minute).
TEST(Extremes, HundredThousandSymbolLinesAboveTheImage) {
    ScratchDir dir;
    dir.write("io.rom", Bytes(ROM_SIZE, BIN));
    constexpr size_t SYMBOLS = 100000;
    std::vector<std::string> lines;
    for (size_t i = 0; i < SYMBOLS; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%23s:D%05zu   DAD %o:0", "", i,
                      static_cast<unsigned>(0177400 + i % 0400));
        lines.push_back(line);
    }
    dir.write("io.lst", crlf(lines));

    ToolResult result = runTool(dir, {"io.rom"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    Listing listing = parts(dir.read("io.lst"));
    EXPECT_EQ(listing.body.size(), ROM_SIZE);
    EXPECT_EQ(countPrefixed(listing.all, std::string(23, ' ') + ":D"), SYMBOLS);
    EXPECT_NE(std::find(listing.all.begin(), listing.all.end(), lines.back()), listing.all.end());
}

// ---- A globals file of 20000 statements ----

TEST(Extremes, GlobalsFileOf20000Statements) {
    ScratchDir dir;
    std::vector<std::string> statements;
    for (unsigned i = 0; i < 19999; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "G%05u", i);
        // The 10001st statement gives its value a second name; the first one keeps it.
        if (i == 10000)
            statements.push_back("DUPE   DAD 100000");
        else
            statements.push_back(std::string(name) + " DAD " + octal(0100000 + i));
    }
    statements.push_back("LAST   DAD 177000");
    ASSERT_EQ(statements.size(), 20000u);
    dir.write("globals85.txt", crlf(statements));

    Bytes image(ROM_SIZE, BIN);
    const unsigned targets[] = {0100000, 0100000 + 19998, 0177000, 0100000 + 10000};
    for (size_t i = 0; i < 4; ++i) {
        image[3 * i] = JSB_DIRECT;
        putWord(image, 3 * i + 1, targets[i]);
    }
    dir.write("rom.bin", image);
    dir.write("rom.lst", std::string());

    ToolResult result = runTool(dir, {"rom.bin"});
    ASSERT_EQ(result.status, 0) << result.output;
    // The value whose statement was replaced by DUPE has no name of its own.
    EXPECT_EQ(result.output, "WARNING at 60011: multi-byte literal number 123420\r\n");
    Listing listing = parts(dir.read("rom.lst"));
    ASSERT_GE(listing.body.size(), 4u);
    EXPECT_EQ(listing.body[0], bodyLine(060000, "316 000 200", "", "JSB  =G00000"));
    EXPECT_EQ(listing.body[1], bodyLine(060003, "316 036 316", "", "JSB  =G19998"));
    EXPECT_EQ(listing.body[2], bodyLine(060006, "316 000 376", "", "JSB  =LAST"));
    EXPECT_EQ(listing.body[3], bodyLine(060011, "316 020 247", "", "JSB  =123420"));
}

// ---- Lines of 100 KB ----

TEST(Extremes, ListingLinesOf100Kb) {
    ScratchDir dir;
    dir.write("long.rom", Bytes(ROM_SIZE, BIN));
    const size_t K100 = 100 * 1024;
    auto run = [&](char c) { return std::string(K100, c); };
    dir.write("long.lst",
              crlf({
                  "060000  230            :LONGLABEL" + run('X') + " BIN ! " + run('c'),
                  "! " + run('f'),
                  "060001  230            :         BIN",
                  std::string(K100, '0') + "60002  230 :DEEP BIN",
                  std::string(K100, ' ') + ".lab 60003 FAR",
                  ".eol 60004 " + run('e'),
                  "                       :WIDE     DAD 177400:0 ! " + run('d'),
                  ".com 60005 0 " + run('m'),
                  // Behind a comment cut at 255 characters, a later " !" starts it afresh.
                  "060006  230            :         BIN ! " + std::string(300, 'a') + " ! again",
              }));

    ToolResult result = runTool(dir, {"long.rom"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    Listing listing = parts(dir.read("long.lst"));
    auto cut = [](char c) { return std::string(COMMENT_ROOM, c); };
    ASSERT_GE(listing.body.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(listing.body.begin(), listing.body.begin() + 9),
              (std::vector<std::string>{
                  bodyLine(060000, "230", "LONGLABE", "BIN", cut('c')),
                  commentLine(cut('f')),
                  bodyLine(060001, "230", "", "BIN"),
                  bodyLine(060002, "230", "DEEP", "BIN"),
                  bodyLine(060003, "230", "FAR", "BIN"),
                  bodyLine(060004, "230", "", "BIN", cut('e')),
                  commentLine(cut('m')),
                  bodyLine(060005, "230", "", "BIN"),
                  bodyLine(060006, "230", "", "BIN", "again"),
              }));
    std::string wide = std::string(23, ' ') + ":WIDE     DAD 177400:0";
    wide.resize(BANG_COLUMN, ' ');
    EXPECT_NE(std::find(listing.all.begin(), listing.all.end(), wide + "! " + cut('d')),
              listing.all.end());
    EXPECT_EQ(listing.dump,
              (std::vector<std::string>{".lab 60000 LONGLABE", ".eol 60000 " + cut('c'),
                                        ".com 60001 0 " + cut('f'), ".lab 60002 DEEP",
                                        ".lab 60003 FAR", ".eol 60004 " + cut('e'),
                                        ".com 60005 0 " + cut('m'), ".eol 60006 again"}));
}

// ---- Bytes 200-377 in names and comments ----

// Such bytes are kept as they are; only ASCII letters compare without regard to case, so
// names that differ in the case of a Latin-1 letter are different names.
TEST(Extremes, LabelsAndCommentsWithBytes200To377) {
    ScratchDir dir;
    Bytes image(ROM_SIZE, BIN);
    put(image, 0, {JSB_DIRECT, 010, 0140}); // JSB =60010
    for (size_t i = 0; i < 0200; ++i) image[0100 + i] = static_cast<uint8_t>(0200 + i);
    dir.write("high.rom", image);
    const std::string label1 = "\xC4\xE9\xE1\xF1\xFF\x80";
    const std::string label2 = "\xE4\xC9\xC1\xD1";
    const std::string label3 = "\xC4\xE9\xE1\xF1\xFF\x81";
    const std::string eol1 = "\xE9t\xE9 \x80\x9F\xA0\xFF";
    const std::string full = "\xC0\xC1 full-line \xFE";
    dir.write("high.lst",
              crlf({"060000  316 010 140    :" + label1 + " JSB  =060010 ! " + eol1,
                    "! " + full,
                    "060010  230            :" + label2 + " BIN",
                    "                       :\xD0\xF0     DAD 177400:0 ! \xB0",
                    ".lab 60011 " + label3,
                    ".eol 60011 \xFE\xFD",
                    ".asc 60100 200"}));

    ToolResult result = runTool(dir, {"high.rom"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, ""); // no duplicate label among them
    Listing listing = parts(dir.read("high.lst"));
    ASSERT_GE(listing.body.size(), 10u);
    EXPECT_EQ(listing.body[0], bodyLine(060000, "316 010 140", label1, "JSB  =" + label2, eol1));
    EXPECT_EQ(listing.body[6], commentLine(full));
    EXPECT_EQ(listing.body[7], bodyLine(060010, "230", label2, "BIN"));
    EXPECT_EQ(listing.body[8], bodyLine(060011, "230", label3, "BIN", "\xFE\xFD"));
    std::string allHigh(image.begin() + 0100, image.begin() + 0300);
    EXPECT_NE(std::find(listing.body.begin(), listing.body.end(),
                        bodyLine(060100, "200 201 202 203", "", "ASC  \"" + allHigh + "\"")),
              listing.body.end());
    std::string dad = std::string(23, ' ') + ":\xD0\xF0       DAD 177400:0";
    dad.resize(BANG_COLUMN, ' ');
    EXPECT_NE(std::find(listing.all.begin(), listing.all.end(), dad + "! \xB0"), listing.all.end());
    EXPECT_EQ(listing.dump,
              (std::vector<std::string>{".lab 60000 " + label1, ".eol 60000 " + eol1,
                                        ".com 60010 0 " + full, ".lab 60010 " + label2,
                                        ".lab 60011 " + label3, ".eol 60011 \xFE\xFD",
                                        ".asc 60100 200"}));
}

// ---- A keyword table without its end byte ----

struct KeywordCase {
    const char* name;
    unsigned table;       // T, the keyword table's address
    uint8_t secondByte;   // of each pair "A?" from T on: with its top bit, each pair is an entry
    uint8_t lastByte;     // the byte at 77777, after a last "A"
    size_t keywordLines;  // ".eol" lines that carry the keyword AB
    std::string lastBodyLine;
};

class OpenKeywordTable : public testing::TestWithParam<KeywordCase> {};

// The first run seeds from the table until the image ends; an entry cut off by the end
// gives no line.
TEST_P(OpenKeywordTable, SeedingStopsAtTheImageEnd) {
    const KeywordCase& c = GetParam();
    ScratchDir dir;
    Bytes image(ROM_SIZE, 0);
    put(image, 0, {3, 0374});
    putWord(image, 2, 060100); // R: the runtime table, all zero words
    putWord(image, 4, c.table);
    putWord(image, 6, 060200); // P
    for (size_t at = c.table - 060000; at + 1 < ROM_SIZE; at += 2) put(image, at, {'A', c.secondByte});
    image[ROM_SIZE - 1] = c.lastByte;
    dir.write("kw.rom", image);

    ToolResult result = runTool(dir, {"kw.rom", "-q"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    Listing listing = parts(dir.read("kw.lst"));
    std::vector<std::string> keywordLines;
    for (const std::string& line : listing.dump)
        if (line.rfind(".eol ", 0) == 0 && line.size() > 3 && line.substr(line.size() - 3) == " AB")
            keywordLines.push_back(line);
    ASSERT_EQ(keywordLines.size(), c.keywordLines);
    for (size_t i = 0; i < keywordLines.size(); ++i)
        EXPECT_EQ(keywordLines[i], ".eol " + octal(060102 + 2 * static_cast<unsigned>(i)) + " AB");
    ASSERT_GE(listing.dump.size(), 2u);
    EXPECT_EQ(listing.dump[listing.dump.size() - 2], ".byt 77774 4");
    EXPECT_EQ(listing.dump.back(), ".eol 77774 ROM checksums");
    EXPECT_EQ(listing.body.back(), c.lastBodyLine);
}

INSTANTIATE_TEST_SUITE_P(
    Extremes, OpenKeywordTable,
    testing::Values(
        // 31 whole entries AB; the last one, A Z, has no byte with its top bit.
        KeywordCase{"LastEntryCut", 077700, 'B' | 0200, 'Z', 31,
                    bodyLine(077774, "101 302 101 132", "", "BYT  101,302,101,132", "ROM checksums")},
        // The entries run right up to the image's end.
        KeywordCase{"EntriesUpToTheEnd", 077700, 'B' | 0200, 'B' | 0200, 32,
                    bodyLine(077774, "101 302 101 302", "", "BYT  101,302,101,302", "ROM checksums")},
        // One entry from 60300 to the end, never closed: nothing to seed from it. The body's
        // last string runs over the checksums' record to the image's end.
        KeywordCase{"OneEndlessEntry", 060300, 'B', 'Z', 0,
                    bodyLine(077723, "102 101 102 101", "", "ASP  \"" + repeated("BA", 22) + "Z\"")}),
    [](const testing::TestParamInfo<KeywordCase>& info) { return info.param.name; });

} // namespace
