// The carry's report file and its console line.
#include "output/carry_report.h"

#include <cstdint>

#include "base/console.h"

namespace {

// A count as formatText takes it on every system (the Windows C library knows no %zu).
unsigned count(size_t n) { return static_cast<unsigned>(n); }


constexpr const char* LINE_END = "\r\n";

// A run of matched lines, contiguous on both sides with one shift and one quality.
struct MappedRange {
    // The ends are exclusive; the report prints each less 1, as the last address covered.
    uint32_t oldFirst, oldEnd, newFirst, newEnd;
    bool masked;
};

// A line of length 0 counts as one address long, so that its range is not empty and the printed
// last address does not fall below the first: at 060000 it shows as 060000-060000.
uint32_t lineEnd(const CarryLine& line) { return line.address + (line.length == 0 ? 1 : line.length); }

// Takes the old lines in order and either lengthens the last range or opens another. Two-byte
// lines at 1000 and 1002 that moved to 1010 and 1012 give one range, printed as 1000-1003 ->
// 1010-1013.
std::vector<MappedRange> mappedRanges(const CarryReportSides& sides) {
    std::vector<MappedRange> ranges;
    const CarryMatch& match = sides.match;
    for (size_t i = 0; i < sides.oldLines.size(); ++i) {
        if (match.newOf[i] < 0) continue;
        const CarryLine& old = sides.oldLines[i];
        const CarryLine& now = sides.newLines[static_cast<size_t>(match.newOf[i])];
        const bool masked = match.quality[i] != MATCH_EXACT;
        if (!ranges.empty()) {
            MappedRange& last = ranges.back();
            // Both sides must adjoin: if only the old one did, bytes inserted between the new
            // lines would change the shift, and the single shift printed would be wrong for the
            // later line.
            if (last.oldEnd == old.address && last.newEnd == now.address && last.masked == masked) {
                last.oldEnd = lineEnd(old);
                last.newEnd = lineEnd(now);
                continue;
            }
        }
        ranges.push_back({old.address, lineEnd(old), now.address, lineEnd(now), masked});
    }
    return ranges;
}

// The lines of one side that lie between two matched lines.
struct Unmatched {
    size_t i0, i1, j0, j1; // half-open, old lines and new lines
};

std::vector<Unmatched> unmatchedRanges(const CarryReportSides& sides) {
    std::vector<Unmatched> gaps;
    size_t i0 = 0;
    size_t j0 = 0;
    const CarryMatch& match = sides.match;
    // Runs one step past the last old line, so that whatever follows the final match on either
    // side is closed as a gap too.
    for (size_t i = 0; i <= sides.oldLines.size(); ++i) {
        const bool end = i == sides.oldLines.size();
        if (!end && match.newOf[i] < 0) continue;
        const size_t j = end ? sides.newLines.size() : static_cast<size_t>(match.newOf[i]);
        if (i > i0 || j > j0) gaps.push_back({i0, i, j0, j});
        i0 = i + 1;
        j0 = j + 1;
    }
    return gaps;
}

// A gap may have lines on one side only; the other side then reads "none", which also keeps
// lines[end - 1] from being reached for an empty range.
std::string rangeText(const std::vector<CarryLine>& lines, size_t first, size_t end) {
    if (first >= end) return "none";
    return formatText("%06o-%06o", lines[first].address, lineEnd(lines[end - 1]) - 1);
}

// The sign is written apart because octal output takes unsigned values only: a shift of -8 becomes
// "-10", and no shift "+0".
std::string shiftText(int64_t shift) {
    return formatText("%c%llo", shift < 0 ? '-' : '+', static_cast<unsigned long long>(shift < 0 ? -shift : shift));
}

std::string itemLine(const CarryItem& item) {
    return formatText("    %06o %-9s %s%s", item.oldAddress, carryItemWord(item.kind), item.text.c_str(), LINE_END);
}

size_t sum(const size_t (&counts)[CARRY_ITEM_KINDS]) {
    size_t total = 0;
    for (size_t count : counts) total += count;
    return total;
}

} // namespace

