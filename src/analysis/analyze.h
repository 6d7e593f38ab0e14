// --analyze: a first listing that knows code from data. The flow is followed from the
// image's entry points (the header's routines, the reset and interrupt vectors of a system
// ROM, every global of the model inside the image), what it never reaches is classified by
// its bytes, and all of it goes into the annotation list as the records a user would have
// written: region directives, the register pointers where the flow sets them, labels. The
// listing writes them as dot commands, so the next run reads them back like the user's own.
#pragma once

#include <string>

#include "analysis/flow.h"
#include "analysis/image_map.h"
#include "disasm/disasm_state.h"

// Of a first run's seed text, the lines that name and comment (.lab and .eol): the regions
// are the analysis's to decide.
std::string namesAndComments(const std::string& seedText);

// Analyzes the image and adds what it finds to the annotation list (read from the seed's
// names and comments before), then labels every entry point and every target of a line,
// and settles the records until the body decodes as the flow reads it: each reached
// instruction and each data item at a line start of its own, with the register pointers
// the flow carries into it. Returns the map with the bytes' roles as written.
ImageMap analyzeImage(DecodeInputs& inputs);
// The same with the flow's cache given: its keepProofs is followed, and its counts show the
// walks' work.
ImageMap analyzeImage(DecodeInputs& inputs, FlowCache& cache);
// The analysis of a listing analysed again: the user's work (taken out of the list before,
// user_work.h) stands as written, and its code regions and labels are followed too
// (the labels that could not be are noted in it).
struct UserWork;
ImageMap analyzeImage(DecodeInputs& inputs, FlowCache& cache, UserWork& user);
