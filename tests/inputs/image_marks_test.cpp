// What an image shows of its window and model: option ROM headers, system ROMs by the
// window their calls go into, the model by calls of routines only one model has, and the
// limits where a mark is too weak to be taken.
#include "inputs/image_marks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// ERROR of each model's built-in globals; the other model has nothing at that address.
constexpr uint16_t ERROR_85 = 06615;
constexpr uint16_t ERROR_87 = 010224;
// Addresses that no global names, one in each window.
constexpr uint16_t IN_WINDOW_0 = 004000;
constexpr uint16_t IN_WINDOW_1 = 024000;
constexpr uint16_t IN_WINDOW_2 = 044000;
constexpr uint16_t IN_WINDOW_3 = 061000;

enum Header { NO_HEADER, HEADER_85, HEADER_87, HEADER_85_INIT_AT_0, HEADER_WRONG_COMPLEMENT };

struct Calls {
    uint16_t target;
    int count;
};

struct MarksCase {
    const char* what;
    Header header;
    std::vector<Calls> calls;
    ImageKind kind;
    int window;
    ImageModel model;
    uint32_t size = 020000;
};

constexpr uint8_t ROM_NUMBER = 0320;

// An image of zeros with the header, then the calls one after another (JSB =target).
ProgramImage imageOf(const MarksCase& c) {
    std::vector<uint8_t> bytes(c.size, 0);
    if (c.header != NO_HEADER) {
        bytes[0] = ROM_NUMBER;
        bytes[1] = c.header == HEADER_87 ? 0400 - ROM_NUMBER : c.header == HEADER_WRONG_COMPLEMENT ? 0 : 0377 - ROM_NUMBER;
        for (int word = 0; word < 5; ++word) {
            bytes[2 + 2 * word] = static_cast<uint8_t>(014 + 2 * word);
            bytes[3 + 2 * word] = 0140; // 600xx
        }
        if (c.header == HEADER_85_INIT_AT_0) bytes[10] = bytes[11] = 0;
    }
    size_t at = 16;
    for (const Calls& calls : c.calls) {
        for (int i = 0; i < calls.count; ++i, at += 3) {
            bytes[at] = 0316;
            bytes[at + 1] = static_cast<uint8_t>(calls.target & 0377);
            bytes[at + 2] = static_cast<uint8_t>(calls.target >> 8);
        }
    }
    ProgramImage image;
    image.size = c.size;
    image.bytes = bytes;
    return image;
}

