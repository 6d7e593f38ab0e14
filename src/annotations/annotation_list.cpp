// The annotation list: records kept in key order in a doubly linked list that the decoder
// and the dump walk, with indexes by key and by label so that inserting and looking up
// stay fast for listings of many thousands of records. Every lookup answers exactly what
// a walk from the head would: the first match in list order.
#include "annotations/annotation_list.h"

#include <algorithm>

#include "base/console.h"
#include "inputs/text_lines.h"

namespace {

// List order: by key, and records with equal keys in the order they were inserted.
bool comesFirst(const Annotation* a, const Annotation* b) {
    return a->key != b->key ? a->key < b->key : a->serial < b->serial;
}

void forget(std::vector<Annotation*>& records, Annotation* record) {
    records.erase(std::remove(records.begin(), records.end(), record), records.end());
}

// Files the record under its label (or, for a symbol without a name, among the unnamed).
void fileLabel(AnnotationList& list, Annotation* record) {
    if (record->label[0] != 0) list.byLabel[nameKey(record->label)].push_back(record);
    else if (isSymbol(*record)) list.unnamedSymbols.push_back(record);
}

void unfileLabel(AnnotationList& list, Annotation* record) {
    if (record->label[0] == 0) {
        if (isSymbol(*record)) forget(list.unnamedSymbols, record);
        return;
    }
    auto found = list.byLabel.find(nameKey(record->label));
    if (found == list.byLabel.end()) return;
    forget(found->second, record);
    if (found->second.empty()) list.byLabel.erase(found);
}

// The first symbol of this kind in list order whose label is `name`, ignoring case.
Annotation* findSymbol(const AnnotationList& list, AnnotationKind kind, const char* name) {
    const std::vector<Annotation*>* holders = &list.unnamedSymbols;
    if (name != nullptr && name[0] != 0) {
        auto found = list.byLabel.find(nameKey(name));
        if (found == list.byLabel.end()) return nullptr;
        holders = &found->second;
    }
    Annotation* first = nullptr;
    for (Annotation* record : *holders) {
        if (record->kind == kind && (first == nullptr || comesFirst(record, first))) first = record;
    }
    return first;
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
    Annotation& record = list.records.emplace_back();
    record.kind = kind;
    record.flags = flags;
    copyName(record.label, label);
    record.aux = aux;
    record.key = key;
    record.serial = list.nextSerial++;
    // Under -s with -d the source file carries no comments, so none are kept at all.
    bool keepComments = !(options.sourceOnly && options.deleteComments);
    if (keepComments && comment != nullptr && comment[0] != 0) record.comment = comment;

    // The new record goes after every record with the same key.
    auto greater = list.byKey.upper_bound(key);
    linkBefore(list, &record, greater == list.byKey.end() ? nullptr : greater->second);
    list.byKey.emplace_hint(greater, key, &record);
    fileLabel(list, &record);

    if (record.label[0] != 0 && countLabel(list, record.label) > 1) {
        report("ERROR: duplicate label %s\r\n", record.label);
    }
    return &record;
}

void setLabel(AnnotationList& list, Annotation& record, const char* label) {
    unfileLabel(list, &record);
    copyName(record.label, label);
    fileLabel(list, &record);
}

int countLabel(const AnnotationList& list, const char* name) {
    if (name == nullptr || name[0] == 0) return 0;
    auto found = list.byLabel.find(nameKey(name));
    return found == list.byLabel.end() ? 0 : static_cast<int>(found->second.size());
}

Annotation* findEquSymbol(const AnnotationList& list, const char* name) {
    return findSymbol(list, KIND_EQU, name);
}

Annotation* findDadSymbol(const AnnotationList& list, const char* name) {
    return findSymbol(list, KIND_DAD, name);
}

Annotation* findAtKey(const AnnotationList& list, uint32_t key) {
    auto found = list.byKey.lower_bound(key);
    return found != list.byKey.end() && found->first == key ? found->second : nullptr;
}
