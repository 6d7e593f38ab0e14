// The byte map of the analysis.
#include "analysis/image_map.h"

// Builds the tables that hold what the analysis has decided about each byte of an image, claims
// and queries ranges in them, and lets the changes of a trial be taken back. The tables are
// parallel vectors, so a byte's state is spread over the same index in each. Between startTrial
// and endTrial, a byte has to pass through keepForUndo before it is changed, as in claimData, or
// endTrial has no copy to restore. Trials do not nest, since the map holds one undo record.
ImageMap makeImageMap(int64_t size) {
    ImageMap map;
    map.size = size < 0 ? 0 : size;
    const size_t n = static_cast<size_t>(map.size);
    map.role.assign(n, ROLE_FREE);
    map.itemStart.assign(n, false);
    map.dataKind.assign(n, KIND_COD);
    map.dataCount.assign(n, 0);
    map.definitionOfRom.assign(n, false);
    map.codeLength.assign(n, 0);
    map.prefixBytes.assign(n, 0);
    map.lonePrefix.assign(n, false);
    map.arp.assign(n, REGISTER_UNKNOWN);
    map.drp.assign(n, REGISTER_UNKNOWN);
    map.isTarget.assign(n, false);
    map.pinned.assign(n, false);
    map.userRegion.assign(n, USER_NONE);
    return map;
}

namespace {

// Calls `step` with each field of the map at the byte and the same field of its saved copy:
// the one list of what a trial saves and puts back.
template <typename Step>
void pairFields(ImageMap& map, size_t at, SavedByte& saved, Step step) {
    step(map.role[at], saved.role);
    step(map.dataKind[at], saved.dataKind);
    step(map.dataCount[at], saved.dataCount);
    step(map.codeLength[at], saved.codeLength);
    step(map.prefixBytes[at], saved.prefixBytes);
    step(map.arp[at], saved.arp);
    step(map.drp[at], saved.drp);
    step(map.itemStart[at], saved.itemStart);
    step(map.definitionOfRom[at], saved.definitionOfRom);
    step(map.lonePrefix[at], saved.lonePrefix);
    step(map.isTarget[at], saved.isTarget);
    step(map.pinned[at], saved.pinned);
}

} // namespace

void saveBeforeChange(ImageMap& map, int64_t from, int64_t to) {
    MapUndo& undo = map.undo;
    for (int64_t o = from < 0 ? 0 : from; o < to && o < map.size; ++o) {
        const size_t at = static_cast<size_t>(o);
        // The first save in a trial wins: a byte changed twice must go back to its state before
        // the first change, not to the one between them.
        if (undo.savedIn[at] == undo.trial) continue;
        undo.savedIn[at] = undo.trial;
        SavedByte& saved = undo.saved.emplace_back();
        saved.offset = o;
        // The field comes as auto&& because the vector<bool> tables yield a temporary proxy, which
        // auto& could not bind to.
        pairFields(map, at, saved, [](auto&& field, auto& copy) { copy = field; });
    }
}

void startTrial(ImageMap& map) {
    MapUndo& undo = map.undo;
    if (undo.savedIn.size() != static_cast<size_t>(map.size)) {
        undo.savedIn.assign(static_cast<size_t>(map.size), 0);
        undo.trial = 0;
    }
    // Counting up before any save makes the first trial 1, so the stamp 0 of a fresh table matches
    // no trial.
    ++undo.trial;
    undo.saved.clear();
    undo.recording = true;
}

void endTrial(ImageMap& map, bool takeBack) {
    MapUndo& undo = map.undo;
    undo.recording = false;
    if (takeBack) {
        for (SavedByte& saved : undo.saved)
            pairFields(map, static_cast<size_t>(saved.offset), saved,
                       [](auto&& field, auto& copy) { field = copy; });
    }
    undo.saved.clear();
}

bool isFreeRange(const ImageMap& map, int64_t offset, int64_t length) {
    // An empty range is not free, so claimData refuses a length of 0.
    if (length <= 0 || !inImage(map, offset) || !inImage(map, offset + length - 1)) return false;
    for (int64_t o = offset; o < offset + length; ++o) {
        if (map.role[static_cast<size_t>(o)] != ROLE_FREE) return false;
    }
    return true;
}

bool entersReachedCode(const ImageMap& map, int64_t offset) {
    for (int64_t first = offset; first >= 0 && first >= offset - MOST_MERGED_PREFIXES; --first) {
        const size_t f = static_cast<size_t>(first);
        if (!inImage(map, first) || map.role[f] != ROLE_CODE) return false;
        // With an instruction at 10 and one merged prefix, offsets 10 and 11 pass and 12 does not.
        if (map.itemStart[f]) return offset - first <= map.prefixBytes[f];
    }
    return false;
}

bool claimData(ImageMap& map, int64_t offset, int64_t length, AnnotationKind kind, uint16_t count,
               bool ofRom) {
    if (!isFreeRange(map, offset, length)) return false;
    keepForUndo(map, offset, offset + length);
    for (int64_t o = offset; o < offset + length; ++o) map.role[static_cast<size_t>(o)] = ROLE_DATA;
    const size_t at = static_cast<size_t>(offset);
    map.itemStart[at] = true;
    map.dataKind[at] = kind;
    map.dataCount[at] = count;
    map.definitionOfRom[at] = ofRom;
    return true;
}

RoleCounts countRoles(const ImageMap& map, int64_t first) {
    RoleCounts counts;
    AnnotationKind kind = KIND_COD;
    // Scans from 0 even when `first` is later, since an item's kind stands only at its start: for
    // a 4-byte ASC item at 8 and `first` 10, bytes 10 and 11 still count as text.
    for (size_t o = 0; o < map.role.size(); ++o) {
        if (map.itemStart[o] && map.role[o] == ROLE_DATA) kind = static_cast<AnnotationKind>(map.dataKind[o]);
        if (static_cast<int64_t>(o) < first) continue;
        switch (map.role[o]) {
        case ROLE_CODE: ++counts.code; break;
        case ROLE_FREE: ++counts.free; break;
        default: (kind == KIND_ASC || kind == KIND_ASP ? counts.text : counts.data) += 1; break;
        }
    }
    return counts;
}
