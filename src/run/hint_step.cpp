// The hint line. Its texts live here alone.
#include "run/hint_step.h"

#include "base/console.h"

namespace {

const char* const HINT_LINE = "Hint: this image looks like %s; run it %s\r\n";
// The ROM number is printed in octal, as addresses are: 208 comes out as 320.
const char* const OPTION_ROM_TEXT = "option ROM %o";
const char* const SYSTEM_ROM_TEXT = "system ROM %d";
const char* const ANY_ROM_TEXT = "a ROM";
const char* const HP85_TEXT = " of the HP-85";
const char* const HP87_TEXT = " of the HP-87";
const char* const WINDOW_OPTION = "-a%d";
const char* const HP87_OPTION = "-87";

std::string whatItLooksLike(const ImageMarks& marks) {
    std::string what;
    switch (marks.kind) {
    case IMAGE_OPTION_ROM: what = formatText(OPTION_ROM_TEXT, static_cast<unsigned>(marks.romNumber)); break;
    // Windows count from 0 here but from 1 in the text and in -a, so window 2 reads "system ROM
    // 3".
    case IMAGE_SYSTEM_ROM: what = formatText(SYSTEM_ROM_TEXT, marks.window + 1); break;
    case IMAGE_UNKNOWN: what = ANY_ROM_TEXT; break;
    }
    if (marks.model == MODEL_HP85) what += HP85_TEXT;
    if (marks.model == MODEL_HP87) what += HP87_TEXT;
    return what;
}

void addOption(std::string& options, const std::string& option) {
    if (!options.empty()) options += ' ';
    options += option;
}

} // namespace

// Window and model are judged separately; `with` gathers the options to add, `without` those to
// drop, and both may fill in one call.
std::string optionHint(const ImageMarks& marks, const Options& options) {
    std::string with;
    std::string without;
    // A negative window means the marks settle none, so nothing is said about -a.
    if (marks.window >= 0 && marks.window != options.baseIndex) {
        // An option ROM belongs in the window of a run without -a; a system ROM names its own.
        if (marks.kind == IMAGE_OPTION_ROM)
            addOption(without, formatText(WINDOW_OPTION, options.baseIndex + 1));
        else
            addOption(with, formatText(WINDOW_OPTION, marks.window + 1));
    }
    if (marks.model == MODEL_HP87 && options.model85) addOption(with, HP87_OPTION);
    if (marks.model == MODEL_HP85 && !options.model85) addOption(without, HP87_OPTION);
    if (with.empty() && without.empty()) return "";

    // An option ROM of the HP-87 marked for window 0, run as an HP-85 image with baseIndex 2,
    // gives "with -87, without -a3".
    std::string fix;
    if (!with.empty()) fix = "with " + with;
    if (!with.empty() && !without.empty()) fix += ", ";
    if (!without.empty()) fix += "without " + without;
    return formatText(HINT_LINE, whatItLooksLike(marks).c_str(), fix.c_str());
}

// Needs the image loaded and the options final, since it compares the two; a run on anything but a
// ROM prints nothing.
void hintStep(const Run& run) {
    if (!run.options.isRom) return;
    const std::string hint = optionHint(readImageMarks(run.image), run.options);
    if (!hint.empty()) report("%s", hint.c_str());
}
