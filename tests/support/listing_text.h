// Listings as tests expect them, written out independently of the code that writes them:
// the fixed opening that every listing starts with, and the lines of a listing text.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string> HELP_BLOCK = {
    ".dis =========================================================================",
    ".dis The KORVAND program assumes that:",
    ".dis   1) WhiteSpace at the start of lines is discardable.",
    ".dis   2) If the first character on a line is a '.' the line is a DOT COMMAND.",
    ".dis   3) If the first character is a ':' is a DAD or EQU.",
    ".dis   4) Any line starting with a digit is a line of object/source code.",
    ".dis   3) All other lines are full-line comments.  If the first non-WhiteSpace",
    ".dis      character is not a '!' then a '!' is added.  Full-line comments are",
    ".dis      automatically indented to the normal 'label' column.",
    ".dis   4) For HP-85, code LABELS are 1 to 6 characters long and begin in",
    ".dis      column 25 (the column immediately after the ':' column).  For HP-87,",
    ".dis      code LABELS are 1 to 8 characters long.",
    ".dis   5) Actual code starts after WhiteSpace after any LABEL (or non-label).",
    ".dis   6) End-of-line comments start after the first '!' character that has a",
    ".dis       WhiteSpace character BEFORE it, AFTER the source code.",
    ".dis   7) All DADs and EQUs are moved to the start of the file, and there can",
    ".dis      be NO full-line comments mixed in with them.  Sorry about that.",
    ".dis DOT ('.') COMMANDS can be placed anywhere, each on its own line.",
    ".dis",
    ".dis NOTE: All .dis lines are discarded, although this 'help' block is",
    ".dis   reinserted each time (so deleting it won't work).  All other",
    ".dis   DOT-COMMANDS are moved to the end of the file during processing and are",
    ".dis   sorted in increasing address order.",
    ".dis =========================================================================",
};

// Title (with `time` in place of the date and time), help block and separator.
std::vector<std::string> listingOpening(const std::string& inputName,
                                        const std::string& time = "<time>");

// A number in octal, as the listing writes counts and values; an address as the body
// writes it, six octal digits.
std::string octal(unsigned value);
std::string address6(unsigned value);

// The lines of a text whose lines each end in CR LF; a last line without CR LF counts too.
std::vector<std::string> splitCrlf(const std::string& text);
