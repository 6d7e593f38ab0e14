// The annotation list: records kept in key order in a doubly linked list that the decoder
// and the dump walk, with indexes by key and by label so that inserting and looking up
// stay fast for listings of many thousands of records. Every lookup answers exactly what
// a walk from the head would: the first match in list order.
#include "annotations/annotation_list.h"

#include <algorithm>
#include <bit>

#include "base/console.h"
#include "inputs/text_lines.h"

namespace {

void forget(std::vector<Annotation*>& records, Annotation* record) {
    records.erase(std::remove(records.begin(), records.end(), record), records.end());
}

// The key under which a name is filed: its bytes with a-z in upper case, packed into one
// number; false for a name longer than any label, which no record carries.
bool labelKey(const char* name, uint64_t& key) {
    key = 0;
    for (int i = 0; name[i] != 0; ++i) {
        if (i == NAME_MAX_LENGTH) return false;
        key |= static_cast<uint64_t>(static_cast<unsigned char>(upperAscii(name[i]))) << (8 * i);
    }
    return true;
}

// The first of the records filed under a (non-empty) name, or none.
Annotation* recordsLabelled(const AnnotationList& list, const char* name) {
    uint64_t key;
    if (!labelKey(name, key)) return nullptr;
    Annotation* const* first = findKey(list.byLabel, key);
    return first == nullptr ? nullptr : *first;
}

constexpr size_t BITS = 64;

// Files the record under its label (or, for a symbol without a name, among the unnamed).
void fileLabel(AnnotationList& list, Annotation* record) {
    uint64_t key;
    if (record->label[0] != 0 && keySeq(record->key) == SEQ_ADDRESS && !list.labelled.empty()) {
        const uint32_t address = keyAddress(record->key);
        list.labelled[address / BITS] |= uint64_t(1) << (address % BITS);
    }
    if (record->label[0] != 0 && labelKey(record->label, key)) {
        Annotation*& first = keyEntry(list.byLabel, key, static_cast<Annotation*>(nullptr));
        record->sameLabel = first;
        first = record;
    } else if (record->label[0] == 0 && isSymbol(*record)) {
        list.unnamedSymbols.push_back(record);
    }
}

void unfileLabel(AnnotationList& list, Annotation* record) {
    if (record->label[0] == 0) {
        if (isSymbol(*record)) forget(list.unnamedSymbols, record);
        return;
    }
    uint64_t key;
    if (!labelKey(record->label, key)) return;
    Annotation** link = findKey(list.byLabel, key);
    if (link == nullptr) return;
    while (*link != nullptr && *link != record) link = &(*link)->sameLabel;
    if (*link == record) *link = record->sameLabel;
    record->sameLabel = nullptr;
}

// The first symbol of this kind in list order whose label is `name`, ignoring case.
Annotation* findSymbol(const AnnotationList& list, AnnotationKind kind, const char* name) {
    Annotation* first = nullptr;
    auto consider = [&](Annotation* record) {
        if (record->kind == kind && (first == nullptr || comesFirst(record, first))) first = record;
    };
    if (name == nullptr || name[0] == 0) {
        for (Annotation* record : list.unnamedSymbols) consider(record);
    } else {
        for (Annotation* record = recordsLabelled(list, name); record; record = record->sameLabel)
            consider(record);
    }
    return first;
}

// Whether a text lies within the listing text the list keeps (addresses compared as
// numbers: the text may be any other string).
bool inListingText(const AnnotationList& list, std::string_view text) {
    const auto begin = reinterpret_cast<uintptr_t>(list.listingText.data.get());
    const auto at = reinterpret_cast<uintptr_t>(text.data());
    return begin != 0 && at >= begin && at - begin <= list.listingText.length &&
           text.size() <= list.listingText.length - (at - begin);
}

// Links the record in front of `before`, or at the tail when `before` is none.
void linkBefore(AnnotationList& list, Annotation* record, Annotation* before) {
    if (before == nullptr) {
        record->prev = list.tail;
        if (list.tail != nullptr) list.tail->next = record;
        else list.head = record;
        list.tail = record;
        return;
    }
    record->next = before;
    record->prev = before->prev;
    if (before->prev != nullptr) before->prev->next = record;
    else list.head = record;
    before->prev = record;
}

constexpr size_t ADDRESSES = 0x10000;
constexpr size_t TEXT_BLOCK_SIZE = 65536;

// The last record of the nearest address below `address` that has records; none when
// no address below it has any.
Annotation* lastBelow(const AnnotationList& list, uint32_t address) {
    size_t word = address / BITS;
    // The bits of the addresses below `address` in its own word, then whole words down.
    uint64_t bits = list.occupied[word] & ((uint64_t(1) << (address % BITS)) - 1);
    for (;;) {
        if (bits != 0) {
            size_t highest = static_cast<size_t>(std::bit_width(bits)) - 1;
            return list.lastAt[word * BITS + highest];
        }
        if (word == 0) return nullptr;
        bits = list.occupied[--word];
    }
}

// Links a new record with its key into place: after every record whose key is not
// greater. The records of one address stand together, so only they are stepped over,
// from the last back (keys mostly arrive in rising order).
void linkInOrder(AnnotationList& list, Annotation* record) {
    if (list.lastAt.empty()) {
        list.lastAt.assign(ADDRESSES, nullptr);
        list.occupied.assign(ADDRESSES / BITS, 0);
        list.labelled.assign(ADDRESSES / BITS, 0);
    }
    const uint32_t address = keyAddress(record->key);
    Annotation*& last = list.lastAt[address];
    if (last == nullptr) {
        Annotation* before = lastBelow(list, address);
        linkBefore(list, record, before != nullptr ? before->next : list.head);
        last = record;
        list.occupied[address / BITS] |= uint64_t(1) << (address % BITS);
        return;
    }
    // After the last record whose key is not greater: a record of a lower address has a
    // lower key, so the walk back steps over the address's own records only.
    Annotation* after = last;
    while (after != nullptr && after->key > record->key) after = after->prev;
    linkBefore(list, record, after != nullptr ? after->next : list.head);
    if (after == last) last = record;
}

} // namespace

