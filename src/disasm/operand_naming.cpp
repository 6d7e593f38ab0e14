// Operand naming: which source names a 16-bit operand, in which order, and the console
// messages for operands that stay numbers.
#include "disasm/operand_naming.h"

#include "base/console.h"

namespace {

// The distance from an operand's first byte to the ROM number behind a definition word.
constexpr int64_t ROM_NUMBER_DISTANCE = 2;

// Addresses from here up are the plug-in ROM windows, where ROM numbers tell images apart.
constexpr uint32_t ROM_WINDOW_START = 060000;

// The code label at an address: a record at the address's code line with a label.
const char* labelAt(const AnnotationList& list, uint16_t value) {
    const Annotation* record = labelledAt(list, value);
    return record != nullptr ? record->label : nullptr;
}

// The first DAD symbol of the listing with this value and ROM number.
// A plain walk: only ROM-number definitions of another ROM come here.
const char* dadSymbolOfRom(const AnnotationList& list, uint16_t value, uint16_t romNumber) {
    for (const Annotation* record = list.head; record != nullptr; record = record->next) {
        if (record->kind == KIND_DAD && keyAddress(record->key) == value && record->aux == romNumber &&
            record->label[0] != 0)
            return record->label;
    }
    return nullptr;
}

// Labels of the image itself first, then the system's address names outside it.
const char* defaultName(const DecodeInputs& inputs, uint16_t value, ReferenceNaming& naming) {
    if (const char* label = labelAt(inputs.annotations, value)) {
        naming = NAMED_BY_LABEL;
        return label;
    }
    if (const GlobalSymbol* global = findGlobalByValue(inputs.globals, inputs.image, value, false)) {
        naming = NAMED_BY_GLOBAL;
        return global->name;
    }
    return nullptr;
}

// A definition word followed by the number of the ROM its address belongs to. Sets `quiet`
// when an address of the image's own ROM has no label: it stays a number without a warning.
const char* romDefinitionName(const DecodeInputs& inputs, const WordOperand& operand, bool& quiet) {
    const ProgramImage& image = inputs.image;
    uint16_t value = operand.value;
    uint8_t romNumber = imageByte(image, operand.offset + ROM_NUMBER_DISTANCE);
    if (romNumber == 0) {
        // ROM 0 is the system itself: its globals name addresses inside the window too.
        if (const GlobalSymbol* global = findGlobalByValue(inputs.globals, image, value, true))
            return global->name;
    }
    if (image.base < ROM_WINDOW_START || romNumber == image.romNumber) {
        quiet = true;
        return labelAt(inputs.annotations, value);
    }
    return dadSymbolOfRom(inputs.annotations, value, romNumber);
}

// A forced DAD or EQU name is written whether or not its symbol exists; a symbol that does
// is marked as used.
const char* forcedSymbolName(const Annotation& record, Annotation* symbol, uint8_t usedFlag) {
    if (record.forcedName[0] == 0) return nullptr;
    if (symbol != nullptr) symbol->flags |= usedFlag;
    return record.forcedName;
}

} // namespace

OperandName nameOperand(DecodeInputs& inputs, const Annotation* record, const WordOperand& operand,
                        bool printing) {
    AnnotationList& list = inputs.annotations;
    const uint16_t value = operand.value;
    const char* name = nullptr;
    bool quiet = false; // stays a number without a warning
    uint8_t flags = record != nullptr ? record->flags : 0;
    // What named it: an address of this image's range is named (or not) by its label, or
    // by a global; the other ways name a value of somewhere else.
    ReferenceNaming naming = NAMED_OTHERWISE;

    // Only the first forcing flag the record carries counts.
    if (flags & FLAG_DEF_ROM) {
        name = romDefinitionName(inputs, operand, quiet);
        // Quiet: an address of the image's own ROM, labelled or not.
        if (quiet) naming = name != nullptr ? NAMED_BY_LABEL : NOT_NAMED;
    } else if (flags & FLAG_FEQ) {
        name = forcedSymbolName(*record, findEquSymbol(list, record->forcedName), FLAG_EQU_USED);
    } else if (flags & FLAG_FDA) {
        name = forcedSymbolName(*record, findDadSymbol(list, record->forcedName), FLAG_DAD_USED);
    } else if (flags & FLAG_FGL) {
        if (record->forcedName[0] != 0) {
            const GlobalSymbol* global = findGlobalByName(inputs.globals, record->forcedName);
            if (global != nullptr && global->value == value) {
                name = record->forcedName;
            } else {
                // Printed whatever -q says; the operand then stays a number, with no warning.
                if (printing) report("ERROR: GLOBAL not found: .fgl %o %s", static_cast<unsigned>(value), record->forcedName);
                quiet = true;
            }
        }
    } else {
        naming = NOT_NAMED;
        name = defaultName(inputs, value, naming);
    }
    if (name == nullptr && !quiet && printing && inputs.options.warnings) {
        unsigned lineAddress = operand.lineAddress;
        if (operand.kind != REF_JUMP) {
            report("WARNING at %o: multi-byte literal number %o\r\n", lineAddress, static_cast<unsigned>(value));
        } else {
            report("WARNING at %o: relative jump label needed\r\n", lineAddress);
        }
    }
    return {name, naming};
}

std::string_view shownName(const OperandName& name, uint16_t value, char (&digits)[OCTAL_DIGITS_MAX]) {
    if (name.text != nullptr) return name.text;
    return {digits, static_cast<size_t>(putOctal(digits, value) - digits)};
}
