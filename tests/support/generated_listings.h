// The generator of the round-trip test: images of every kind (ROMs in any window, seeded
// or not, binary programs of both models, with globals files) and edits of their first
// listing as a user might make them (labels, comments, deleted and doubled lines, dot
// commands and symbol lines at random places). Shared by the tests that run the tool on
// generated inputs.
//
// Left out by design:
// - Image bytes 042 and 242 (a '"', also as the last byte of an ASP text): an ASC or ASP
//   text holding a '"' followed by blanks and a '!' cannot be told from the end of the
//   text and a comment.
// - Names (labels, symbols, forced names) with blanks, '!', '"' or ':', longer than 8
//   characters or equal to another name ignoring case: these are not names.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/tool_runner.h"

using Rng = std::mt19937;

struct Input {
    std::vector<uint8_t> file;
    std::vector<std::string> args; // options; the file name goes last
    unsigned base = 0;             // address of the image's first byte
    unsigned bodyStart = 0;
    unsigned bodyEnd = 0; // first address after the image
    std::string globalsName;
    std::string globals;                  // empty: no globals file
    std::vector<std::string> globalNames; // names in the globals file
    std::vector<unsigned> lineAddresses;  // of the first listing's body lines
};

// A random input: the image, its options and globals file.
Input makeInput(Rng& rng);

enum EditKind {
    EDIT_LABEL,           // the label column of a code line
    EDIT_COMMENT,         // a comment added at the end of a code line
    EDIT_COMMENT_REWRITE, // the comment of a code line replaced
    EDIT_DUPLICATE,       // a code line written twice, the copy with a label
    EDIT_DELETE,          // a line deleted
    EDIT_INSERT,          // a line put in front of a line
    EDIT_APPEND,          // a line added at the end
};
extern const char* const EDIT_NAMES[];

struct Edit {
    EditKind kind;
    size_t line; // index in the first listing; an insertion goes in front of it
    std::string text;
};

// The edited listing: the first listing's lines with these edits applied.
std::string applyEdits(const std::vector<std::string>& lines, const std::vector<Edit>& edits);

struct Layout {
    size_t header = 0; // the ABS or NAM line
    size_t fin = 0;
    std::vector<size_t> code; // body lines with an address
};

Layout layoutOf(const std::vector<std::string>& lines);

// Random edits of a first listing of the input.
std::vector<Edit> makeEdits(Rng& rng, const Input& s, const std::vector<std::string>& lines);

// The first run on a generated input: the image (as "prog") and its globals file written
// into the folder, the tool run with the input's options, and the listing's lines. The
// addresses of its code lines go into `s.lineAddresses`, where the edits are made.
struct FirstRun {
    ToolResult result;
    std::vector<std::string> lines;
};
FirstRun runFirst(const ScratchDir& dir, Input& s);

// The seeds of a generated test: `fixed`, or with the environment variable `variable` set
// to N the seeds 1 to N, for a longer search by hand.
std::vector<unsigned> generatorSeeds(const char* variable, const std::vector<unsigned>& fixed);
