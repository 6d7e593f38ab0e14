// Reading the command line into the run's options, window and file name.
#include "run/command_line.h"

#include <cstdlib>
#include <cstring>

#include "base/banner.h"
#include "base/console.h"
#include "base/files.h"
#include "base/platform.h"
#include "run/help_text.h"

namespace {

void setWindow(ProgramImage& image, int index) {
    image.base = static_cast<uint32_t>(index) * ROM_WINDOW_SIZE;
    image.end = image.base + ROM_WINDOW_SIZE;
}

// `spelling`, when given, is what the user most likely meant: it gets a line of its own
// right below the error.
[[noreturn]] void invalidOption(const char* argument, const std::string& spelling = "") {
    report("ERROR: unknown or invalid option: %s\r\n", argument);
    if (!spelling.empty()) report("Did you mean %s?\r\n", spelling.c_str());
    fatal(STATUS_USAGE, "%s", usageText().c_str());
}

// The decimal number right after the option letter: an optional sign, then digits.
long windowNumber(const char* text) {
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (value < 1000) value = value * 10 + (*text - '0'); // large enough to be invalid
    }
    return negative ? -value : value;
}

void takeFileName(const char* argument, Run& run, bool& haveFileName) {
    if (haveFileName) fatal(STATUS_USAGE, "ERROR: too many filenames: %s", argument);
    std::string name = argument;
    if (name.size() > FILE_NAME_ROOM || withExtension(name, ".lst").size() > FILE_NAME_ROOM) {
        fatal(STATUS_USAGE, "ERROR: filename too long: %s\r\n", argument);
    }
    run.inputName = name;
    run.listingName = name;
    haveFileName = true;
}

// The long options, GNU style: "--name", and for one that takes a value "--name VALUE" or
// "--name=VALUE".
enum LongOption {
    LONG_HELP,
    LONG_VERSION,
    LONG_GLOBALS,
    LONG_SYSTEM_GLOBALS,
    LONG_LABEL_TARGETS,
    LONG_XREF,
    LONG_ANALYZE,
};

struct LongOptionName {
    const char* name;
    LongOption option;
    bool takesValue;
};

const LongOptionName longOptions[] = {
    {"help", LONG_HELP, false},
    {"version", LONG_VERSION, false},
    {"globals", LONG_GLOBALS, true},
    {"system-globals", LONG_SYSTEM_GLOBALS, false},
    {"label-targets", LONG_LABEL_TARGETS, false},
    {"xref", LONG_XREF, false},
    {"analyze", LONG_ANALYZE, false},
};

// A long option as written after its dashes: the name, and the value joined by '='.
struct SpelledLongOption {
    const LongOptionName* found = nullptr; // none for an unknown name
    bool joined = false;
    std::string value;
};

SpelledLongOption spelledLongOption(const char* afterDashes) {
    SpelledLongOption spelled;
    std::string name = afterDashes;
    size_t equals = name.find('=');
    spelled.joined = equals != std::string::npos;
    if (spelled.joined) {
        spelled.value = name.substr(equals + 1);
        name.resize(equals);
    }
    for (const LongOptionName& candidate : longOptions) {
        if (name == candidate.name) spelled.found = &candidate;
    }
    return spelled;
}

// A long option written with one '-' (or '/'), as in -xref or -globals=g.txt, would be
// taken by its second character alone (-xref as -x) and do something else without a word:
// it is refused, with its right spelling. Returns that spelling, or "" for an argument
// that names no long option (-sx stays -s).
std::string longOptionWithOneDash(const char* argument) {
    const SpelledLongOption spelled = spelledLongOption(argument + 1);
    if (spelled.found == nullptr) return "";
    std::string spelling = std::string("--") + spelled.found->name;
    if (spelled.joined && spelled.found->takesValue) spelling += "=" + spelled.value;
    return spelling;
}

// Takes the long option argv[i] (which starts with "--"), and its value from the next
// argument when it takes one that is not joined by '='. An unknown name, a missing value
// or a value given to an option that takes none is an invalid option.
void takeLongOption(int argc, char** argv, int& i, Options& options) {
    const char* argument = argv[i];
    SpelledLongOption spelled = spelledLongOption(argument + 2);
    const LongOptionName* found = spelled.found;
    if (found == nullptr || (spelled.joined && !found->takesValue)) invalidOption(argument);
    if (found->takesValue && !spelled.joined) {
        if (i + 1 >= argc) invalidOption(argument);
        spelled.value = argv[++i];
    }
    const std::string& value = spelled.value;
    if (found->takesValue && value.empty()) invalidOption(argument);

    switch (found->option) {
    case LONG_HELP: fatal(STATUS_OK, "%s", helpText().c_str());
    case LONG_VERSION: fatal(STATUS_OK, "%s", versionText().c_str());
    case LONG_GLOBALS: options.globalsFile = value; break;
    case LONG_SYSTEM_GLOBALS: options.systemGlobals = true; break;
    case LONG_LABEL_TARGETS: options.labelTargets = true; break;
    case LONG_XREF: options.crossReference = true; break;
    case LONG_ANALYZE:
        options.analyze = true;
        options.labelTargets = true;
        break;
    }
}

