// Reads a listing (or the seed text) back into the annotation list.
#pragma once

#include <cstddef>

#include "annotations/annotation_list.h"
#include "base/options.h"
#include "inputs/program_image.h"
#include "inputs/text_lines.h"

// Adds what the text says to the annotations. text[length] must be a zero byte; the text
// is cut into lines in place.
void readListing(AnnotationList& annotations, const Options& options, const ProgramImage& image,
                 char* text, size_t length);
