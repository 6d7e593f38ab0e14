// The hint line for each way the options can miss what the image shows, and none where
// they fit or where the image shows nothing.
#include "run/hint_step.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// baseIndex is one below the digit of the -a option, so 1 goes with -a2. The cases use 3 for an
// image outside those windows, and no hint for it says to drop an -a option.
Options optionsOf(int baseIndex, bool model85) {
    Options options;
    options.baseIndex = baseIndex;
    options.model85 = model85;
    return options;
}

// One row: the marks and the two options go in, and the whole text of optionHint is compared, CR
// LF included, so a changed word or option order fails the row.
struct HintCase {
    const char* what;
    ImageMarks marks;
    int baseIndex;
    bool model85;
    std::string hint;
};

// Values for the model85 column; HP87 is the state in which a hint may ask to drop -87.
constexpr bool HP85 = true;
constexpr bool HP87 = false;

TEST(OptionHint, NamesTheOptionsToUse) {
    // After the kind come the window index, the model and the ROM number. The number is octal and
    // is printed so: 0320 gives "option ROM 320".
    const ImageMarks option85 = {IMAGE_OPTION_ROM, 3, MODEL_HP85, 0320};
    const ImageMarks option87 = {IMAGE_OPTION_ROM, 3, MODEL_HP87, 0};
    // With the model unknown, the hint leaves it out and compares the window alone: index 2
    // against 3 gives "without -a3" and no word on -87.
    const ImageMarks optionOnly = {IMAGE_OPTION_ROM, 3, MODEL_UNKNOWN, 017};
    // A system ROM's number comes from its window index, not the last field: index 1 gives "system
    // ROM 2" and -a2.
    const ImageMarks system2of85 = {IMAGE_SYSTEM_ROM, 1, MODEL_HP85, 0};
    const ImageMarks system3of87 = {IMAGE_SYSTEM_ROM, 2, MODEL_HP87, 0};
    const ImageMarks system1Only = {IMAGE_SYSTEM_ROM, 0, MODEL_UNKNOWN, 0};
    // Index -1 fits every window, so only the model can bring a hint.
    const ImageMarks rom87 = {IMAGE_UNKNOWN, -1, MODEL_HP87, 0};
    const ImageMarks nothing = {};
    const HintCase cases[] = {
        {"option ROM, right", option85, 3, HP85, ""},
        {"option ROM given a window", option85, 1, HP85,
         "Hint: this image looks like option ROM 320 of the HP-85; run it without -a2\r\n"},
        {"HP-85 option ROM as an HP-87 one, in a window", option85, 0, HP87,
         "Hint: this image looks like option ROM 320 of the HP-85; run it without -a1 -87\r\n"},
        {"HP-87 option ROM as an HP-85 one", option87, 3, HP85,
         "Hint: this image looks like option ROM 0 of the HP-87; run it with -87\r\n"},
        {"HP-87 option ROM as an HP-85 one, in a window", option87, 2, HP85,
         "Hint: this image looks like option ROM 0 of the HP-87; run it with -87, without -a3\r\n"},
        {"option ROM of no known model", optionOnly, 2, HP87,
         "Hint: this image looks like option ROM 17; run it without -a3\r\n"},
        {"option ROM of no known model, right window", optionOnly, 3, HP87, ""},

        {"system ROM, right", system2of85, 1, HP85, ""},
        {"system ROM without a window", system2of85, 3, HP85,
         "Hint: this image looks like system ROM 2 of the HP-85; run it with -a2\r\n"},
        {"system ROM in another's window, as an HP-87 one", system2of85, 0, HP87,
         "Hint: this image looks like system ROM 2 of the HP-85; run it with -a2, without -87\r\n"},
        {"HP-87 system ROM without options", system3of87, 3, HP85,
         "Hint: this image looks like system ROM 3 of the HP-87; run it with -a3 -87\r\n"},
        {"HP-87 system ROM as an HP-85 one", system3of87, 2, HP85,
         "Hint: this image looks like system ROM 3 of the HP-87; run it with -87\r\n"},
        {"system ROM of no known model", system1Only, 2, HP87,
         "Hint: this image looks like system ROM 1; run it with -a1\r\n"},

        {"a ROM that calls the HP-87 only", rom87, 3, HP85,
         "Hint: this image looks like a ROM of the HP-87; run it with -87\r\n"},
        {"a ROM that calls the HP-87 only, in any window", rom87, 1, HP87, ""},
        {"nothing shown", nothing, 1, HP87, ""},
    };
    for (const HintCase& c : cases) {
        // The trace puts the row's description into a failure, and EXPECT_EQ lets the later rows
        // still run.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(optionHint(c.marks, optionsOf(c.baseIndex, c.model85)), c.hint);
    }
}

} // namespace
