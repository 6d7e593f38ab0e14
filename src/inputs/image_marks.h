// What a ROM image shows by its own bytes about the window and the model it was made for:
// an option ROM's header, a system ROM's calls into its own window, and calls of system
// routines that only one model has. A run compares it with its options (the hint line).
#pragma once

#include <cstdint>

#include "inputs/program_image.h"

enum ImageKind : uint8_t {
    IMAGE_UNKNOWN,    // nothing in the image says where it belongs
    IMAGE_OPTION_ROM, // number, complement and five table words in the window at 60000
    IMAGE_SYSTEM_ROM, // no such header, and most of its calls go into one system window
};

enum ImageModel : uint8_t {
    MODEL_UNKNOWN,
    MODEL_HP85,
    MODEL_HP87,
};

struct ImageMarks {
    ImageKind kind = IMAGE_UNKNOWN;
    int window = -1; // the window (0 to 3, as Options.baseIndex) it belongs in; -1: not shown
    ImageModel model = MODEL_UNKNOWN;
    uint8_t romNumber = 0; // an option ROM's number
};

// Reads the marks of a ROM image of at most one window's size (8 KB); a larger image (a
// dump of several ROMs, say) shows nothing.
ImageMarks readImageMarks(const ProgramImage& image);
