// The report of a carry, written beside the new listing: how the old body's lines map
// onto the new one's, as ranges; what could not be carried, by the unmatched ranges of
// both sides; and where the new listing's own annotations stood in the way.
#pragma once

#include <string>
#include <vector>

#include "analysis/carry_items.h"
#include "analysis/carry_match.h"

struct CarryReportSides {
    const std::string& oldListing; // the old listing's name
    const std::string& newInput;   // the new image's
    const std::vector<CarryLine>& oldLines;
    const std::vector<CarryLine>& newLines;
    const CarryMatch& match;
    const CarryOutcome& outcome;
};

// The report's text, every line ending in CR LF.
std::string carryReportText(const CarryReportSides& sides);

// The console's one line about the carry, with its CR LF; `reportName` is the report's.
std::string carrySummaryLine(const CarryReportSides& sides, const std::string& reportName);
