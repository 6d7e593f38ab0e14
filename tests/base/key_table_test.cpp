// The flat hash table behind the reader's indexes.
#include "base/key_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

TEST(KeyTable, FindsEveryKeyItWasGivenAndNoOther) {
    KeyTable<int> table;
    std::map<uint64_t, int> expected;
    std::mt19937_64 rng(7);
    // Keys of every kind: zero, all ones, neighbours, and random ones, through many growths.
    const uint64_t special[] = {0, ~uint64_t(0), 1, 2, 64, 128};
    for (uint64_t key : special) expected[key] = static_cast<int>(key & 0xFFFF);
    for (int i = 0; i < 20000; ++i) expected[rng() % 50000] = i;
    for (const auto& [key, value] : expected) keyEntry(table, key, value);
    // Filing a key again finds the first value.
    for (const auto& [key, value] : expected) EXPECT_EQ(keyEntry(table, key, -1), value);
    EXPECT_EQ(table.count, expected.size());
    for (uint64_t key = 0; key < 60000; ++key) {
        const int* found = findKey(table, key);
        auto wanted = expected.find(key);
        ASSERT_EQ(found != nullptr, wanted != expected.end()) << key;
        if (found) {
            EXPECT_EQ(*found, wanted->second) << key;
        }
    }
    EXPECT_EQ(findKey(KeyTable<int>(), 5), nullptr);
}

// A table made room for some keys files that many without growing, and finds them all.
TEST(KeyTable, RoomMadeAtOnceHoldsThatManyKeysWithoutGrowing) {
    for (size_t count : {size_t(0), size_t(31), size_t(32), size_t(1000), size_t(20000)}) {
        KeyTable<int> table;
        reserveKeys(table, count);
        const size_t slots = table.slots.size();
        ASSERT_EQ(slots & (slots - 1), 0u) << count; // a power of two
        for (size_t key = 0; key < count; ++key) keyEntry(table, key * 7919, static_cast<int>(key));
        EXPECT_EQ(table.slots.size(), slots) << count;
        for (size_t key = 0; key < count; ++key) {
            const int* found = findKey(table, key * 7919);
            ASSERT_NE(found, nullptr) << count << " " << key;
            EXPECT_EQ(*found, static_cast<int>(key));
        }
        EXPECT_EQ(findKey(table, 1), nullptr);
        reserveKeys(table, count * 4 + 100); // a table in use keeps its room
        EXPECT_EQ(table.slots.size(), slots) << count;
    }
}

} // namespace
