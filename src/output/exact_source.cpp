// The writer of the exact source (-x). The body is read once and its lines kept as the
// decoder settles them (BodyLine, with each instruction's record); then each line is
// written from its record, while the assembler's reading of the source is followed (by the
// rules in assembler_rules.h): which names it knows and with which values, and which ARP
// and DRP it believes selected, since it leaves out a prefix that it thinks is in force.
// Where a line as the listing writes it would not give the image's bytes, it gets a form
// that does: an ARP or DRP line of its own, R# for a register whose prefix the image does
// not have, another name, a literal as a list of bytes, and last the bytes themselves
// (BYT) with the item's text kept in the comment. Here too: the names the source adds, and
// its frame.
#include "output/exact_source.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "base/console.h"
#include "disasm/body_pass.h"
#include "disasm/instruction_text.h"
#include "disasm/line_decoder.h"
#include "disasm/operand_naming.h"
#include "inputs/listing_columns.h"
#include "inputs/opcode_table.h"
#include "inputs/machine.h"
#include "inputs/text_lines.h"
#include "output/assembler_rules.h"
#include "output/frame_pieces.h"

namespace {

constexpr size_t BYTES_PER_BYT_LINE = 16;

// ---------------------------------------------------------------------------------------
// Names

struct Definition {
    uint16_t value;
    bool isLabel;
};

// The assembler's symbol table as the source builds it (names compared with their case),
// and the definitions this writer adds, in the order they are needed.
struct Symbols {
    std::map<std::string, Definition, std::less<>> defined;
    std::vector<std::pair<std::string, uint16_t>> added;
};

enum NameUse {
    USE_ADDRESS, // jump, JSB, direct and indexed address, DEF
    USE_LITERAL, // a named literal: no digit first
    USE_ABSOLUTE, // GTO where a code label would make a relative jump
};

// The name the source can write for `value` where the listing writes `text`: the text
// itself when the assembler knows it with that value or can be told it, else the value in
// octal (or with a letter in front) likewise. Empty when none serves.
std::string nameFor(Symbols& symbols, std::string_view text, uint16_t value, NameUse use) {
    std::string octal;
    appendOctal(octal, value);
    const std::string candidates[] = {std::string(text), octal, "A" + octal, "A" + octal + "_"};
    for (const std::string& name : candidates) {
        if (use == USE_LITERAL ? !literalName(name) : !assemblerName(name)) continue;
        auto known = symbols.defined.find(name);
        if (known == symbols.defined.end()) {
            symbols.defined.emplace(name, Definition{value, false});
            symbols.added.emplace_back(name, value);
            return name;
        }
        if (known->second.value == value && !(use == USE_ABSOLUTE && known->second.isLabel)) return name;
        if (use == USE_LITERAL) break;
    }
    return {};
}

// ---------------------------------------------------------------------------------------
// The body as decoded

// The body's lines as the listing reads them, with the same console messages.
std::vector<BodyLine> readWholeBody(DecodeInputs& inputs, uint32_t start) {
    std::vector<BodyLine> lines;
    readBody(inputs, start, false, [&](const DisasmState& state) { lines.push_back(state.line); });
    return lines;
}

std::string labelOf(const BodyLine& line) { return line.record != nullptr ? line.record->label : ""; }

// The end-of-line comment part of a line, when it has one (the bare mark of -c is an
// empty one).
struct Comment {
    bool present = false;
    std::string text;
};

Comment commentOf(const Options& options, const BodyLine& line) {
    Comment comment;
    if (!showsComment(options, line.record)) return comment;
    comment.present = true;
    if (line.record != nullptr) comment.text = plainText(line.record->comment);
    return comment;
}

// ---------------------------------------------------------------------------------------
// Writing the body

struct ExactWriter {
    DecodeInputs& inputs;
    const ProgramImage& image;
    Symbols symbols;
    AssemblerRegisters registers;
    bool relativeGto = false; // NAM without ABS: a GTO to a code label jumps relatively
    std::vector<std::string> out;
};

// A source line in listing form: the 24 columns the writer drops, the label, the text in
// the item column, then the comment part.
std::string sourceLine(std::string_view label, std::string_view text, const Comment* comment) {
    std::string line(COLUMN_LABEL, ' ');
    line += label;
    padTo(line, COLUMN_TEXT);
    line += text;
    if (comment != nullptr && comment->present) appendCommentPart(line, comment->text);
    return line;
}

// The comment of a line whose text had to change: the text as the listing writes it, then
// the user's comment.
Comment keptText(std::string_view itemText, const Comment& comment) {
    Comment kept{true, plainText(itemText)};
    if (comment.present && !comment.text.empty()) kept.text += " -- " + comment.text;
    return kept;
}

// The item's text as the listing writes it, or with another name for its 16-bit operand.
std::string itemText(const ExactWriter& w, const BodyLine& line, std::string_view name = {}) {
    std::string text;
    appendItemText(text, w.image, line, name);
    return text;
}

// The bytes [from, to) of the image as BYT lines, the first with the label and comment.
void writeBytes(ExactWriter& w, int64_t from, int64_t to, std::string_view label, const Comment& comment) {
    bool first = true;
    for (int64_t at = from; at < to; at += BYTES_PER_BYT_LINE) {
        std::string text = "BYT  ";
        for (int64_t i = at; i < to && i < at + static_cast<int64_t>(BYTES_PER_BYT_LINE); ++i) {
            if (i > at) text += ',';
            appendOctal(text, imageByte(w.image, i));
        }
        startStatement(w.registers, first && !label.empty(), false);
        w.out.push_back(sourceLine(first ? label : std::string_view(), text, first ? &comment : nullptr));
        first = false;
    }
}

void fallBackToBytes(ExactWriter& w, const BodyLine& line, std::string_view label, const Comment& comment) {
    int64_t end = std::min<int64_t>(line.end, w.image.size);
    writeBytes(w, line.first, end, label, keptText(itemText(w, line), comment));
}

// The line as the decoder wrote it, with another text where it needs one.
void writeAsIs(ExactWriter& w, std::string_view label, std::string_view text, const Comment& comment) {
    w.out.push_back(sourceLine(label, text, &comment));
}

// The instruction as written with R# (X#) for a register whose prefix it must not bring.
void hideRegister(Instruction& insn, bool data) {
    for (int i = 0; i < insn.operandCount; ++i) {
        InstructionOperand& operand = insn.operands[i];
        const bool isData = operand.kind == OPERAND_DATA_REGISTER;
        const bool isAddress = operand.kind == OPERAND_ADDRESS_REGISTER || operand.kind == OPERAND_INDEX_REGISTER;
        if (data ? isData : isAddress) operand.value = REGISTER_UNKNOWN;
    }
}

void writePrefixLine(ExactWriter& w, uint8_t prefix, std::string_view label) {
    std::string text;
    appendMnemonic(text, prefix);
    text += ' ';
    appendRegister(text, prefixRegister(prefix));
    startStatement(w.registers, !label.empty(), false);
    (isArpByte(prefix) ? w.registers.arp : w.registers.drp) = prefixRegister(prefix);
    w.out.push_back(sourceLine(label, text, nullptr));
}

// One instruction (the item of a code line).
void writeInstruction(ExactWriter& w, const BodyLine& line, std::string_view label, const Comment& comment) {
    const ProgramImage& image = w.image;
    const Instruction& insn = line.instruction;
    const uint8_t opcode = insn.opcode;
    if (insn.lonePrefix) {
        writePrefixLine(w, opcode, label);
        w.out.back() = sourceLine(label, itemText(w, line), &comment);
        return;
    }
    if (opcode == OPCODE_NOP1 || opcode == OPCODE_NOP3) return fallBackToBytes(w, line, label, comment);
    const OperandForm form = insn.form;
    const uint32_t address = image.base + static_cast<uint32_t>(line.first);

    // What the assembler believes when it comes to this statement.
    AssemblerRegisters believed = w.registers;
    startStatement(believed, !label.empty(), opcode == OPCODE_JMP);

    // The instruction as the source writes it, and the text that stands for its 16-bit
    // operand; the text as the listing has it.
    Instruction shown = insn;
    char digits[OCTAL_DIGITS_MAX];
    const std::string listedName(insn.refers ? shownName(line.name, insn.reference.target, digits) : "");
    std::string name = listedName;
    const std::string original = itemText(w, line);
    bool textChanged = false;
    const int literalBytes = insn.length - insn.prefixBytes - 1;
    const uint8_t drp = insn.selected.drp;
    const uint8_t arp = insn.selected.arp;

    // The operand.
    bool drMustHash = false;
    bool gtoForm = insn.isGto;
    if (insn.refers) {
        if (form == FORM_JUMP) {
            int64_t target = static_cast<int64_t>(address) + JUMP_BASE + insn.operands[0].value;
            if (target < 0 || target > HIGHEST_ADDRESS) return fallBackToBytes(w, line, label, comment);
        }
        NameUse use = USE_ADDRESS;
        if (insn.namedLiteral)
            use = USE_LITERAL;
        else if (insn.isGto && w.relativeGto)
            use = USE_ABSOLUTE;
        std::string chosen = nameFor(w.symbols, listedName, insn.reference.target, use);
        if (!chosen.empty()) {
            name = chosen;
        } else if (insn.namedLiteral) {
            shown.namedLiteral = false; // the literal as its bytes
            textChanged = true;
        } else if (insn.isGto) {
            gtoForm = false;
        } else {
            return fallBackToBytes(w, line, label, comment);
        }
    }
    if (form == FORM_IMM_MULTI && !gtoForm) {
        bool byName = insn.namedLiteral && !textChanged;
        drMustHash = byName ? literalRoom(drp) == 1 : literalRoom(drp) < literalBytes;
        if (byName && drMustHash) {
            shown.namedLiteral = false;
            textChanged = true;
            drMustHash = literalRoom(drp) < literalBytes;
        }
    }

    // The prefixes the image has, in its order.
    const int prefixCount = insn.prefixBytes;
    const uint8_t* prefixes = insn.prefixes;
    bool drPrefixed = false, arPrefixed = false;
    for (int i = 0; i < prefixCount; ++i) (isArpByte(prefixes[i]) ? arPrefixed : drPrefixed) = true;

    const bool showsDr = form != FORM_JSB_INDEXED && formTakesDr(form);
    const bool showsAr = formTakesAr(form);
    RegisterPlan dr = planRegister(showsDr, drp, drPrefixed, believed.drp, drMustHash);
    RegisterPlan ar = planRegister(showsAr, arp, arPrefixed, believed.arp, false);

    if (insn.isGto && (dr.hash || drp != DRP_OF_GTO)) gtoForm = false;
    if (insn.isGto && !gtoForm) {
        // As the load it is: LDM with the two bytes, R# where the register cannot be
        // written as it is.
        shown.isGto = false;
        shown.namedLiteral = false;
        textChanged = true;
        dr = planRegister(true, drp, drPrefixed, believed.drp, literalRoom(drp) < WORD_BYTES);
    }

    // Prefixes from lines of their own come first, in the image's order; the assembler
    // writes the others after them, DRP before ARP.
    auto planOf = [&](uint8_t prefix) -> RegisterPlan& { return isArpByte(prefix) ? ar : dr; };
    if (prefixCount == 2) {
        if (planOf(prefixes[1]).ownLine) planOf(prefixes[0]).ownLine = true;
        if (dr.lineWrites() && ar.lineWrites() && isArpByte(prefixes[0])) ar.ownLine = true;
    }

    // R# (X#) where a register must not bring its prefix.
    if (!gtoForm) {
        if (ar.hash) hideRegister(shown, false);
        if (dr.hash) hideRegister(shown, true);
    }

    std::string_view lineLabel = label;
    for (int i = 0; i < prefixCount; ++i) {
        if (!planOf(prefixes[i]).ownLine) continue;
        writePrefixLine(w, prefixes[i], lineLabel);
        lineLabel = {};
    }
    startStatement(w.registers, !lineLabel.empty(), opcode == OPCODE_JMP);
    if (dr.lineWrites()) w.registers.drp = dr.value;
    if (ar.lineWrites()) w.registers.arp = ar.value;
    if (insn.isGto && gtoForm) w.registers.drp = DRP_OF_GTO;
    if (form == FORM_JSB_DIRECT || form == FORM_JSB_INDEXED || opcode == OPCODE_PAD) w.registers.forgetAtNext = true;

    std::string text;
    appendInstructionText(text, shown, name);
    Comment kept = textChanged ? keptText(original, comment) : comment;
    w.out.push_back(sourceLine(lineLabel, text, &kept));
}

// One code or data line.
void writeItem(ExactWriter& w, const BodyLine& line, std::string_view label, const Comment& comment) {
    if (line.end > static_cast<int64_t>(w.image.size)) {
        // The item runs past the image's end: only the image's bytes.
        bool zeros = true;
        for (int64_t i = line.first; i < w.image.size; ++i) zeros = zeros && imageByte(w.image, i) == 0;
        if (line.kind == KIND_BSZ && zeros) {
            startStatement(w.registers, !label.empty(), false);
            std::string text = "BSZ  ";
            appendOctal(text, static_cast<uint32_t>(w.image.size - line.first));
            return writeAsIs(w, label, text, comment);
        }
        return fallBackToBytes(w, line, label, comment);
    }
    switch (line.kind) {
    case KIND_BYT:
        startStatement(w.registers, !label.empty(), false);
        return writeAsIs(w, label, itemText(w, line), comment);
    case KIND_ASC:
    case KIND_ASP: {
        std::string text = textItem(w.image, line.first, line.end, line.kind == KIND_ASP);
        if (text.empty()) return fallBackToBytes(w, line, label, comment);
        startStatement(w.registers, !label.empty(), false);
        return writeAsIs(w, label, text, text == itemText(w, line) ? comment : keptText(itemText(w, line), comment));
    }
    case KIND_BSZ:
        for (int64_t i = line.first; i < line.end; ++i)
            if (imageByte(w.image, i) != 0) return fallBackToBytes(w, line, label, comment);
        startStatement(w.registers, !label.empty(), false);
        return writeAsIs(w, label, itemText(w, line), comment);
    case KIND_DEF: {
        char digits[OCTAL_DIGITS_MAX];
        std::string name = nameFor(w.symbols, shownName(line.name, line.reference.target, digits),
                                   line.reference.target, USE_ADDRESS);
        if (name.empty()) return fallBackToBytes(w, line, label, comment);
        startStatement(w.registers, !label.empty(), false);
        return writeAsIs(w, label, itemText(w, line, name), comment);
    }
    case KIND_DRP: {
        uint8_t byte = imageByte(w.image, line.first);
        if (!isPrefixByte(byte)) return fallBackToBytes(w, line, label, comment);
        writePrefixLine(w, byte, label);
        w.out.back() = sourceLine(label, itemText(w, line), &comment);
        return;
    }
    case KIND_COD:
    case KIND_COM:
    case KIND_LAB:
    case KIND_DAD:
    case KIND_EQU:
        return writeInstruction(w, line, label, comment);
    }
}

// ---------------------------------------------------------------------------------------
// The frame

// The symbol lines of the listing that the assembler takes; one that it would refuse (a
// name it does not take, or one defined already) stays as a full-line comment.
void writeSymbolLines(ExactWriter& w, AnnotationKind kind) {
    const Options& options = w.inputs.options;
    for (const Annotation* symbol : symbolBlock(w.inputs.annotations, kind)) {
        Annotation shown = *symbol;
        std::string comment = plainText(symbol->comment);
        shown.comment = comment;
        std::string line;
        symbolLine(line, shown, true);
        if (assemblerName(symbol->label) && w.symbols.defined.count(symbol->label) == 0) {
            w.symbols.defined.emplace(symbol->label, Definition{static_cast<uint16_t>(keyAddress(symbol->key)), false});
            w.out.push_back(line);
        } else if (!options.deleteComments) {
            w.out.push_back(std::string(COLUMN_LABEL, ' ') + "! " + plainText(line.substr(COLUMN_LABEL)));
        }
    }
}

// ABS for a ROM; for a binary program NAM where the assembler rebuilds the header (at
// address 0, or behind ABS above 77777), else ABS and the header's bytes.
void writeHeader(ExactWriter& w) {
    const ProgramImage& image = w.image;
    const Options& options = w.inputs.options;
    std::string abs = formatText("ABS %o", image.base);
    if (options.isRom) {
        w.out.push_back(frameLine("", abs));
        return;
    }
    constexpr uint32_t NAM_AFTER_ABS = 0100000;
    std::string nam = namLine(image, options.model85);
    if (!nam.empty() && (image.base == 0 || image.base >= NAM_AFTER_ABS)) {
        if (image.base != 0) w.out.push_back(frameLine("", abs));
        w.relativeGto = image.base == 0;
        w.out.push_back(frameLine("", nam));
        return;
    }
    w.out.push_back(frameLine("", abs));
    Comment none;
    writeBytes(w, 0, std::min<int64_t>(BPGM_HEADER_SIZE, image.size), {}, none);
}

} // namespace

