// The state of one run: the settings, the image, the globals table and the annotations.
// The run sequence hands each step the parts it needs; a test can build a fresh one.
#pragma once

#include <string>

#include "annotations/annotation_list.h"
#include "base/options.h"
#include "disasm/disasm_state.h"
#include "inputs/globals.h"
#include "inputs/program_image.h"

// Which of the settings that a listing records the command line gave, as typed ("" for
// none): a later run takes the listing's own where the command line gives none.
struct GivenOptions {
    std::string model;  // -85 or -87
    std::string window; // -a1 to -a4, -r, -b (all that were taken, in order)
    bool names = false; // --system-globals or --globals
    bool analyze = false;
};

struct Run {
    Options options;
    GivenOptions given;
    std::string inputName;   // the machine-code file as written on the command line
    std::string listingName; // the listing's name
    ProgramImage image;
    GlobalTable globals;
    AnnotationList annotations;
};

// What decoding the body takes from the run.
inline DecodeInputs decodeInputs(Run& run) {
    return {run.options, run.image, run.globals, run.annotations};
}
