// A hash table from whole-number keys to values, for the indexes a run builds by the
// ten thousand while it reads a listing: open addressing with linear probing in flat
// arrays, so that an entry costs no allocation of its own and the table is released in
// one piece. Entries are never removed one by one; a value may be set to "none" instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <typename Value>
struct KeyTable {
    std::vector<uint64_t> keys;
    std::vector<Value> values;
    std::vector<uint8_t> used;
    size_t count = 0;
};

namespace key_table_detail {

inline size_t slotOf(uint64_t key, size_t mask) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    return static_cast<size_t>(key) & mask;
}

} // namespace key_table_detail

// The value filed under the key, or nullptr.
template <typename Value>
const Value* findKey(const KeyTable<Value>& table, uint64_t key) {
    if (table.used.empty()) return nullptr;
    const size_t mask = table.used.size() - 1;
    for (size_t slot = key_table_detail::slotOf(key, mask);; slot = (slot + 1) & mask) {
        if (!table.used[slot]) return nullptr;
        if (table.keys[slot] == key) return &table.values[slot];
    }
}

template <typename Value>
Value* findKey(KeyTable<Value>& table, uint64_t key) {
    return const_cast<Value*>(findKey(static_cast<const KeyTable<Value>&>(table), key));
}

// The value filed under the key, filed first as `initial` when the key is new.
template <typename Value>
Value& keyEntry(KeyTable<Value>& table, uint64_t key, const Value& initial) {
    // Kept at most half full, and grown by doubling (every entry moves to its new slot).
    if (2 * (table.count + 1) > table.used.size()) {
        KeyTable<Value> bigger;
        size_t size = table.used.empty() ? 64 : 2 * table.used.size();
        bigger.keys.resize(size);
        bigger.values.resize(size);
        bigger.used.assign(size, 0);
        for (size_t slot = 0; slot < table.used.size(); ++slot) {
            if (table.used[slot]) keyEntry(bigger, table.keys[slot], table.values[slot]);
        }
        table = std::move(bigger);
    }
    const size_t mask = table.used.size() - 1;
    size_t slot = key_table_detail::slotOf(key, mask);
    for (; table.used[slot]; slot = (slot + 1) & mask) {
        if (table.keys[slot] == key) return table.values[slot];
    }
    table.used[slot] = 1;
    table.keys[slot] = key;
    table.values[slot] = initial;
    ++table.count;
    return table.values[slot];
}
