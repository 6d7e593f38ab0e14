// --analyze in a run.
#include "run/analysis_step.h"

#include "analysis/analyze.h"
#include "base/console.h"

void analysisStep(Run& run, bool firstRun) {
    if (!run.options.analyze) return;
    if (!firstRun) {
        // Taken from the listing's record, it is what made the listing: nothing to say.
        if (run.given.analyze && run.options.warnings)
            report("WARNING: --analyze applies to a first run; the listing's annotations stand\r\n");
        return;
    }
    DecodeInputs inputs = decodeInputs(run);
    const RoleCounts counts = countRoles(analyzeImage(inputs), bodyStart(run.image, run.options.isRom) - run.image.base);
    if (run.options.warnings)
        report("Analysis: %u bytes code, %u text, %u other data, %u undecided\r\n",
               static_cast<unsigned>(counts.code), static_cast<unsigned>(counts.text),
               static_cast<unsigned>(counts.data), static_cast<unsigned>(counts.free));
}
