// The hint line of a run whose window or model options miss what the image shows: the
// last line the run prints, once; none with fitting options, with -q, or for a binary
// program.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/tool_runner.h"

namespace {

constexpr uint16_t ERROR_87 = 010224; // ERROR of the HP-87; the HP-85 has nothing there
constexpr uint16_t IN_WINDOW_2 = 044000;

void putCalls(std::vector<uint8_t>& bytes, size_t at, uint16_t target, int count) {
    for (int i = 0; i < count; ++i, at += 3) {
        bytes[at] = 0316; // JSB =target
        bytes[at + 1] = static_cast<uint8_t>(target & 0377);
        bytes[at + 2] = static_cast<uint8_t>(target >> 8);
    }
}

// An option ROM: its number, the complement, five table words at 60014..60024, then the
// calls, and an RTN.
std::vector<uint8_t> optionRom(uint8_t number, uint8_t complement, int callsOf87) {
    std::vector<uint8_t> bytes(0400, 0);
    bytes[0] = number;
    bytes[1] = complement;
    for (int word = 0; word < 5; ++word) {
        bytes[2 + 2 * word] = static_cast<uint8_t>(014 + 2 * word);
        bytes[3 + 2 * word] = 0140;
    }
    putCalls(bytes, 020, ERROR_87, callsOf87);
    bytes[0200] = 0236;
    return bytes;
}

// No header; 40 calls into the window at 40000 and a few into the system ROM at 0.
std::vector<uint8_t> systemRom3() {
    std::vector<uint8_t> bytes(0400, 0);
    putCalls(bytes, 0, IN_WINDOW_2, 40);
    putCalls(bytes, 0200, 004000, 5);
    return bytes;
}

// No header; calls of an HP-87 system routine.
std::vector<uint8_t> callsOf87() {
    std::vector<uint8_t> bytes(0100, 0);
    putCalls(bytes, 0, ERROR_87, 8);
    return bytes;
}

// An HP-85 binary program at 110000 whose code calls the HP-87's ERROR.
std::vector<uint8_t> program85CallingThe87() {
    std::vector<uint8_t> bytes(0200, 0);
    for (int i = 0; i < 6; ++i) bytes[i] = 'P';
    bytes[6] = 2;
    bytes[25] = 0220;
    putCalls(bytes, 050, ERROR_87, 8);
    return bytes;
}

struct HintCase {
    const char* what;
    std::vector<uint8_t> image;
    std::vector<std::string> options;
    std::string hint; // the run's last line, or "" for none
};

TEST(Hint, LastLineNamesTheOptionsToUse) {
    const std::vector<uint8_t> rom85 = optionRom(0320, 0057, 0);
    const std::vector<uint8_t> rom87 = optionRom(016, 0362, 8);
    const HintCase cases[] = {
        {"option ROM given a window", rom85, {"-a2"},
         "Hint: this image looks like option ROM 320 of the HP-85; run it without -a2\r\n"},
        {"option ROM, right", rom85, {}, ""},
        {"option ROM, right with -a4", rom85, {"-a4"}, ""},
        {"HP-85 option ROM as an HP-87 one", rom85, {"-87"},
         "Hint: this image looks like option ROM 320 of the HP-85; run it without -87\r\n"},
        {"HP-87 option ROM as an HP-85 one", rom87, {"-85"},
         "Hint: this image looks like option ROM 16 of the HP-87; run it with -87\r\n"},
        {"HP-87 option ROM, right", rom87, {"-87"}, ""},
        {"system ROM without a window", systemRom3(), {},
         "Hint: this image looks like system ROM 3; run it with -a3\r\n"},
        {"system ROM in another window", systemRom3(), {"-a1", "-87"},
         "Hint: this image looks like system ROM 3; run it with -a3\r\n"},
        {"system ROM, right", systemRom3(), {"-a3"}, ""},
        {"calls of the HP-87's routines", callsOf87(), {"-a2"},
         "Hint: this image looks like a ROM of the HP-87; run it with -87\r\n"},
        {"calls of the HP-87's routines, right", callsOf87(), {"-a2", "-87"}, ""},
        // -q silences the warnings about the listing, and the hint is none of them.
        {"quiet", rom85, {"-a2", "-87", "-q"},
         "Hint: this image looks like option ROM 320 of the HP-85; run it without -a2 -87\r\n"},
        {"a source run", rom85, {"-a2", "-s"},
         "Hint: this image looks like option ROM 320 of the HP-85; run it without -a2\r\n"},
        {"a binary program", program85CallingThe87(), {"-b"}, ""},
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("rom", c.image);
        std::vector<std::string> args = {"rom"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolResult result = runTool(dir, args);
        EXPECT_EQ(result.status, 0) << result.output;
        const size_t first = result.output.find("Hint:");
        if (c.hint.empty()) {
            EXPECT_EQ(first, std::string::npos) << result.output;
            continue;
        }
        ASSERT_NE(first, std::string::npos) << result.output;
        EXPECT_EQ(result.output.substr(first), c.hint) << result.output;
        EXPECT_TRUE(first == 0 || result.output[first - 1] == '\n') << result.output;
    }
}

// The hint adds its line and nothing else: the quiet run of the same image prints the hint
// alone, and the listing is that of the run without the hint.
TEST(Hint, ChangesNothingElse) {
    ScratchDir dir;
    dir.write("rom", optionRom(0320, 0057, 0));
    ToolResult hinted = runTool(dir, {"rom", "-a2"});
    const std::string listing = maskTimestamp(dir.read("rom.lst"));
    ToolResult quiet = runTool(dir, {"rom", "-a2", "-q"});
    const std::string hint = "Hint: this image looks like option ROM 320 of the HP-85; run it without -a2\r\n";
    EXPECT_EQ(quiet.output, hint);
    EXPECT_EQ(maskTimestamp(dir.read("rom.lst")), listing);
    ASSERT_GE(hinted.output.size(), hint.size());
    EXPECT_EQ(hinted.output.substr(hinted.output.size() - hint.size()), hint);
}

} // namespace
