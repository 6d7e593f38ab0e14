// Labels for referenced addresses: names from the keyword table, or from the address.
#include "analysis/target_labels.h"

#include <cstring>
#include <map>
#include <string_view>

#include "base/console.h"
#include "disasm/body_pass.h"
#include "inputs/header_tables.h"
#include "inputs/text_lines.h"

namespace {

// Gives referenced addresses unique labels that fit the model's length limit. labelEveryTarget
// collects targets from the decoded body and passes them to labelTargets, which takes a name from
// routineNames or builds one with addressLabel, lets uniqueLabel settle clashes, and stores the
// result in the annotation list. The new labels change the decoding, so the affected lines are
// decoded again and the round repeats until one gives no label.
constexpr size_t HP85_LABEL_LENGTH = 6;
constexpr size_t HP87_LABEL_LENGTH = 8;
constexpr const char* RUNTIME_MARK = ".";
constexpr const char* PARSE_MARK = "P";
// Marks of a keyword that a label keeps; every other character is left out. The marks of
// the routines' names are not among them, so a keyword name never looks like another's.
constexpr const char* KEYWORD_MARKS = "#$?";
constexpr uint32_t HIGH_ADDRESSES = 0100000;
constexpr int LOW_ADDRESS_DIGITS = 5;
constexpr int MOST_VARIANTS = 99999;

bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }

// A global of another ROM that shares the image's window names nothing here, so its name
// is free for the image's own routine (an option ROM's CHAIN. is not ROM 0's).
bool isFree(const AnnotationList& list, const LabelPlace& place, const std::string& name) {
    if (countLabel(list, name.c_str()) != 0) return false;
    const GlobalSymbol* global = findGlobalByName(place.globals, name.c_str());
    return global == nullptr || globalOfAnotherRom(*global, place.image, place.isRom);
}

// The routines that the keyword table names: runtime names first, then parse names, in
// table order; the first name of an address holds. A table word names its routine only
// while the seeded keyword is still the start of the word's comment.
std::map<uint16_t, std::string> routineNames(const AnnotationList& list, const Options& options,
                                             const ProgramImage& image) {
    std::map<uint16_t, std::string> names;
    HeaderTables header;
    if (!findHeaderTables(image, options, header)) return names;
    const std::vector<KeywordTableEntry> entries = keywordTable(image, header);
    const size_t length = labelLength(options);
    auto name = [&](int word, const std::string& keyword, bool parse) {
        const Annotation* record = findAtKey(list, addressKey(static_cast<uint32_t>(word)));
        // A listing's line keeps no blanks at its end, so neither does the comment read
        // back from it (" IS " comes back as " IS").
        std::string_view seeded = keyword;
        while (!seeded.empty() && seeded.back() == ' ') seeded.remove_suffix(1);
        if (record == nullptr || record->comment.substr(0, seeded.size()) != seeded) return;
        std::string label = keywordLabel(keyword, parse, length);
        if (label.empty()) return;
        uint16_t routine = imageWord(image, static_cast<int64_t>(word) - static_cast<int64_t>(image.base));
        names.emplace(routine, label);
    };
    for (bool parse : {false, true}) {
        for (const KeywordTableEntry& entry : entries) {
            if (entry.hasText) name(parse ? entry.parseWord : entry.runtimeWord, entry.text, parse);
        }
    }
    return names;
}

} // namespace

size_t labelLength(const Options& options) {
    return options.model85 ? HP85_LABEL_LENGTH : HP87_LABEL_LENGTH;
}

std::string keywordLabel(const std::string& keyword, bool parseRoutine, size_t length) {
    std::string stem;
    for (char c : keyword) {
        char u = upperAscii(c);
        // strchr also finds the terminating zero of the marks, so a zero character has to be ruled
        // out first.
        if (isLetter(u) || isDecimalDigit(u) || (u != '\0' && std::strchr(KEYWORD_MARKS, u)))
            stem += u;
    }
    if (stem.empty() || !isLetter(stem[0])) return "";
    // One place is kept for the mark: at length 6, "print#" gives the stem "PRINT#", is cut to
    // "PRINT" and becomes "PRINT.".
    return stem.substr(0, length - 1) + (parseRoutine ? PARSE_MARK : RUNTIME_MARK);
}

std::string addressLabel(uint16_t address, size_t length) {
    std::string name = formatText("L%o", static_cast<unsigned>(address));
    if (name.size() <= length) return name;
    // At length 6, octal 77777 still fits as "L77777", but 123456 would need seven characters and
    // becomes "M23456"; the zero padding turns 100000 into "M00000".
    return formatText("M%0*o", LOW_ADDRESS_DIGITS, static_cast<unsigned>(address % HIGH_ADDRESSES));
}

std::string uniqueLabel(const AnnotationList& list, const LabelPlace& place, const std::string& name,
                        bool keepsMark, size_t length) {
    if (isFree(list, place, name)) return name;
    const std::string mark = keepsMark ? name.substr(name.size() - 1) : "";
    const std::string stem = name.substr(0, name.size() - mark.size());
    for (int k = 1; k <= MOST_VARIANTS; ++k) {
        std::string number = std::to_string(k);
        if (number.size() + mark.size() >= length) break;
        std::string variant = stem.substr(0, length - mark.size() - number.size()) + number + mark;
        if (isFree(list, place, variant)) return variant;
    }
    return "";
}

int labelTargets(AnnotationList& list, const Options& options, const ProgramImage& image,
                 const GlobalTable& globals, const std::vector<uint16_t>& targets, uint8_t made) {
    const std::map<uint16_t, std::string> routines = routineNames(list, options, image);
    const size_t length = labelLength(options);
    int given = 0;
    for (uint16_t target : targets) {
        const uint32_t key = addressKey(target);
        Annotation* record = findAtKey(list, key);
        if (record != nullptr && record->label[0] != '\0') continue;
        auto routine = routines.find(target);
        bool fromKeyword = routine != routines.end();
        std::string label = uniqueLabel(list, {globals, image, options.isRom},
                                        fromKeyword ? routine->second : addressLabel(target, length), fromKeyword,
                                        length);
        if (label.empty()) continue;
        if (record != nullptr) {
            setLabel(list, *record, label.c_str());
        } else if ((record = insertAnnotation(list, options, KIND_LAB, 0, label.c_str(), key, nullptr, 0)) == nullptr) {
            continue;
        }
        record->made |= made;
        ++given;
    }
    return given;
}

void labelEveryTarget(DecodeInputs& inputs) {
    const ProgramImage& image = inputs.image;
    KeptBody body;
    keepBody(inputs, bodyStart(image, inputs.options.isRom), image.base + image.size, body);
    for (;;) {
        std::vector<uint16_t> targets = newTargets(body, inputs.annotations);
        const uint8_t made = inputs.options.analyze ? MADE_LABEL : 0;
        if (labelTargets(inputs.annotations, inputs.options, image, inputs.globals, targets, made) == 0) break;
        // A target that got no label (every variant of its name taken) decodes as before.
        std::erase_if(targets, [&](uint16_t target) { return labelledAt(inputs.annotations, target) == nullptr; });
        decodeAgainAt(inputs, body, targets);
    }
    const size_t inside = targetsInsideLines(body, inputs.annotations);
    if (inside > 0 && inputs.options.warnings)
        report("WARNING: targets inside a line, not labelled: %u\r\n", static_cast<unsigned>(inside));
}
