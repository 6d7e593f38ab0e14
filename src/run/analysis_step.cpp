// --analyze in a run.
#include "run/analysis_step.h"

#include "analysis/analyze.h"
#include "analysis/undecided.h"
#include "analysis/user_work.h"
#include "base/console.h"
#include "inputs/machine.h"

namespace {

// The console names where this many undecided regions start; the listing marks them all.
constexpr size_t REGIONS_NAMED = 3;

} // namespace

void analysisStep(Run& run, bool firstRun) {
    if (!run.options.analyze) return;
    // Taken from the listing's record, the option says how the listing was made: the
    // listing is analysed again only when the command line asks for it.
    if (!firstRun && !run.given.analyze) return;
    DecodeInputs inputs = decodeInputs(run);
    const int64_t first = bodyStart(run.image, run.options.isRom) - run.image.base;
    // A first run's seeded names and comments are the user's as much as the user's own.
    UserWork user = takeUserWork(inputs);
    FlowCache cache;
    const ImageMap map = analyzeImage(inputs, cache, user);
    // A label the user put on bytes that the flow could not follow from: the user may know
    // better, and a .cod line says so.
    for (int64_t offset : user.unfollowed) {
        if (!run.options.warnings) break;
        const uint32_t address = static_cast<uint32_t>(run.image.base + offset) & HIGHEST_ADDRESS;
        const Annotation* record = labelledAt(run.annotations, address);
        report("WARNING at %o: a path from %s runs into data or into the middle of an instruction; it is not followed (.cod %o "
               "makes it code)\r\n",
               static_cast<unsigned>(address), record != nullptr ? record->label : "the label",
               static_cast<unsigned>(address));
    }
    const RoleCounts counts = countRoles(map, first);
    const std::vector<UndecidedRun> runs = undecidedRuns(map, run.image, first);
    markUndecided(inputs, runs);
    if (!run.options.warnings) return;
    std::string where;
    if (!runs.empty()) {
        where = formatText(" in %u region%s:", static_cast<unsigned>(runs.size()), runs.size() == 1 ? "" : "s");
        for (size_t i = 0; i < runs.size() && i < REGIONS_NAMED; ++i)
            where += formatText("%s %o", i == 0 ? "" : ",", static_cast<unsigned>(runs[i].first));
        if (runs.size() > REGIONS_NAMED) where += ", ...";
    }
    report("Analysis: %u bytes code, %u text, %u other data, %u undecided%s\r\n",
           static_cast<unsigned>(counts.code), static_cast<unsigned>(counts.text),
           static_cast<unsigned>(counts.data), static_cast<unsigned>(counts.free), where.c_str());
}
