// What the Capricorn assembler takes and what it makes of it: names, the registers it
// believes selected, literal room, ASC and ASP texts and the NAM header.
#include "output/assembler_rules.h"

#include <vector>

#include "base/console.h"
#include "inputs/machine.h"
#include "inputs/text_lines.h"
#include "output/frame_pieces.h"

namespace {

constexpr size_t NAME_LONGEST = 8;     // with the assembler's option -s 8
constexpr int MAX_LITERAL_ROOM = 0400; // R# takes a literal of any length

// Characters that ASC and ASP text carry: blank to '|' less '{'. A quote only in the form
// with a count.
bool textCharacter(uint8_t byte) { return byte >= 040 && byte <= 0174 && byte != 0173; }

} // namespace

void startStatement(AssemblerRegisters& registers, bool labelled, bool isJmp) {
    if (registers.forgetAtNext || (labelled && !isJmp)) {
        registers.arp = NOT_SELECTED;
        registers.drp = NOT_SELECTED;
    }
    registers.forgetAtNext = false;
}

bool assemblerName(std::string_view name) {
    if (name.empty() || name.size() > NAME_LONGEST || name[0] == '!' || name[0] == '=') return false;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (!((byte > ' ' && byte <= 'z') || byte == '|') || c == '"' || c == ',') return false;
    }
    return true;
}

bool literalName(std::string_view name) { return assemblerName(name) && !isDecimalDigit(name[0]); }

int literalRoom(uint8_t reg) {
    if (reg == REGISTER_UNKNOWN) return MAX_LITERAL_ROOM;
    if (reg == 1) return 0;
    if (reg <= 037) return (reg & 1) ? 1 : 2;
    return 8 - (reg & 7);
}

std::string plainText(std::string_view text) {
    std::string plain(text);
    for (char& c : plain)
        if (static_cast<unsigned char>(c) >= 0200) c = '?';
    return plain;
}

RegisterPlan planRegister(bool shown, uint8_t value, bool prefixed, int believed, bool mustHash) {
    RegisterPlan plan{shown, value, prefixed};
    if (!shown) return plan;
    if (value == REGISTER_UNKNOWN || mustHash) {
        plan.hash = true;
        plan.ownLine = prefixed;
    } else if (prefixed) {
        plan.ownLine = believed == value;
    } else {
        plan.hash = believed != value;
    }
    return plan;
}

std::string textItem(const ProgramImage& image, int64_t first, int64_t end, bool isAsp) {
    std::string text;
    for (int64_t i = first; i < end; ++i) {
        uint8_t byte = imageByte(image, i);
        bool last = i + 1 == end;
        if (isAsp && (last ? (byte & TOP_BIT) == 0 : (byte & TOP_BIT) != 0)) return {};
        if (isAsp && last) byte &= static_cast<uint8_t>(~TOP_BIT);
        if (!textCharacter(byte)) return {};
        text += static_cast<char>(byte);
    }
    std::string item = isAsp ? "ASP  " : "ASC  ";
    if (text.find('"') == std::string::npos) return item + '"' + text + '"';
    // The counted form takes the characters after the comma as they stand, so the text
    // must not end in a blank, which the writer removes.
    if (text.back() == ' ') return {};
    appendOctal(item, static_cast<uint32_t>(text.size()));
    return item + ',' + text;
}

std::string namLine(const ProgramImage& image, bool model85) {
    std::vector<uint8_t> header(BPGM_HEADER_SIZE, 0);
    std::string operand;
    if (model85) {
        std::string name = programName(image, BPGM_NAME_LENGTH_85);
        if (!assemblerName(name)) return {};
        for (size_t i = 0; i < BPGM_NAME_LENGTH_85; ++i) header[i] = i < name.size() ? name[i] : ' ';
        operand = name;
    } else {
        // The name in full stands after the number; the first four characters begin the header.
        constexpr size_t FULL_NAME_AT = 8, FULL_NAME_LENGTH = 10;
        std::string name;
        for (size_t i = 0; i < FULL_NAME_LENGTH; ++i) name += static_cast<char>(imageByte(image, FULL_NAME_AT + i));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!assemblerName(name)) return {};
        std::string padded = name;
        padded.resize(FULL_NAME_LENGTH, ' ');
        for (size_t i = 0; i < BPGM_NAME_LENGTH_87; ++i) header[i] = static_cast<uint8_t>(padded[i]);
        header[BPGM_LENGTH87_OFFSET] = static_cast<uint8_t>(image.size & 0377);
        header[BPGM_LENGTH87_OFFSET + 1] = static_cast<uint8_t>(image.size >> 8 & 0377);
        header[BPGM_NUMBER_OFFSET] = imageByte(image, BPGM_NUMBER_OFFSET);
        for (size_t i = 0; i < FULL_NAME_LENGTH; ++i) header[FULL_NAME_AT + i] = static_cast<uint8_t>(padded[i]);
        appendOctal(operand, header[BPGM_NUMBER_OFFSET]);
        operand += ',' + name;
    }
    header[BPGM_TYPE_OFFSET] = BPGM_TYPE;
    for (uint32_t i = 0; i < BPGM_HEADER_SIZE; ++i)
        if (header[i] != imageByte(image, i)) return {};
    return "NAM " + operand;
}
