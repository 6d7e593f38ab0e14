// The undecided runs of the analysis: found from the map, and marked in the listing with a
// full-line comment before each run's first line, after the comments the line has.
#include "analysis/undecided.h"

#include <gtest/gtest.h>

#include "base/console.h"
#include "run/run.h"

namespace {

TEST(Undecided, RunsOfFreeBytesOfTheBody) {
    ProgramImage image;
    image.base = 060000;
    ImageMap map = makeImageMap(12);
    // free: 0-1 (before the body), 4-5, 7, 10-11 (the image's end)
    for (int o : {2, 3, 6, 8, 9}) map.role[static_cast<size_t>(o)] = ROLE_CODE;
    std::vector<UndecidedRun> runs = undecidedRuns(map, image, 2);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].first, 060004u);
    EXPECT_EQ(runs[0].last, 060005u);
    EXPECT_EQ(runs[1].first, 060007u);
    EXPECT_EQ(runs[1].last, 060007u);
    EXPECT_EQ(runs[2].first, 060012u);
    EXPECT_EQ(runs[2].last, 060013u);
    EXPECT_EQ(undecidedComment(runs[0]), "undecided: no path of the analysis reaches 60004-60005");
    EXPECT_TRUE(undecidedRuns(makeImageMap(0), image, 0).empty());
}

TEST(Undecided, MarkStandsAfterTheLinesOwnComments) {
    ::Run run;
    insertAnnotation(run.annotations, run.options, KIND_COM, 0, "", keyAt(060004, 0), "the user's", 0);
    DecodeInputs inputs = decodeInputs(run);
    markUndecided(inputs, {{060004, 060005}, {060007, 060007}});
    std::vector<std::string> comments;
    for (const Annotation* record = run.annotations.head; record != nullptr; record = record->next) {
        EXPECT_EQ(record->kind, KIND_COM);
        EXPECT_EQ(record->aux, keySeq(record->key));
        comments.push_back(formatText("%o:%u ", keyAddress(record->key), keySeq(record->key)) +
                           std::string(record->comment));
    }
    EXPECT_EQ(comments, (std::vector<std::string>{
                            "60004:0 the user's",
                            "60004:1 undecided: no path of the analysis reaches 60004-60005",
                            "60007:0 undecided: no path of the analysis reaches 60007-60007",
                        }));
}

} // namespace
