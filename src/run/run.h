// The state of one run: the settings, the image, the globals table and the annotations.
// Every step of the run takes what it needs from here, so a test can build a fresh one.
#pragma once

#include <string>

#include "annotations/annotation_list.h"
#include "inputs/globals.h"
#include "inputs/program_image.h"
#include "run/options.h"

struct Run {
    Options options;
    std::string inputName;   // the machine-code file as written on the command line
    std::string listingName; // the listing's name
    ProgramImage image;
    GlobalTable globals;
    AnnotationList annotations;
};
