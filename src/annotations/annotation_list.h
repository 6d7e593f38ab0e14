// The sorted list of everything known about the image beyond its bytes: labels,
// comments, region directives, forced names and DAD/EQU symbols.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_reading.h"
#include "base/key_table.h"
#include "base/options.h"

// Record kinds (values 6 to 8 are not used). The region kinds and KIND_COM (0 to 10) set
// the kind in force where the body passes them.
enum AnnotationKind : uint8_t {
    KIND_COD = 0,
    KIND_BYT = 1,
    KIND_ASC = 2,
    KIND_ASP = 3,
    KIND_BSZ = 4,
    KIND_DEF = 5,
    KIND_DRP = 9,
    KIND_COM = 10,
    KIND_LAB = 11,
    KIND_DAD = 12,
    KIND_EQU = 13,
};

// Flag bits.
enum : uint8_t {
    FLAG_DEF_ROM = 0x01,
    FLAG_FDA = 0x02,
    FLAG_DAD_USED = 0x04,
    FLAG_FEQ = 0x08,
    FLAG_EQU_USED = 0x10,
    FLAG_FGL = 0x20,
    FLAG_GTO = 0x40,
};

// What of a record the analysis made (Annotation::made): the next --analyze decides those
// parts again, and leaves the rest, which the user wrote or changed, as it is. The dump
// marks each such part's dot command with '*' in place of the blank after its keyword.
enum : uint8_t {
    MADE_REGION = 0x01,  // its region directive (kind, count, ROM flag)
    MADE_LABEL = 0x02,
    MADE_ARP = 0x04,     // the register pointers assumed at its line
    MADE_DRP = 0x08,
    MADE_COMMENT = 0x10, // a full-line comment's text
};
constexpr char MADE_MARK = '*';

constexpr int NAME_MAX_LENGTH = 8;
constexpr uint8_t REGISTER_NOT_ASSUMED = 0xFF;
constexpr size_t RECORDS_PER_BLOCK = 1024;

// A record's key: address<<16 | seq. The seq orders the records of one address: full-line
// comments first (their line numbers), then the DAD and then the EQU symbols with that
// value (in the order of their lines), and last the address's own record (its code line).
constexpr uint32_t SEQ_COMMENT_LAST = 0x7FFF; // full-line comments stay below the symbols
constexpr uint32_t SEQ_DAD_BASE = 0x8000;     // DAD lines: 0x8000 + ordinal
constexpr uint32_t SEQ_EQU_BASE = 0xC000;     // EQU lines: 0xC000 + ordinal
constexpr uint32_t SYMBOL_ORDINAL_MASK = 0x3FFF;
constexpr uint32_t SEQ_ADDRESS = 0xFFFF;      // the address's own record

constexpr uint32_t keyAt(uint32_t address, uint32_t seq) { return (address & 0xFFFFu) << 16 | (seq & 0xFFFFu); }
// The key of an address as a whole (its code line).
constexpr uint32_t addressKey(uint32_t address) { return keyAt(address, SEQ_ADDRESS); }
constexpr uint32_t keyAddress(uint32_t key) { return key >> 16; }
constexpr uint32_t keySeq(uint32_t key) { return key & 0xFFFFu; }
// The keys of the DAD or EQU line read as the `ordinal`-th of its kind. EQU seqs that would
// reach the address's own seq wrap around instead.
constexpr uint32_t dadKey(uint32_t value, uint32_t ordinal) {
    return keyAt(value, SEQ_DAD_BASE + (ordinal & SYMBOL_ORDINAL_MASK));
}
constexpr uint32_t equKey(uint32_t value, uint32_t ordinal) {
    return keyAt(value, SEQ_EQU_BASE + ordinal % (SEQ_ADDRESS - SEQ_EQU_BASE));
}
// A symbol's place among the DAD (or EQU) lines read.
constexpr uint32_t symbolOrdinal(uint32_t key) { return key & SYMBOL_ORDINAL_MASK; }

struct Annotation {
    AnnotationKind kind = KIND_COD;
    uint8_t flags = 0;
    char label[NAME_MAX_LENGTH + 1] = {};      // code label or symbol name; empty for none
    char forcedName[NAME_MAX_LENGTH + 1] = {}; // name forced by .feq, .fda or .fgl
    uint16_t aux = 0;                          // count, ROM number or line number by kind
    // The ARP and DRP in force at the address's line, as the flow into it sets them
    // (".arp A n", ".drp A n"); REGISTER_NOT_ASSUMED where nothing says so.
    uint8_t assumedArp = REGISTER_NOT_ASSUMED;
    uint8_t assumedDrp = REGISTER_NOT_ASSUMED;
    uint8_t made = 0;                          // MADE_ bits
    uint32_t key = 0;                          // address<<16 | seq
    // Insertion order, to order records with equal keys (32 bits: memory would run out
    // long before a listing made four thousand million records).
    uint32_t serial = 0;
    std::string_view comment; // kept by the list (setComment); never stored empty: empty means none
    Annotation* next = nullptr;
    Annotation* prev = nullptr;
    Annotation* sameLabel = nullptr; // the next record filed under the same label
};

struct AnnotationList {
    Annotation* head = nullptr;
    Annotation* tail = nullptr;

