// A hash table from whole-number keys to values, for the indexes a run builds by the
// ten thousand while it reads a listing: open addressing with linear probing in flat
// arrays, so that an entry costs no allocation of its own and the table is released in
// one piece. Entries are never removed one by one; a value may be set to "none" instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// One slot: the key, its value and whether the slot is taken, side by side, so that a
// probe reads one place in memory.
template <typename Value>
struct KeySlot {
    uint64_t key = 0;
    Value value{};
    bool used = false;
};

template <typename Value>
struct KeyTable {
    std::vector<KeySlot<Value>> slots;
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
    if (table.slots.empty()) return nullptr;
    const size_t mask = table.slots.size() - 1;
    for (size_t slot = key_table_detail::slotOf(key, mask);; slot = (slot + 1) & mask) {
        const KeySlot<Value>& at = table.slots[slot];
        if (!at.used) return nullptr;
        if (at.key == key) return &at.value;
    }
}

template <typename Value>
Value* findKey(KeyTable<Value>& table, uint64_t key) {
    return const_cast<Value*>(findKey(static_cast<const KeyTable<Value>&>(table), key));
}

// Makes an empty table room for `count` keys at once, so that filing them moves none.
template <typename Value>
void reserveKeys(KeyTable<Value>& table, size_t count) {
    if (!table.slots.empty()) return;
    size_t slots = 64;
    while (2 * (count + 1) > slots) slots *= 2;
    table.slots.resize(slots);
}

// The value filed under the key, filed first as `initial` when the key is new.
template <typename Value>
Value& keyEntry(KeyTable<Value>& table, uint64_t key, const Value& initial) {
    // Kept at most half full, and grown by doubling (every entry moves to its new slot).
    if (2 * (table.count + 1) > table.slots.size()) {
        KeyTable<Value> bigger;
        bigger.slots.resize(table.slots.empty() ? 64 : 2 * table.slots.size());
        for (const KeySlot<Value>& at : table.slots) {
            if (at.used) keyEntry(bigger, at.key, at.value);
        }
        table = std::move(bigger);
    }
    const size_t mask = table.slots.size() - 1;
    size_t slot = key_table_detail::slotOf(key, mask);
    for (; table.slots[slot].used; slot = (slot + 1) & mask) {
        if (table.slots[slot].key == key) return table.slots[slot].value;
    }
    KeySlot<Value>& at = table.slots[slot];
    at.used = true;
    at.key = key;
    at.value = initial;
    ++table.count;
    return at.value;
}
