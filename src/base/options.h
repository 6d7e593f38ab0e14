// The run's settings from the command line; set once, then only read.
#pragma once

#include <string>

struct Options {
    bool isRom = true;            // -r / -b / -aN: ROM image or binary program
    bool model85 = true;          // -85 / -87: which globals file, which BPGM header
    int baseIndex = 0;            // -a1..-a4 as 0..3: the ROM's address window
    bool sourceOnly = false;      // -s: write the numbered .src file instead of the listing
    bool markUncommented = false; // -c: put a '!' behind every line without a comment
    bool deleteComments = false;  // -d: drop comments
    bool warnLineLength = false;  // -l: warn about source lines of 80 characters or more
    bool warnings = true;         // -q clears it

    // The tool's own additions; none of them changes what the options above write.
    bool exactSource = false;    // -x: a source file that assembles back into the image's
                                 // bytes (sets sourceOnly too)
    bool labelTargets = false;   // --label-targets: label every line start that a line names
    bool analyze = false;        // --analyze: a first listing that follows the flow from the
                                 // image's entry points (sets labelTargets too)
    bool crossReference = false; // --xref: write NAME.xrf beside the listing
    bool systemGlobals = false;  // --system-globals: the built-in table of the run's model
    std::string globalsFile;     // --globals FILE: that file instead of the current folder's
    // --carry OLD: OLD's listing carried onto this image's new one; --carry-model: the
    // model OLD was listed for (0: the run's); --merge: carried onto the existing listing.
    std::string carryFrom;
    int carryModel = 0; // 85 or 87
    bool merge = false;
};
