// Reading the command line into the run's options, window and file name.
#include "run/command_line.h"

#include <cstdlib>
#include <cstring>

#include "base/banner.h"
#include "base/console.h"
#include "base/files.h"
#include "base/platform.h"
#include "inputs/text_lines.h"
#include "run/help_text.h"

namespace {

void setWindow(ProgramImage& image, int index) {
    image.base = static_cast<uint32_t>(index) * ROM_WINDOW_SIZE;
    image.end = image.base + ROM_WINDOW_SIZE;
}

void addGiven(std::string& given, const char* argument) {
    if (!given.empty()) given += ' ';
    given += argument;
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
    LONG_CARRY,
    LONG_CARRY_MODEL,
    LONG_MERGE,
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
    {"carry", LONG_CARRY, true},
    {"carry-model", LONG_CARRY_MODEL, true},
    {"merge", LONG_MERGE, false},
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
void takeLongOption(int argc, char** argv, int& i, Options& options, GivenOptions& given) {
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
    case LONG_GLOBALS:
        options.globalsFile = value;
        given.names = true;
        break;
    case LONG_SYSTEM_GLOBALS:
        options.systemGlobals = true;
        given.names = true;
        break;
    case LONG_LABEL_TARGETS: options.labelTargets = true; break;
    case LONG_XREF: options.crossReference = true; break;
    case LONG_ANALYZE:
        options.analyze = true;
        options.labelTargets = true;
        given.analyze = true;
        break;
    case LONG_CARRY: options.carryFrom = value; break;
    case LONG_CARRY_MODEL:
        if (value != "85" && value != "87") invalidOption(argument);
        options.carryModel = value == "85" ? 85 : 87;
        break;
    case LONG_MERGE: options.merge = true; break;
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

// ---- The options a listing records ----

constexpr const char* RECORD_COMMAND = ".opt";
constexpr size_t RECORD_COMMAND_LENGTH = 4;

// The long option's spelling with its two dashes.
std::string spelledOption(LongOption option) {
    for (const LongOptionName& candidate : longOptions) {
        if (candidate.option == option) return std::string("--") + candidate.name;
    }
    return "";
}

// A value with blanks is written in double quotes, and read so.
std::string quotedValue(const std::string& value) {
    return value.find_first_of(" \t") == std::string::npos ? value : "\"" + value + "\"";
}

// The words of a recorded line: blanks separate them, except inside double quotes.
std::vector<std::string> recordedWords(const char* cursor) {
    std::vector<std::string> words;
    for (;;) {
        while (*cursor == ' ' || *cursor == '\t') ++cursor;
        if (*cursor == '\0') return words;
        std::string word;
        bool quoted = false;
        for (; *cursor != '\0' && (quoted || (*cursor != ' ' && *cursor != '\t')); ++cursor) {
            if (*cursor == '"')
                quoted = !quoted;
            else
                word += *cursor;
        }
        words.push_back(word);
    }
}

// The text behind the first .opt line of the listing, or none.
bool findRecordLine(const char* text, size_t length, std::string& words) {
    const LineEnds ends{text, length};
    for (size_t at = 0; at < length;) {
        const size_t end = lineEndFrom(ends, at);
        size_t start = at;
        while (start < end && isBlank(text[start])) ++start;
        // Most lines are let go at their first character; the text is not cut into lines.
        const size_t behind = start + RECORD_COMMAND_LENGTH;
        if (text[start] == '.' && behind <= end &&
            startsWithWord(text + start, RECORD_COMMAND, RECORD_COMMAND_LENGTH) &&
            (behind == end || isBlank(text[behind]))) {
            words.assign(text + behind, end - behind);
            return true;
        }
        at = lineAfterEnd(text, length, end);
    }
    return false;
}

// What a listing's .opt line says, group by group.
struct Recorded {
    std::string model;  // as written, "" for none
    std::string window; // -a1 to -a4, -r or -b; "" for none
    bool isRom = true;
    int baseIndex = OPTION_ROM_WINDOW;
    bool systemGlobals = false;
    std::string globalsFile;
    bool labelTargets = false;
    bool analyze = false;
    bool crossReference = false;
};

// Reads one word of the line into `recorded`; false for a word that the line cannot hold.
bool readRecordedWord(const std::string& word, Recorded& recorded) {
    if (word == "-85" || word == "-87") {
        recorded.model = word;
        return true;
    }
    if (word.size() == 3 && word[0] == '-' && word[1] == 'a' && word[2] >= '1' && word[2] <= '4') {
        recorded.window = word;
        recorded.isRom = true;
        recorded.baseIndex = word[2] - '1';
        return true;
    }
    if (word == "-r" || word == "-b") {
        recorded.window = word;
        recorded.isRom = word == "-r";
        recorded.baseIndex = OPTION_ROM_WINDOW;
        return true;
    }
    if (word.rfind("--", 0) != 0) return false;
    const SpelledLongOption spelled = spelledLongOption(word.c_str() + 2);
    if (spelled.found == nullptr || spelled.joined != spelled.found->takesValue) return false;
    switch (spelled.found->option) {
    case LONG_GLOBALS:
        if (spelled.value.empty()) return false;
        recorded.globalsFile = spelled.value;
        return true;
    case LONG_SYSTEM_GLOBALS: recorded.systemGlobals = true; return true;
    case LONG_LABEL_TARGETS: recorded.labelTargets = true; return true;
    case LONG_ANALYZE: recorded.analyze = true; return true;
    case LONG_XREF: recorded.crossReference = true; return true;
    // A carry is done once; the listing it makes does not ask for it again.
    case LONG_CARRY:
    case LONG_CARRY_MODEL:
    case LONG_MERGE:
    case LONG_HELP:
    case LONG_VERSION: return false;
    }
    return false;
}

[[noreturn]] void contradicted(const Run& run, const std::string& recorded, const std::string& given) {
    fatal(STATUS_MISMATCH,
          "Error: %s was made with %s, and this run says %s. Give %s, or edit the listing's .opt "
          "line, or move the listing aside and run again for a new one\r\n",
          run.listingName.c_str(), recorded.c_str(), given.c_str(), recorded.c_str());
}

} // namespace

bool recordsOptions(const Options& options) {
    return options.analyze || options.labelTargets || options.crossReference || options.systemGlobals ||
           !options.globalsFile.empty();
}

std::string recordedOptionsLine(const Options& options) {
    if (!recordsOptions(options)) return "";
    std::string line = RECORD_COMMAND;
    line += options.model85 ? " -85" : " -87";
    line += options.isRom ? formatText(" -a%d", options.baseIndex + 1) : std::string(" -b");
    if (options.systemGlobals) line += " " + spelledOption(LONG_SYSTEM_GLOBALS);
    if (!options.globalsFile.empty())
        line += " " + spelledOption(LONG_GLOBALS) + "=" + quotedValue(options.globalsFile);
    if (options.analyze)
        line += " " + spelledOption(LONG_ANALYZE);
    else if (options.labelTargets)
        line += " " + spelledOption(LONG_LABEL_TARGETS);
    if (options.crossReference) line += " " + spelledOption(LONG_XREF);
    return line;
}

void takeRecordedOptions(const char* text, size_t length, Run& run) {
    std::string line;
    if (!findRecordLine(text, length, line)) return;
    Recorded recorded;
    for (const std::string& word : recordedWords(line.c_str())) {
        if (!readRecordedWord(word, recorded) && run.options.warnings)
            report("WARNING: %s records %s, which is no option it can record; it is not taken\r\n",
                   run.listingName.c_str(), word.c_str());
    }
    Options& options = run.options;
    if (!recorded.model.empty()) {
        const bool model85 = recorded.model == "-85";
        if (!run.given.model.empty() && options.model85 != model85)
            contradicted(run, recorded.model, run.given.model);
        options.model85 = model85;
    }
    if (!recorded.window.empty()) {
        const bool same =
            options.isRom == recorded.isRom && (!options.isRom || options.baseIndex == recorded.baseIndex);
        if (!run.given.window.empty() && !same) contradicted(run, recorded.window, run.given.window);
        if (run.given.window.empty()) {
            options.isRom = recorded.isRom;
            options.baseIndex = recorded.baseIndex;
            setWindow(run.image, recorded.baseIndex);
            run.image.globalsInside = recorded.isRom && recorded.baseIndex != OPTION_ROM_WINDOW;
        }
    }
    options.systemGlobals = options.systemGlobals || recorded.systemGlobals;
    if (options.globalsFile.empty()) options.globalsFile = recorded.globalsFile;
    options.analyze = options.analyze || recorded.analyze;
    options.labelTargets = options.labelTargets || recorded.labelTargets || recorded.analyze;
    options.crossReference = options.crossReference || recorded.crossReference;
}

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
                takeLongOption(argc, argv, i, options, run.given);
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
            run.given.model = argument;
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
            addGiven(run.given.window, argument);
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
            addGiven(run.given.window, argument);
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