// Whether the argument is an option. One that starts with '-' always is. One that starts
// with '/' is an option as on DOS, except where paths start with '/': there an argument
// that names an existing file (not a folder), or that holds a second '/', is a file name.
bool isOption(const char* argument) {
    if (argument[0] == '-') return true;
    if (argument[0] != '/') return false;
    if (!namesMayStartWithSlash()) return true;
    return std::strchr(argument + 1, '/') == nullptr && !fileExists(argument);
}

} // namespace

std::vector<std::string> longOptionNames() {
    std::vector<std::string> names;
    for (const LongOptionName& option : longOptions) names.push_back(option.name);
    return names;
}

std::string withExtension(const std::string& name, const char* extension) {
    size_t separator = name.find_last_of(NAME_SEPARATORS);
    size_t componentStart = separator == std::string::npos ? 0 : separator + 1;
    // The first character of the component is never taken as the start of an extension.
    for (size_t i = name.size(); i > componentStart + 1; --i) {
        if (name[i - 1] == '.') return name.substr(0, i - 1) + extension;
    }
    return name + extension;
}

void readCommandLine(int argc, char** argv, Run& run) {
    Options& options = run.options;
    ProgramImage& image = run.image;

    if (argc <= 1) {
        run.inputName = "romsys1";
        run.listingName = "romsys1";
        report("%s\r\n", bannerText);
        options.isRom = true;
        options.model85 = true;
        options.baseIndex = 0;
        setWindow(image, 0);
        image.globalsInside = true;
        options.sourceOnly = false;
        options.deleteComments = false;
        return;
    }

    options.baseIndex = OPTION_ROM_WINDOW;
    setWindow(image, OPTION_ROM_WINDOW);
    options.warnings = true;

    bool haveFileName = false;
    bool haveModel = false;
    bool haveWindow = false;
    bool haveRomOrBpgm = false;

    bool onlyFileNames = false; // after "--"

    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (onlyFileNames || !isOption(argument)) {
            takeFileName(argument, run, haveFileName);
            continue;
        }
        if (argument[0] == '-' && argument[1] == '-') {
            if (argument[2] == 0)
                onlyFileNames = true;
            else
                takeLongOption(argc, argv, i, options);
            continue;
        }
        const std::string spelling = longOptionWithOneDash(argument);
        if (!spelling.empty()) invalidOption(argument, spelling);
        switch (argument[1]) {
        case '8':
            if (haveModel) {
                report("ERROR: multiple MODEL options %s", argument);
                break;
            }
            if (argument[2] == '5') {
                options.model85 = true;
            } else if (argument[2] == '7') {
                options.model85 = false;
            } else {
                invalidOption(argument);
            }
            haveModel = true;
            break;
        case 'a': {
            if (haveWindow) {
                report("ERROR: multiple BASE ADDRESS options %s", argument);
                break;
            }
            long n = windowNumber(argument + 2);
            if (n < 1 || n > 4) invalidOption(argument);
            options.baseIndex = static_cast<int>(n - 1);
            setWindow(image, options.baseIndex);
            options.isRom = true;
            if (n <= 3) image.globalsInside = true;
            haveWindow = true;
            break;
        }
        case 'r':
        case 'b':
            if (haveRomOrBpgm) {
                report("ERROR: multiple R/B options %s", argument);
                break;
            }
            options.isRom = argument[1] == 'r';
            haveRomOrBpgm = true;
            break;
        case 'c': options.markUncommented = true; break;
        case 'd': options.deleteComments = true; break;
        case 'l': options.warnLineLength = true; break;
        case 'q': options.warnings = false; break;
        case 's': options.sourceOnly = true; break;
        case 'x':
            options.exactSource = true;
            options.sourceOnly = true;
            break;
        default: invalidOption(argument);
        }
    }

    if (!haveFileName) fatal(STATUS_USAGE, "%s", usageText().c_str());
}
