// What the analysis knows of each byte of the image: free, the first or a later byte of
// an instruction the flow reached, or a byte of a data item; and, at the start of each
// item, what it is. Every mark is checked against the image's size and against what is
// there already: a reached instruction is never split, and data never claims code.
#pragma once

#include <cstdint>
#include <vector>

#include "annotations/annotation_list.h"
#include "disasm/disasm_state.h"

enum ByteRole : uint8_t {
    ROLE_FREE,      // nothing decided: the listing decodes it as today
    ROLE_CODE,      // part of an instruction the flow reached
    ROLE_DATA,      // part of a data item
};

// Whose region covers a byte: the analysis's own, or one that the user wrote in the
// listing that a later --analyze reads (its code or data, as the user's directive says).
enum UserRegionKind : uint8_t {
    USER_NONE,
    USER_CODE,
    USER_DATA,
};

// The state of one byte of the map, as it stood before a walk on trial changed it.
struct SavedByte {
    int64_t offset = 0;
    uint8_t role = ROLE_FREE;
    uint8_t dataKind = KIND_COD;
    uint16_t dataCount = 0;
    uint8_t codeLength = 0;
    uint8_t prefixBytes = 0;
    uint8_t arp = REGISTER_UNKNOWN;
    uint8_t drp = REGISTER_UNKNOWN;
    bool itemStart = false;
    bool definitionOfRom = false;
    bool lonePrefix = false;
    bool isTarget = false;
    bool pinned = false;
};

// What a walk on trial changes, kept so that a trial that fails puts back just those bytes:
// the map of a large image is too big to copy for each of its many trials.
struct MapUndo {
    bool recording = false;
    uint32_t trial = 0;             // counts the trials, so that no table needs clearing
    std::vector<uint32_t> savedIn;  // for each byte, the trial that saved it (0: none)
    std::vector<SavedByte> saved;
};

struct ImageMap {
    int64_t size = 0;
    std::vector<uint8_t> role;       // ByteRole of each byte
    std::vector<bool> itemStart;     // the first byte of an instruction or data item
    // At a data item's start: its kind (KIND_BYT ... KIND_DEF), count and ROM flag.
    std::vector<uint8_t> dataKind;
    std::vector<uint16_t> dataCount;
    std::vector<bool> definitionOfRom;
    // At an instruction's start: its length as the flow decoded it, the register pointers
    // every path into it agrees on (REGISTER_UNKNOWN where they disagree), and whether any
    // path has reached it yet.
    std::vector<uint8_t> codeLength;
    std::vector<uint8_t> prefixBytes; // ARP and DRP bytes merged in front of the opcode
    // A prefix that a path jumps past: an item of its own, which the line decoder would
    // otherwise merge into the instruction after it.
    std::vector<bool> lonePrefix;
    std::vector<uint8_t> arp;
    std::vector<uint8_t> drp;
    // Where a path of the flow starts: an entry point or a target of a jump, call or table.
    std::vector<bool> isTarget;
    // An entry point that no instruction may run across (the header's routines, the
    // vectors, a system ROM's globals): a path that would, ends before it.
    std::vector<bool> pinned;
    // The user's regions (UserRegionKind of each byte): the analysis writes no region of its
    // own inside one, and no new record inside the user's data. Set before the flow, never
    // changed by a walk.
    std::vector<uint8_t> userRegion;
    MapUndo undo;
};

ImageMap makeImageMap(int64_t size);

inline bool inImage(const ImageMap& map, int64_t offset) { return offset >= 0 && offset < map.size; }

// Keeps the state of the bytes [from, to) of the image before a walk on trial changes them
// (each once in a trial); nothing outside a trial.
void saveBeforeChange(ImageMap& map, int64_t from, int64_t to);
inline void keepForUndo(ImageMap& map, int64_t from, int64_t to) {
    if (map.undo.recording) saveBeforeChange(map, from, to);
}
// A trial: from its start on, every change is kept (keepForUndo); at its end the map stays
// as the walk left it, or with `takeBack` is put back as it stood at the start.
void startTrial(ImageMap& map);
void endTrial(ImageMap& map, bool takeBack);

// Whether [offset, offset + length) lies in the image and is free.
bool isFreeRange(const ImageMap& map, int64_t offset, int64_t length);

// Whether a path may come to the offset in reached code: at an instruction's start, or at
// one of the prefixes merged in front of its opcode (the flow then splits them off).
bool entersReachedCode(const ImageMap& map, int64_t offset);

// Marks a data item of `length` bytes at `offset` when all its bytes are free; returns
// whether it did. `count` is what its directive carries (BYT, ASC, BSZ).
bool claimData(ImageMap& map, int64_t offset, int64_t length, AnnotationKind kind, uint16_t count,
               bool ofRom = false);

// The bytes of the body (from offset `first` on) marked code, text, other data, and free.
struct RoleCounts {
    int64_t code = 0;
    int64_t text = 0; // ASC and ASP
    int64_t data = 0; // every other data item
    int64_t free = 0;
};
RoleCounts countRoles(const ImageMap& map, int64_t first);
