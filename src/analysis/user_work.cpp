// The user's work in a listing that is analysed again.
#include "analysis/user_work.h"

namespace {

constexpr uint8_t FORCED_OR_GTO = FLAG_FEQ | FLAG_FDA | FLAG_FGL | FLAG_GTO;


// The pointer the user assumes at the record's line (the analysis's own do not count).
uint8_t userPointer(const Annotation& record, bool isArp) {
    const uint8_t value = isArp ? record.assumedArp : record.assumedDrp;
    if (value == REGISTER_NOT_ASSUMED || record.made & (isArp ? MADE_ARP : MADE_DRP)) return REGISTER_UNKNOWN;
    return value;
}

// Whether a record tells nothing any more: it would still end a data item and start a line.
bool isBare(const Annotation& record) {
    return record.kind == KIND_LAB && record.label[0] == '\0' && record.comment.empty() &&
           (record.flags & FORCED_OR_GTO) == 0 && record.assumedArp == REGISTER_NOT_ASSUMED &&
           record.assumedDrp == REGISTER_NOT_ASSUMED;
}

// Whether the record, once the analysis's parts are out, is left with a .gto alone, and so
// a code region (see keepUserParts): where it stands the region before it ends.
bool leftWithGtoAlone(const Annotation& record) {
    return (record.kind == KIND_LAB || (isRegionKind(record.kind) && (record.made & MADE_REGION))) &&
           (record.flags & FORCED_OR_GTO) == FLAG_GTO && (record.label[0] == '\0' || (record.made & MADE_LABEL)) &&
           record.comment.empty();
}

// Takes the analysis's parts out of the record; false when nothing is left of it.
bool keepUserParts(AnnotationList& list, Annotation& record) {
    if (record.made & MADE_COMMENT) return false;
    if (record.made & MADE_REGION) {
        record.kind = KIND_LAB;
        record.aux = 0;
        record.flags &= static_cast<uint8_t>(~FLAG_DEF_ROM);
    }
    if (record.made & MADE_LABEL) setLabel(list, record, "");
    if (record.made & MADE_ARP) record.assumedArp = REGISTER_NOT_ASSUMED;
    if (record.made & MADE_DRP) record.assumedDrp = REGISTER_NOT_ASSUMED;
    record.made = 0;
    // A .gto line makes a code region where it finds no other record of its address: what
    // the next run reads from a .gto left alone is that region, so it is that now, as the
    // analysis's (whose regions may change it).
    if (record.kind == KIND_LAB && (record.flags & FORCED_OR_GTO) == FLAG_GTO && record.label[0] == '\0' &&
        record.comment.empty()) {
        record.kind = KIND_COD;
        record.made = MADE_REGION;
    }
    return !isBare(record);
}

} // namespace

UserWork takeUserWork(DecodeInputs& inputs) {
    UserWork work;
    AnnotationList& list = inputs.annotations;
    const int64_t size = static_cast<int64_t>(inputs.image.size);
    // The regions as the listing shows them, and the user's among them.
    bool regionOpen = false;
    for (const Annotation* record = list.head; record; record = record->next) {
        if (keySeq(record->key) != SEQ_ADDRESS) continue; // comments and symbols
        const int64_t offset = static_cast<int64_t>(keyAddress(record->key)) - static_cast<int64_t>(inputs.image.base);
        const bool inImage = offset >= 0 && offset < size;
        if (isRegionKind(record->kind) || leftWithGtoAlone(*record)) {
            if (regionOpen) work.regions.back().end = offset;
            regionOpen = false;
            if (isRegionKind(record->kind) && !(record->made & MADE_REGION) && inImage) {
                work.regions.push_back({offset, size, record->kind, record->aux, (record->flags & FLAG_DEF_ROM) != 0,
                                        userPointer(*record, true), userPointer(*record, false)});
                regionOpen = true;
            }
        }
        if (record->label[0] != '\0' && !(record->made & MADE_LABEL) && inImage)
            work.labels.push_back({offset, userPointer(*record, true), userPointer(*record, false)});
    }
    for (Annotation* record = list.head; record;) {
        Annotation* next = record->next;
        if (!keepUserParts(list, *record)) removeAnnotation(list, *record);
        record = next;
    }
    return work;
}

void markUserRegions(const UserWork& work, ImageMap& map) {
    for (const UserRegion& region : work.regions) {
        const bool code = !isDataKind(region.kind);
        for (int64_t o = region.first; o < region.end && o < map.size; ++o) {
            const size_t at = static_cast<size_t>(o);
            map.userRegion[at] = code ? USER_CODE : USER_DATA;
            if (code) continue;
            map.role[at] = ROLE_DATA;
            map.itemStart[at] = o == region.first;
        }
        if (code || !inImage(map, region.first)) continue;
        const size_t first = static_cast<size_t>(region.first);
        map.dataKind[first] = region.kind;
        map.dataCount[first] = region.count;
        map.definitionOfRom[first] = region.ofRom;
    }
}

std::vector<PathStart> userCodeStarts(const UserWork& work) {
    std::vector<PathStart> starts;
    for (const UserRegion& region : work.regions) {
        if (!isDataKind(region.kind)) starts.push_back({region.first, region.arp, region.drp});
    }
    return starts;
}

std::vector<PathStart> userLabelStarts(const UserWork& work, const ImageMap& map) {
    std::vector<PathStart> starts;
    for (const PathStart& start : work.labels) {
        if (!inImage(map, start.offset)) continue;
        const size_t at = static_cast<size_t>(start.offset);
        if (map.role[at] == ROLE_FREE && map.userRegion[at] != USER_DATA) starts.push_back(start);
    }
    return starts;
}
