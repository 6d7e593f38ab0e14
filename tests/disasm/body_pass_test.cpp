// Which references of a pass over the body want a label, and where their targets fall.
#include "disasm/body_pass.h"

#include <gtest/gtest.h>

namespace {

struct TargetCase {
    const char* what;
    LineReference reference;
    bool atLineStart;
    bool insideLine;
};

// Which references want a label, and where their targets fall: the body runs from 100 to
// 200, its lines start at 100, 102 and 105.
TEST(BodyTargets, TargetsSortedByWhereTheyFall) {
    const TargetCase cases[] = {
        {"JumpToALineStart", {0100, 0102, REF_JUMP, NOT_NAMED}, true, false},
        {"JsbIntoALine", {0100, 0103, REF_JSB, NOT_NAMED}, false, true},
        {"AlreadyLabelled", {0100, 0102, REF_GTO, NAMED_BY_LABEL}, false, false},
        {"NamedByAGlobal", {0100, 0102, REF_DIRECT, NAMED_BY_GLOBAL}, false, false},
        {"ForcedName", {0100, 0102, REF_INDEXED, NAMED_OTHERWISE}, false, false},
        {"LiteralValue", {0100, 0102, REF_LITERAL, NOT_NAMED}, false, false},
        {"BeforeTheBody", {0100, 077, REF_DEF, NOT_NAMED}, false, false},
        {"AfterTheBody", {0100, 0200, REF_DEF, NOT_NAMED}, false, false},
    };
    for (const TargetCase& c : cases) {
        LineReferences lines;
        lines.lineStarts = {0100, 0102, 0105};
        lines.references = {c.reference, c.reference}; // twice: counted once
        BodyTargets targets = findBodyTargets(lines, 0100, 0200);
        EXPECT_EQ(targets.atLineStart.size(), c.atLineStart ? 1u : 0u) << c.what;
        EXPECT_EQ(targets.insideLine, c.insideLine ? 1u : 0u) << c.what;
    }
}

} // namespace