TEST(ImageMarks, ReadFromTheImageAlone) {
    const MarksCase cases[] = {
        {"HP-85 option ROM: one's complement", HEADER_85, {}, IMAGE_OPTION_ROM, 3, MODEL_HP85},
        {"HP-87 option ROM: two's complement", HEADER_87, {}, IMAGE_OPTION_ROM, 3, MODEL_HP87},
        {"header with its calls agreeing", HEADER_87, {{ERROR_87, 8}}, IMAGE_OPTION_ROM, 3, MODEL_HP87},
        {"header and calls disagree: no model", HEADER_85, {{ERROR_87, 8}}, IMAGE_OPTION_ROM, 3, MODEL_UNKNOWN},
        {"a table word outside the window: no option ROM", HEADER_85_INIT_AT_0, {}, IMAGE_UNKNOWN, -1,
         MODEL_UNKNOWN},
        {"no complement: no option ROM", HEADER_WRONG_COMPLEMENT, {}, IMAGE_UNKNOWN, -1, MODEL_UNKNOWN},
        {"zeros: no option ROM", NO_HEADER, {}, IMAGE_UNKNOWN, -1, MODEL_UNKNOWN},

        {"system ROM 1", NO_HEADER, {{IN_WINDOW_0, 32}}, IMAGE_SYSTEM_ROM, 0, MODEL_UNKNOWN},
        {"system ROM 2 calling ROM 1", NO_HEADER, {{IN_WINDOW_1, 50}, {IN_WINDOW_0, 30}, {IN_WINDOW_3, 10}},
         IMAGE_SYSTEM_ROM, 1, MODEL_UNKNOWN},
        {"system ROM 3 of the HP-85", NO_HEADER, {{IN_WINDOW_2, 40}, {ERROR_85, 20}}, IMAGE_SYSTEM_ROM, 2,
         MODEL_HP85},
        {"too few calls into the window", NO_HEADER, {{IN_WINDOW_1, 31}}, IMAGE_UNKNOWN, -1, MODEL_UNKNOWN},
        {"half of the calls only", NO_HEADER, {{IN_WINDOW_1, 40}, {IN_WINDOW_3, 5}, {IN_WINDOW_2, 35}},
         IMAGE_UNKNOWN, -1, MODEL_UNKNOWN},
        {"a quarter as many into the option window", NO_HEADER, {{IN_WINDOW_1, 40}, {IN_WINDOW_3, 10}},
         IMAGE_SYSTEM_ROM, 1, MODEL_UNKNOWN},
        {"more than a quarter", NO_HEADER, {{IN_WINDOW_1, 40}, {IN_WINDOW_3, 11}},
         IMAGE_UNKNOWN, -1, MODEL_UNKNOWN},
        {"a header wins over the calls", HEADER_85, {{IN_WINDOW_1, 40}}, IMAGE_OPTION_ROM, 3, MODEL_HP85},

        {"HP-87 calls", NO_HEADER, {{ERROR_87, 8}, {ERROR_85, 1}}, IMAGE_UNKNOWN, -1, MODEL_HP87},
        {"too few HP-87 calls", NO_HEADER, {{ERROR_87, 7}}, IMAGE_UNKNOWN, -1, MODEL_UNKNOWN},
        {"HP-87 calls not eight times the HP-85 calls", NO_HEADER, {{ERROR_87, 15}, {ERROR_85, 2}}, IMAGE_UNKNOWN,
         -1, MODEL_UNKNOWN},
        {"HP-85 calls", NO_HEADER, {{ERROR_85, 16}, {ERROR_87, 2}}, IMAGE_UNKNOWN, -1, MODEL_HP85},

        {"larger than a window: nothing", HEADER_85, {{ERROR_85, 16}}, IMAGE_UNKNOWN, -1, MODEL_UNKNOWN,
         020001},
        {"a half-size option ROM", HEADER_87, {}, IMAGE_OPTION_ROM, 3, MODEL_HP87, 010000},
    };
    for (const MarksCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageMarks marks = readImageMarks(imageOf(c));
        EXPECT_EQ(marks.kind, c.kind);
        EXPECT_EQ(marks.window, c.window);
        EXPECT_EQ(marks.model, c.model);
        if (c.kind == IMAGE_OPTION_ROM) {
            EXPECT_EQ(marks.romNumber, ROM_NUMBER);
        }
    }
}

// The last whole call of an image counts; one cut off by the end does not, and nothing is
// read past the end (the bytes hold just `size`).
TEST(ImageMarks, CallsUpToTheEnd) {
    const MarksCase whole = {"", NO_HEADER, {{IN_WINDOW_1, 32}}, IMAGE_SYSTEM_ROM, 1, MODEL_UNKNOWN, 16 + 32 * 3};
    EXPECT_EQ(readImageMarks(imageOf(whole)).window, 1);
    ProgramImage cut = imageOf(whole);
    cut.size -= 1;
    cut.bytes.resize(cut.size);
    EXPECT_EQ(readImageMarks(cut).window, -1);
    for (uint32_t size : {0u, 1u, 2u}) {
        ProgramImage tiny;
        tiny.bytes.assign(size, 0316);
        tiny.size = size;
        EXPECT_EQ(readImageMarks(tiny).kind, IMAGE_UNKNOWN);
    }
}

} // namespace