void copyName(char (&field)[NAME_MAX_LENGTH + 1], const char* text) {
    int length = 0;
    if (text != nullptr) {
        while (length < NAME_MAX_LENGTH && text[length] != 0) {
            field[length] = text[length];
            ++length;
        }
    }
    field[length] = 0;
}

Annotation* insertAnnotation(AnnotationList& list, const Options& options, AnnotationKind kind,
                             uint8_t flags, const char* label, uint32_t key, const char* comment,
                             uint16_t aux) {
    return insertAnnotation(list, options, kind, flags, label, key,
                            comment != nullptr ? std::string_view(comment) : std::string_view(),
                            aux);
}

Annotation* insertAnnotation(AnnotationList& list, const Options& options, AnnotationKind kind,
                             uint8_t flags, const char* label, uint32_t key,
                             std::string_view comment, uint16_t aux) {
    if (list.recordBlocks.empty() || list.recordsInLastBlock == RECORDS_PER_BLOCK) {
        list.recordBlocks.push_back(std::make_unique<Annotation[]>(RECORDS_PER_BLOCK));
        list.recordsInLastBlock = 0;
    }
    Annotation& record = list.recordBlocks.back()[list.recordsInLastBlock++];
    record.kind = kind;
    record.flags = flags;
    copyName(record.label, label);
    record.aux = aux;
    record.key = key;
    record.serial = list.nextSerial++;
    // Under -s with -d the source file carries no comments, so none are kept at all.
    bool keepComments = !(options.sourceOnly && options.deleteComments);
    if (keepComments) setComment(list, record, comment);

    linkInOrder(list, &record);
    if (isSymbol(record)) list.symbols.push_back(&record);
    fileLabel(list, &record);

    // A new record heads the chain of its label, so another record carries the label too
    // when the chain goes on.
    if (record.label[0] != 0 && record.sameLabel != nullptr) {
        report("ERROR: duplicate label %s\r\n", record.label);
    }
    return &record;
}