void writeExactSource(DecodeInputs& inputs, OutputFile& output) {
    const Options& options = inputs.options;
    const ProgramImage& image = inputs.image;
    const uint32_t start = bodyStart(image, options.isRom);
    std::vector<BodyLine> body = readWholeBody(inputs, start);

    ExactWriter w{inputs, image, {}, {}, false, {}};
    writeSymbolLines(w, KIND_DAD);
    writeSymbolLines(w, KIND_EQU);
    std::vector<std::string> symbolLines = std::move(w.out);
    w.out.clear();

    // The body's labels, as the assembler would enter them: one it does not take or has
    // already is left out of the label column and kept in the comment.
    std::vector<bool> keepLabel(body.size(), false);
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i].isComment) continue;
        std::string label = labelOf(body[i]);
        if (label.empty()) continue;
        if (assemblerName(label) && w.symbols.defined.count(label) == 0) {
            uint16_t address = static_cast<uint16_t>(image.base + body[i].first);
            w.symbols.defined.emplace(label, Definition{address, true});
            keepLabel[i] = true;
        }
    }

    writeHeader(w);
    for (size_t i = 0; i < body.size(); ++i) {
        const BodyLine& line = body[i];
        if (line.isComment) {
            w.out.push_back(std::string(COLUMN_LABEL, ' ') + plainText("! " + std::string(line.record->comment)));
            continue;
        }
        std::string label = labelOf(line);
        Comment comment = commentOf(options, line);
        if (!label.empty() && !keepLabel[i]) {
            comment.present = true;
            comment.text = "label " + plainText(label) + (comment.text.empty() ? "" : " -- " + comment.text);
            label.clear();
        }
        writeItem(w, line, label, comment);
    }

    for (const std::string& line : symbolLines) writeLine(output, options, line);
    if (!w.symbols.added.empty() && !options.deleteComments)
        writeLine(output, options, std::string(COLUMN_LABEL, ' ') + "! Names the source uses beyond its own");
    for (const auto& [name, value] : w.symbols.added) {
        Annotation symbol;
        symbol.kind = KIND_DAD;
        copyName(symbol.label, name.c_str());
        symbol.key = keyAt(value, 0);
        std::string line;
        symbolLine(line, symbol, true);
        writeLine(output, options, line);
    }
    for (const std::string& line : w.out) writeLine(output, options, line);
    writeLine(output, options, finLine(true));
}
