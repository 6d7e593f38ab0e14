// Checks of a listing written with --label-targets and of its cross-reference, made from
// the written texts alone: the listing's lines are parsed here, independently of the code
// that wrote them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// One body line as the listing shows it.
struct ShownLine {
    std::string label;
    std::string mnemonic;
    std::string name;     // the operand that names an address or value; empty when none
    bool literal = false; // that operand is a literal value (LDM R26,=X), not an address
};

struct ShownListing {
    std::map<unsigned, ShownLine> body;     // by address
    std::map<std::string, unsigned> labels; // every label (column or .lab) at one address only
    std::set<unsigned> forced;              // addresses with a forced name or a ROM-number DEF
};

ShownListing parseShownListing(const std::string& listing);

// The addresses that the dot commands of a listing text force a name on (.feq, .fda,
// .fgl) or mark as definitions of a ROM (.def A 1).
void addForcedAddresses(const std::string& listing, std::set<unsigned>& forced);

struct ShownCrossReference {
    std::map<unsigned, std::string> names;         // address -> its name (may be empty)
    std::map<unsigned, std::set<unsigned>> lines;  // address -> the lines referring to it
    std::map<unsigned, std::set<std::string>> kinds; // address -> the kinds of its references
};

ShownCrossReference parseShownCrossReference(const std::string& xref);

// What is wrong, one text for each problem (none: all holds):
// - a "relative jump label needed" warning, or an operand that names an address, shows as a
//   number an address where a line starts;
// - a line names a label in an operand, and the cross-reference does not list it under that
//   label's address; or the cross-reference lists a line under a label that the line does
//   not name.
// Lines at `forced` addresses (besides the listing's own) and labels in `otherNames` (the
// globals' names, which name other values too) are left out.
std::vector<std::string> labelledListingProblems(const std::string& listing, const std::string& console,
                                                 const std::string& xref, std::set<unsigned> forced,
                                                 const std::set<std::string>& otherNames);