void setComment(AnnotationList& list, Annotation& record, std::string_view text) {
    if (text.empty()) {
        record.comment = std::string_view();
        return;
    }
    if (inListingText(list, text)) {
        record.comment = text;
        return;
    }
    if (list.textBlocks.empty() || list.textBlockSize - list.textBlockUsed < text.size()) {
        list.textBlockSize = std::max(TEXT_BLOCK_SIZE, text.size());
        // Not zeroed first: every byte of a block is written before a comment shows it.
        list.textBlocks.push_back(std::make_unique_for_overwrite<char[]>(list.textBlockSize));
        list.textBlockUsed = 0;
    }
    char* kept = list.textBlocks.back().get() + list.textBlockUsed;
    std::copy(text.begin(), text.end(), kept);
    list.textBlockUsed += text.size();
    record.comment = std::string_view(kept, text.size());
}

char* keepListingText(AnnotationList& list, FileBytes text) {
    list.listingText = std::move(text);
    return list.listingText.data.get();
}

void reserveLabels(AnnotationList& list, size_t count) {
    reserveKeys(list.byLabel, count);
}

void setLabel(AnnotationList& list, Annotation& record, const char* label) {
    unfileLabel(list, &record);
    copyName(record.label, label);
    fileLabel(list, &record);
}

int countLabel(const AnnotationList& list, const char* name) {
    if (name == nullptr || name[0] == 0) return 0;
    int count = 0;
    for (Annotation* record = recordsLabelled(list, name); record; record = record->sameLabel) ++count;
    return count;
}

Annotation* findEquSymbol(const AnnotationList& list, const char* name) {
    return findSymbol(list, KIND_EQU, name);
}

Annotation* findDadSymbol(const AnnotationList& list, const char* name) {
    return findSymbol(list, KIND_DAD, name);
}

Annotation* findAtKey(const AnnotationList& list, uint32_t key) {
    uint32_t address = keyAddress(key);
    if (list.occupied.empty() || !(list.occupied[address / BITS] >> (address % BITS) & 1))
        return nullptr;
    // From the address's last record back to the first with a key below `key`.
    Annotation* found = nullptr;
    for (Annotation* record = list.lastAt[address]; record != nullptr && record->key >= key;
         record = record->prev) {
        if (record->key == key) found = record;
    }
    return found;
}

const Annotation* labelledAt(const AnnotationList& list, uint32_t address) {
    address &= 0xFFFF;
    if (list.labelled.empty() || !(list.labelled[address / BITS] >> (address % BITS) & 1)) return nullptr;
    const Annotation* record = findAtKey(list, addressKey(address));
    return record != nullptr && record->label[0] != 0 ? record : nullptr;
}

void removeAnnotation(AnnotationList& list, Annotation& record) {
    unfileLabel(list, &record);
    if (isSymbol(record)) forget(list.symbols, &record);
    const uint32_t address = keyAddress(record.key);
    if (!list.lastAt.empty() && list.lastAt[address] == &record) {
        Annotation* before = record.prev;
        const bool sameAddress = before != nullptr && keyAddress(before->key) == address;
        list.lastAt[address] = sameAddress ? before : nullptr;
        if (!sameAddress) list.occupied[address / BITS] &= ~(uint64_t(1) << (address % BITS));
    }
    if (record.prev != nullptr) record.prev->next = record.next;
    else list.head = record.next;
    if (record.next != nullptr) record.next->prev = record.prev;
    else list.tail = record.prev;
    record.next = record.prev = nullptr;
}
