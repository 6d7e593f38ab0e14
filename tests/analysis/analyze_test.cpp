// The analysis over images whose body runs off the top of the address space.
#include "analysis/analyze.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "run/run.h"

namespace {

// A binary program placed at the very top of memory: its body wraps past 177777, so some
// of its lines start outside the image. The analysis must mark only the image's own bytes
// (a sanitizer build reports any access beyond the map).
TEST(Analyze, ABodyThatWrapsPastTheTopStaysInsideTheMap) {
    for (uint32_t base : {0177777u, 0177700u}) {
        ::Run run;
        run.options.isRom = false;
        run.image.bytes.assign(100, 0377);
        run.image.bytes.push_back(0);
        run.image.size = static_cast<uint32_t>(run.image.bytes.size());
        run.image.base = base;
        run.image.end = base + run.image.size;
        DecodeInputs inputs = decodeInputs(run);
        const ImageMap map = analyzeImage(inputs);
        EXPECT_EQ(map.size, static_cast<int64_t>(run.image.size)) << base;
    }
}

} // namespace
