// Carrying the annotations of an old revision's listing onto the new revision's list, by
// the line match (carry_match.h): labels, end-of-line and full-line comments, region
// directives, forced names, GTO marks, assumed register pointers and symbol lines.
//
// The analysis's own parts of the old records are not carried: the new image's analysis
// makes its own. Where the new list already has a part of its own that says otherwise, it
// stays and the conflict is told; a part the analysis made there gives way. An item that
// is not sure gets a full-line comment just above its line, "carried? from OLD: why",
// which the user deletes once it is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/carry_match.h"
#include "annotations/annotation_list.h"
#include "base/options.h"
#include "inputs/program_image.h"

enum CarryItemKind : uint8_t {
    ITEM_LABEL,
    ITEM_COMMENT,      // an end-of-line comment
    ITEM_LINE_COMMENT, // a full-line comment
    ITEM_REGION,       // a region directive
    ITEM_FORCED_NAME,
    ITEM_GTO,
    ITEM_REGISTERS,    // the ARP and DRP assumed at the line
    ITEM_SYMBOL,       // a DAD or EQU line
};
constexpr size_t CARRY_ITEM_KINDS = ITEM_SYMBOL + 1;

// The word for the kind, as the report writes it.
const char* carryItemWord(CarryItemKind kind);

// Why an item is to be checked; CARRIED_SURE for one that is not.
enum CarryDoubt : uint8_t {
    CARRIED_SURE,
    DOUBT_MASKED,      // its line matched only with the addresses masked
    DOUBT_ISLAND,      // its line is in a short match that shifts alone
    DOUBT_MOVED,       // the references that name it lead elsewhere than its line went
    DOUBT_VOTES_ONLY,  // its line matched nothing; the references that name it placed it
    DOUBT_VOTES_SPLIT, // the references that name it disagree
};

// The mark's text for the doubt (none for CARRIED_SURE).
const char* carryDoubtText(CarryDoubt doubt);

// The word a mark starts with, for the reader's search.
constexpr const char* CARRY_MARK = "carried?";

struct CarryItem {
    uint32_t oldAddress = 0;
    CarryItemKind kind = ITEM_LABEL;
    std::string text; // the label, comment, or directive as a dot command writes it
};

struct CarryConflict {
    CarryItem item;
    uint32_t newAddress = 0;
    std::string kept; // what the new list has instead
};

struct CarryOutcome {
    size_t carried[CARRY_ITEM_KINDS] = {}; // placed, or already there
    size_t toCheck = 0;                    // of them, those marked
    std::vector<CarryItem> notCarried;     // in the old list's order
    std::vector<CarryConflict> conflicts;
};

// What one call carries: the region directives first, since they change how the new
// body's lines fall (the lines are then matched again), then the rest.
enum CarryPart : uint8_t { CARRY_REGIONS, CARRY_REST };

// The two sides as the carry reads them: the old list is only read.
struct CarrySides {
    const AnnotationList& old;
    const std::vector<CarryLine>& oldLines;
    AnnotationList& now;
    const Options& nowOptions;
    const std::vector<CarryLine>& newLines;
    const CarryMatch& match;
    const ProgramImage& oldImage;
    const ProgramImage& newImage;
    CarryPart part = CARRY_REST;
};

// Carries the part onto the new list, adding to `outcome`.
void carryAnnotations(const CarrySides& sides, CarryOutcome& outcome);
