// --analyze in a run.
#include "run/analysis_step.h"

#include "analysis/analyze.h"
#include "analysis/undecided.h"
#include "base/console.h"

namespace {

// The console names where this many undecided regions start; the listing marks them all.
constexpr size_t REGIONS_NAMED = 3;

} // namespace

void analysisStep(Run& run, bool firstRun) {
    if (!run.options.analyze) return;
    if (!firstRun) {
        // Taken from the listing's record, it is what made the listing: nothing to say.
        if (run.given.analyze && run.options.warnings)
            report("WARNING: --analyze applies to a first run; the listing's annotations stand\r\n");
        return;
    }
    DecodeInputs inputs = decodeInputs(run);
    const int64_t first = bodyStart(run.image, run.options.isRom) - run.image.base;
    const ImageMap map = analyzeImage(inputs);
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
