/*
 * Finds the stretches of the image that are still free and outside the user's regions, and puts a
 * comment record at each one's start. Runs are searched as image offsets but handed on as
 * inclusive addresses, from which markUndecided builds its keys.
 */
#include "analysis/undecided.h"

#include "base/console.h"
#include "inputs/machine.h"

std::vector<UndecidedRun> undecidedRuns(const ImageMap& map, const ProgramImage& image, int64_t first) {
    std::vector<UndecidedRun> runs;
    const int64_t size = static_cast<int64_t>(map.role.size());
    // The user's regions are decided: the user wrote them.
    auto undecided = [&](int64_t o) {
        const size_t at = static_cast<size_t>(o);
        return map.role[at] == ROLE_FREE && map.userRegion[at] == USER_NONE;
    };
    for (int64_t o = first < 0 ? 0 : first; o < size; ++o) {
        if (!undecided(o)) continue;
        int64_t end = o;
        while (end + 1 < size && undecided(end + 1)) ++end;
        // With base 060000 octal, free offsets 4 to 6 become the run 60004-60006.
        runs.push_back({static_cast<uint32_t>((image.base + o) & HIGHEST_ADDRESS),
                        static_cast<uint32_t>((image.base + end) & HIGHEST_ADDRESS)});
        o = end;
    }
    return runs;
}

std::string undecidedComment(const UndecidedRun& run) {
    return formatText("undecided: no path of the analysis reaches %o-%o", static_cast<unsigned>(run.first),
                      static_cast<unsigned>(run.last));
}

void markUndecided(DecodeInputs& inputs, const std::vector<UndecidedRun>& runs) {
    AnnotationList& list = inputs.annotations;
    for (const UndecidedRun& run : runs) {
        // Stops at SEQ_COMMENT_LAST even if that is taken; the list then links the new record
        // after those with the same key.
        uint32_t seq = 0;
        while (seq < SEQ_COMMENT_LAST && findAtKey(list, keyAt(run.first, seq)) != nullptr) ++seq;
        Annotation* record = insertAnnotation(list, inputs.options, KIND_COM, 0, "", keyAt(run.first, seq),
                                              undecidedComment(run), static_cast<uint16_t>(seq));
        // The mark lets takeUserWork remove the comment before the next analysis.
        if (record != nullptr) record->made |= MADE_COMMENT;
    }
}
