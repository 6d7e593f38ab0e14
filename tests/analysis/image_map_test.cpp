// The map's trials: a trial that is taken back leaves every field of every byte as it
// stood before it, however often the trial changed a byte, and a kept trial keeps all it
// changed; trial after trial on the same map.
#include "analysis/image_map.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int64_t SIZE = 64;

// Every field of every byte, in one comparable value per byte.
std::vector<std::vector<int>> fields(const ImageMap& map) {
    std::vector<std::vector<int>> all;
    for (size_t at = 0; at < static_cast<size_t>(map.size); ++at) {
        all.push_back({map.role[at], map.itemStart[at], map.dataKind[at], map.dataCount[at],
                       map.definitionOfRom[at], map.codeLength[at], map.prefixBytes[at], map.lonePrefix[at],
                       map.arp[at], map.drp[at], map.isTarget[at], map.pinned[at]});
    }
    return all;
}

// Changes one field of a byte, saving the byte first as the flow does.
void changeOneField(ImageMap& map, std::mt19937& rng) {
    const int64_t offset = static_cast<int64_t>(rng() % SIZE);
    const size_t at = static_cast<size_t>(offset);
    const uint8_t value = static_cast<uint8_t>(rng());
    keepForUndo(map, offset, offset + 1);
    switch (rng() % 12) {
    case 0: map.role[at] = value % 3; break;
    case 1: map.itemStart[at] = !map.itemStart[at]; break;
    case 2: map.dataKind[at] = value; break;
    case 3: map.dataCount[at] = static_cast<uint16_t>(value * 257); break;
    case 4: map.definitionOfRom[at] = !map.definitionOfRom[at]; break;
    case 5: map.codeLength[at] = value; break;
    case 6: map.prefixBytes[at] = value; break;
    case 7: map.lonePrefix[at] = !map.lonePrefix[at]; break;
    case 8: map.arp[at] = value; break;
    case 9: map.drp[at] = value; break;
    case 10: map.isTarget[at] = !map.isTarget[at]; break;
    default: map.pinned[at] = !map.pinned[at]; break;
    }
}

TEST(ImageMapTest, ATrialTakenBackLeavesEveryByteAsItStood) {
    ImageMap map = makeImageMap(SIZE);
    std::mt19937 rng(29);
    for (int trial = 0; trial < 200; ++trial) {
        const auto before = fields(map);
        const bool takeBack = trial % 3 != 0;
        startTrial(map);
        const int changes = static_cast<int>(rng() % 40);
        for (int i = 0; i < changes; ++i) changeOneField(map, rng);
        // Data claimed over free bytes, as a walk claims a table's words.
        const int64_t offset = static_cast<int64_t>(rng() % (SIZE - 2));
        claimData(map, offset, 2, KIND_DEF, 0, true);
        const auto changed = fields(map);
        endTrial(map, takeBack);
        ASSERT_EQ(fields(map), takeBack ? before : changed) << "trial " << trial;
    }
}

// Outside a trial nothing is kept, and a change stays.
TEST(ImageMapTest, ChangesOutsideATrialStay) {
    ImageMap map = makeImageMap(SIZE);
    keepForUndo(map, 0, SIZE);
    map.arp[5] = 7;
    startTrial(map);
    endTrial(map, true);
    EXPECT_EQ(map.arp[5], 7);
    EXPECT_TRUE(map.undo.saved.empty());
}

} // namespace
