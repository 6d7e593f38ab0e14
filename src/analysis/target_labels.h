// Labels for the addresses that lines refer to: a name made from the keyword where the
// keyword table leads to the routine, otherwise L and the address in octal; always a
// name the assembler takes, within the model's label length, and unique.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "annotations/annotation_list.h"
#include "disasm/disasm_state.h"
#include "base/options.h"
#include "inputs/globals.h"
#include "inputs/program_image.h"

// The longest label the model's assembler takes: 6 characters on the HP-85, 8 on the HP-87.
size_t labelLength(const Options& options);

// The name a routine gets from its keyword: the keyword's letters, digits and the marks
// # $ ?, in upper case, cut to leave room for the mark after it: "." for the runtime
// routine, "P" for the parse routine. Empty when the keyword gives no name that starts
// with a letter.
std::string keywordLabel(const std::string& keyword, bool parseRoutine, size_t length);

// L and the address in octal; where that is too long (an address from 100000 up under a
// 6-character limit), M and the address's low 15 bits in five octal digits.
std::string addressLabel(uint16_t address, size_t length);

// Where a label is given: the globals whose names it must not take, and the image whose
// window tells which of them name nothing there (globalOfAnotherRom).
struct LabelPlace {
    const GlobalTable& globals;
    const ProgramImage& image;
    bool isRom;
};

// The first of `name` and its variants that no record of the list carries and no global
// has (but one of another ROM in the image's window), ignoring case: a variant puts 1, 2,
// ... in place of the name's last characters, in front of the mark (the last character)
// of a keyword name. Empty when none is free.
std::string uniqueLabel(const AnnotationList& list, const LabelPlace& place, const std::string& name,
                        bool keepsMark, size_t length);

// Gives each address of `targets` (ascending, no repeats) that has no label a unique one:
// the keyword name where the keyword table names the routine there (the seeded keyword is
// still the comment of its runtime or parse-table word), otherwise the address name. The
// label goes to the address's record, or a new label record, with the `made` bits (the
// analysis's own: MADE_LABEL). Returns how many were given.
int labelTargets(AnnotationList& list, const Options& options, const ProgramImage& image,
                 const GlobalTable& globals, const std::vector<uint16_t>& targets, uint8_t made = 0);

// --label-targets: labels every address of the body that a line refers to and that starts
// a line, until no new one appears (a label changes how the lines after it decode, so it
// may expose new targets); only the lines a new label changes are decoded again. Then
// warns, unless warnings are off, of the targets that fall inside a line. In an analysed
// listing the labels are the analysis's own, which the next --analyze gives again.
void labelEveryTarget(DecodeInputs& inputs);
