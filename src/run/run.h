// The state of one run: the settings, the image, the globals table and the annotations.
// The run sequence hands each step the parts it needs; a test can build a fresh one.
#pragma once

#include <string>

#include "annotations/annotation_list.h"
#include "base/options.h"
#include "disasm/disasm_state.h"
#include "inputs/globals.h"
#include "inputs/program_image.h"

struct Run {
    Options options;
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