std::string carryReportText(const CarryReportSides& sides) {
    const CarryMatch& match = sides.match;
    size_t exact = 0;
    size_t masked = 0;
    // Each comparison adds 0 or 1; a line of any other quality enters neither count.
    for (MatchQuality quality : match.quality) {
        exact += quality == MATCH_EXACT;
        masked += quality == MATCH_MASKED;
    }
    std::string text = formatText("Carry of %s onto %s%s", sides.oldListing.c_str(), sides.newInput.c_str(), LINE_END);
    text += formatText("Old lines: %u, matched %u with the same bytes and %u with addresses masked; new lines: %u%s",
                       count(sides.oldLines.size()), count(exact), count(masked), count(sides.newLines.size()),
                       LINE_END);
    text += LINE_END;
    text += formatText("Address map (old -> new, shift):%s", LINE_END);
    for (const MappedRange& range : mappedRanges(sides)) {
        text += formatText("  %06o-%06o -> %06o-%06o %s%s%s", range.oldFirst, range.oldEnd - 1, range.newFirst,
                           range.newEnd - 1,
                           shiftText(static_cast<int64_t>(range.newFirst) - range.oldFirst).c_str(),
                           range.masked ? " masked" : "", LINE_END);
    }

    const CarryOutcome& outcome = sides.outcome;
    // Marks the items already printed, so that each one appears once: under the first gap that
    // holds its address, or else in the "elsewhere" part.
    std::vector<bool> listed(outcome.notCarried.size(), false);
    text += LINE_END;
    text += formatText("Unmatched ranges, and what could not be carried from them:%s", LINE_END);
    for (const Unmatched& gap : unmatchedRanges(sides)) {
        text += formatText("  old %s  new %s%s", rangeText(sides.oldLines, gap.i0, gap.i1).c_str(),
                           rangeText(sides.newLines, gap.j0, gap.j1).c_str(), LINE_END);
        // Lines that are purely new have no old addresses to which an item could belong, and i1 -
        // 1 would not name a line of this gap.
        if (gap.i0 >= gap.i1) continue;
        const uint32_t first = sides.oldLines[gap.i0].address;
        const uint32_t end = lineEnd(sides.oldLines[gap.i1 - 1]);
        for (size_t k = 0; k < outcome.notCarried.size(); ++k) {
            const CarryItem& item = outcome.notCarried[k];
            if (listed[k] || item.oldAddress < first || item.oldAddress >= end) continue;
            text += itemLine(item);
            listed[k] = true;
        }
    }
    bool heading = false;
    for (size_t k = 0; k < outcome.notCarried.size(); ++k) {
        if (listed[k]) continue;
        // The heading is written in front of the first leftover item, and not at all when the gaps
        // took them all.
        if (!heading) text += formatText("  elsewhere (inside a matched line, or outside the body)%s", LINE_END);
        heading = true;
        text += itemLine(outcome.notCarried[k]);
    }

    text += LINE_END;
    text += formatText("Conflicts, where the new listing keeps its own:%s", LINE_END);
    for (const CarryConflict& conflict : outcome.conflicts) {
        text += formatText("    %06o -> %06o %-9s %s: %s%s", conflict.item.oldAddress, conflict.newAddress,
                           carryItemWord(conflict.item.kind), conflict.item.text.c_str(), conflict.kept.c_str(),
                           LINE_END);
    }
    return text;
}

std::string carrySummaryLine(const CarryReportSides& sides, const std::string& reportName) {
    const CarryOutcome& outcome = sides.outcome;
    const size_t labels = outcome.carried[ITEM_LABEL];
    const size_t comments = outcome.carried[ITEM_COMMENT] + outcome.carried[ITEM_LINE_COMMENT];
    // Found by subtraction, so a kind of item that is neither label nor comment is counted here
    // without being named: 10 carried with 4 labels and 3 comments leaves 3.
    const size_t others = sum(outcome.carried) - labels - comments;
    return formatText("Carried from %s: %u labels, %u comments, %u other items; %u marked %s to check, "
                      "%u not carried, %u conflicts (see %s)%s",
                      sides.oldListing.c_str(), count(labels), count(comments), count(others), count(outcome.toCheck),
                      CARRY_MARK, count(outcome.notCarried.size()), count(outcome.conflicts.size()),
                      reportName.c_str(), LINE_END);
}
