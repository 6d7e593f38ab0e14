// The cross-reference: a heading line for each address referred to (its address, name and
// number of references), an indented line for each referring line (its address, its place
// as the nearest label at or before it with the offset, and the kind); then the same for
// the displacements of indexed operands, and the totals.
#include "output/cross_reference.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/inline_parameters.h"
#include "base/banner.h"
#include "base/console.h"
#include "inputs/machine.h"

namespace {

constexpr const char* LINE_END = "\r\n";
constexpr int ADDRESS_DIGITS = 6;
constexpr int NAME_WIDTH = NAME_MAX_LENGTH;
constexpr int PLACE_WIDTH = NAME_MAX_LENGTH + 1 + ADDRESS_DIGITS + 1; // NAME+offset
constexpr const char* INDENT = "        ";

// The kinds as the cross-reference names them, in the order of ReferenceKind.
const char* const KIND_NAMES[REFERENCE_KINDS] = {"JSB", "jump", "GTO", "DEF", "direct", "indexed", "literal"};

// The references that name an address: a literal only where a name stands for it.
bool isListed(const LineReference& reference) {
    if (reference.naming == NAMED_OTHERWISE) return false;
    return reference.kind != REF_LITERAL || reference.naming != NOT_NAMED;
}

// The displacements of indexed operands (isDisplacement) are listed apart from the
// addresses, whatever name the listing gives them.

// ---- Calls through ROMJSB ----

constexpr uint32_t ROM_WINDOW_START = 060000; // where the option ROMs share their addresses

// ROMJSB's address (the globals' or the model's); false when neither gives one. It is the
// routine with in-line parameters whose first is an address word (followed by its ROM's
// number).
bool romJsbAddress(const GlobalTable& globals, bool model85, uint16_t& address) {
    for (const InlineRoutine& routine : findInlineRoutines(globals, model85)) {
        if (routine.address == 0) continue;
        if (routine.parameters->definitionWords == 0) continue;
        address = routine.address;
        return true;
    }
    return false;
}

// Whether the reference is the address word right behind a JSB =ROMJSB line: the routine
// that the call reaches, in the ROM whose number follows the word.
bool isRomJsbWord(const LineReferences& lines, size_t index, uint16_t romJsb) {
    const LineReference& reference = lines.references[index];
    if (reference.kind != REF_DEF || index == 0) return false;
    const LineReference& call = lines.references[index - 1];
    if (call.kind != REF_JSB || call.target != romJsb) return false;
    auto at = std::lower_bound(lines.lineStarts.begin(), lines.lineStarts.end(), reference.line);
    return at != lines.lineStarts.begin() && *(at - 1) == call.line;
}

// Whether the routine a ROMJSB word names is one that this cross-reference lists by its
// address: one of the image's own ROM (any, for a system ROM), or one of the system
// outside the image. A routine of another ROM in the image's window has an address of the
// image's range, but is not the image's.
bool listsRomJsbTarget(const ProgramImage& image, uint16_t target, uint8_t romNumber) {
    const bool inside = target >= image.base && target - image.base < image.size;
    if (inside) return image.base < ROM_WINDOW_START || romNumber == image.romNumber;
    return romNumber == 0 || target < ROM_WINDOW_START;
}

const char* labelAt(const AnnotationList& annotations, uint32_t address) {
    const Annotation* record = labelledAt(annotations, address);
    return record != nullptr ? record->label : nullptr;
}

// The name the listing shows for the address: its label, else a global's name outside the
// image; empty for a number.
std::string nameOf(const AnnotationList& annotations, const GlobalTable& globals,
                   const ProgramImage& image, uint16_t address) {
    if (const char* label = labelAt(annotations, address)) return label;
    if (const GlobalSymbol* global = findGlobalByValue(globals, image, address, false)) return global->name;
    return "";
}

// The labels that stand in the label column, ascending: the labels of line starts.
std::vector<std::pair<uint16_t, const char*>> shownLabels(const LineReferences& lines,
                                                          const AnnotationList& annotations) {
    std::vector<std::pair<uint16_t, const char*>> labels;
    for (uint16_t start : lines.lineStarts) {
        if (const char* label = labelAt(annotations, start)) labels.emplace_back(start, label);
    }
    return labels;
}

// NAME or NAME+offset (octal) of the nearest shown label at or before the line; empty
// before the first one.
std::string placeOf(const std::vector<std::pair<uint16_t, const char*>>& labels, uint16_t line) {
    auto after = std::upper_bound(labels.begin(), labels.end(), line,
                                  [](uint16_t at, const std::pair<uint16_t, const char*>& label) {
                                      return at < label.first;
                                  });
    if (after == labels.begin()) return "";
    const auto& [address, label] = *(after - 1);
    std::string place = label;
    if (line != address) appendOctalAfter(place, '+', static_cast<uint32_t>(line - address));
    return place;
}

std::string counted(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

void addLine(std::string& text, std::string line) {
    size_t kept = line.find_last_not_of(' ');
    line.resize(kept == std::string::npos ? 0 : kept + 1);
    text += line;
    text += LINE_END;
}

// What one part of the text lists: its targets, those of them in the image, and its
// referring lines, by kind.
struct Tally {
    size_t targets = 0;
    size_t inImage = 0;
    size_t lines = 0;
    size_t byKind[REFERENCE_KINDS] = {};
};

// The part for one group of references, sorted by target: a heading for each target,
// then its referring lines. Counts what it lists.
void addTargets(std::string& text, const std::vector<LineReference>& listed,
                const AnnotationList& annotations, const GlobalTable& globals, const ProgramImage& image,
                const std::vector<std::pair<uint16_t, const char*>>& labels, Tally& tally) {
    for (size_t first = 0; first < listed.size();) {
        const uint16_t target = listed[first].target;
        size_t end = first;
        while (end < listed.size() && listed[end].target == target) ++end;
        ++tally.targets;
        if (target >= image.base && target - image.base < image.size) ++tally.inImage;

        addLine(text, "");
        std::string heading = formatText("%6.6o  %-*s  ", static_cast<unsigned>(target), NAME_WIDTH,
                                         nameOf(annotations, globals, image, target).c_str());
        addLine(text, heading + counted(end - first, "reference", "references"));
        for (size_t i = first; i < end; ++i) {
            const LineReference& reference = listed[i];
            ++tally.lines;
            ++tally.byKind[reference.kind];
            addLine(text, formatText("%s%6.6o  %-*s  %s", INDENT, static_cast<unsigned>(reference.line),
                                     PLACE_WIDTH, placeOf(labels, reference.line).c_str(),
                                     KIND_NAMES[reference.kind]));
        }
        first = end;
    }
}

} // namespace

std::string crossReferenceText(const LineReferences& lines, const AnnotationList& annotations,
                               const GlobalTable& globals, const ProgramImage& image,
                               const std::string& inputName, bool model85) {
    std::vector<LineReference> addresses, displacements;
    uint16_t romJsb = 0;
    const bool callsThroughRomJsb = romJsbAddress(globals, model85, romJsb);
    for (size_t i = 0; i < lines.references.size(); ++i) {
        LineReference reference = lines.references[i];
        // The word behind JSB =ROMJSB is a call of the routine it names.
        if (callsThroughRomJsb && isRomJsbWord(lines, i, romJsb)) {
            const int64_t romByte = static_cast<int64_t>(reference.line) + WORD_BYTES - image.base;
            if (!listsRomJsbTarget(image, reference.target, imageByte(image, romByte))) continue;
            reference.kind = REF_JSB;
            addresses.push_back(reference);
            continue;
        }
        if (!isListed(reference)) continue;
        (isDisplacement(reference) ? displacements : addresses).push_back(reference);
    }
    // The lines came in address order; keep it under each target.
    for (std::vector<LineReference>* group : {&addresses, &displacements}) {
        std::stable_sort(group->begin(), group->end(),
                         [](const LineReference& a, const LineReference& b) { return a.target < b.target; });
    }
    const auto labels = shownLabels(lines, annotations);

    std::string text;
    addLine(text, formatText("%s %s cross-reference", bannerText, inputName.c_str()));
    addLine(text, "");
    addLine(text, "Every address that lines refer to, with its name; under it each line that refers to");
    addLine(text, "it: the line's address, the nearest label at or before the line, and the kind.");
    Tally tally;
    addTargets(text, addresses, annotations, globals, image, labels, tally);

    Tally apart;
    if (!displacements.empty()) {
        addLine(text, "");
        addLine(text, formatText("Displacements of indexed operands: numbers below %o that an indexed operand adds to",
                                 static_cast<unsigned>(DISPLACEMENTS_END)));
        addLine(text, "its index register, offsets rather than addresses; under each the lines that use it.");
        addTargets(text, displacements, annotations, globals, image, labels, apart);
    }

    addLine(text, "");
    addLine(text, "Totals: " + counted(tally.targets, "address", "addresses") + " referred to, " +
                      std::to_string(tally.inImage) + " in the image and " +
                      std::to_string(tally.targets - tally.inImage) + " outside it");
    std::string kinds = "        " + counted(tally.lines, "referring line", "referring lines") + ":";
    for (int kind = 0; kind < REFERENCE_KINDS; ++kind)
        kinds += std::string(kind == 0 ? " " : ", ") + std::to_string(tally.byKind[kind]) + " " + KIND_NAMES[kind];
    addLine(text, kinds);
    addLine(text, "        " + counted(apart.targets, "displacement", "displacements") +
                      " of indexed operands listed apart, " +
                      counted(apart.lines, "referring line", "referring lines"));
    return text;
}