    // Storage and lookup indexes; only annotation_list.cpp touches them.
    // Owns the records, in blocks of RECORDS_PER_BLOCK (the last one filled up to
    // recordsInLastBlock): a record never moves, and thousands of them cost a few blocks.
    std::vector<std::unique_ptr<Annotation[]>> recordBlocks;
    size_t recordsInLastBlock = 0;
    // Address -> the last record of that address in the list (every key of one address
    // stands together, so the records before it down to another address's are the
    // address's own), and a bit for every address that has records: where a new record
    // goes and what findAtKey answers, found in flat tables rather than trees. The small
    // bit table answers for the many addresses without records.
    std::vector<Annotation*> lastAt;
    std::vector<uint64_t> occupied;
    // A bit for every address whose code line's key a labelled record has carried: most
    // operands name an address without a label, and this small table tells so without a
    // look at the records. A bit is never cleared (a label may be replaced or taken off
    // again), so a set bit only says where to look.
    std::vector<uint64_t> labelled;
    // The DAD and EQU records in insertion order (symbols never change kind).
    std::vector<Annotation*> symbols;
    // Label (its at most eight bytes in upper case, packed into one number) -> every record
    // (any kind) that carries it; empty labels are not filed.
    KeyTable<Annotation*> byLabel; // a chain through sameLabel (none: no record left)
    // DAD and EQU records without a name (a forced name may be empty): what a lookup of
    // the empty name finds. Symbol records never change kind.
    std::vector<Annotation*> unnamedSymbols;
    uint32_t nextSerial = 0;
    // The comments' texts, one after another in blocks that never move: thousands of
    // comments cost a few blocks instead of an allocation each.
    std::vector<std::unique_ptr<char[]>> textBlocks;
    size_t textBlockSize = 0; // of the last block
    size_t textBlockUsed = 0; // of the last block
    // The listing text the records are read from, when the list keeps it
    // (keepListingText): a comment that lies in it is looked at there, not copied.
    FileBytes listingText;

    AnnotationList() = default;
    AnnotationList(const AnnotationList&) = delete;
    AnnotationList& operator=(const AnnotationList&) = delete;
};

// Inserts a record after every record with the same key. `label` is cut to 8 characters;
// `comment` may be nullptr. Under -s together with -d no comment is stored. Reports
// "ERROR: duplicate label %s\r\n" when the label is now carried by more than one record.
Annotation* insertAnnotation(AnnotationList& list, const Options& options, AnnotationKind kind,
                             uint8_t flags, const char* label, uint32_t key,
                             std::string_view comment, uint16_t aux);
Annotation* insertAnnotation(AnnotationList& list, const Options& options, AnnotationKind kind,
                             uint8_t flags, const char* label, uint32_t key, const char* comment,
                             uint16_t aux);

// List order: by key, and records with equal keys in the order they were inserted.
inline bool comesFirst(const Annotation* a, const Annotation* b) {
    return a->key != b->key ? a->key < b->key : a->serial < b->serial;
}

// The kinds that a region directive gives (.cod, .byt, .asc, .asp, .bsz, .def, .drp).
inline bool isRegionKind(AnnotationKind kind) { return kind <= KIND_DEF || kind == KIND_DRP; }
// The region kinds of data items; every other kind in force decodes instructions (.cod,
// and .drp's prefix alone).
inline bool isDataKind(AnnotationKind kind) { return kind >= KIND_BYT && kind <= KIND_DEF; }
// Whether the record carries a region directive that the user wrote (not the analysis).
inline bool hasUserRegion(const Annotation& record) {
    return isRegionKind(record.kind) && !(record.made & MADE_REGION);
}

// DAD and EQU symbols: records that name a value rather than annotate an address.
inline bool isSymbol(const Annotation& record) { return record.kind == KIND_DAD || record.kind == KIND_EQU; }

// Gives the record a copy of the text as its comment, kept with the list (an empty text
// leaves it without one).
void setComment(AnnotationList& list, Annotation& record, std::string_view text);

// Keeps the text a listing is read from for as long as the list lives, and returns it: the
// comments read from it stay in place instead of being copied.
char* keepListingText(AnnotationList& list, FileBytes text);

// Makes room in the label index for about `count` labels at once (an empty list only).
void reserveLabels(AnnotationList& list, size_t count);

// Replaces the label of a record in the list (keeps the label index right); does not report.
void setLabel(AnnotationList& list, Annotation& record, const char* label);

// How many records carry this (non-empty) label, ignoring case.
int countLabel(const AnnotationList& list, const char* name);

// The first KIND_EQU / KIND_DAD record in list order with this name, ignoring case.
Annotation* findEquSymbol(const AnnotationList& list, const char* name);
Annotation* findDadSymbol(const AnnotationList& list, const char* name);

// The first record in list order whose key is not below `key`, if its key equals `key`.
Annotation* findAtKey(const AnnotationList& list, uint32_t key);

// What findAtKey(list, addressKey(address)) finds, when it carries a label; else none.
const Annotation* labelledAt(const AnnotationList& list, uint32_t address);

// Takes the record out of the list and its indexes (its memory stays with the list).
void removeAnnotation(AnnotationList& list, Annotation& record);

// Copies at most 8 characters of `text` into a name field.
void copyName(char (&field)[NAME_MAX_LENGTH + 1], const char* text);
