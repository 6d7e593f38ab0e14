// The sorted list of everything known about the image beyond its bytes: labels,
// comments, region directives, forced names and DAD/EQU symbols.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "run/options.h"

// Record kinds (values 6 to 8 are not used).
enum : uint8_t {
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

constexpr int NAME_MAX_LENGTH = 8;

// The key of an address as a whole (its code line): address<<16 | 0xFFFF.
constexpr uint32_t addressKey(uint32_t address) { return (address & 0xFFFFu) << 16 | 0xFFFFu; }
constexpr uint32_t keyAddress(uint32_t key) { return key >> 16; }
constexpr uint32_t keySeq(uint32_t key) { return key & 0xFFFFu; }

struct Annotation {
    uint8_t kind = KIND_COD;
    uint8_t flags = 0;
    char label[NAME_MAX_LENGTH + 1] = {};      // code label or symbol name; empty for none
    char forcedName[NAME_MAX_LENGTH + 1] = {}; // name forced by .feq, .fda or .fgl
    uint16_t aux = 0;                          // count, ROM number or line number by kind
    uint32_t key = 0;                          // address<<16 | seq
    std::string comment;                       // never stored empty: empty means none
    Annotation* next = nullptr;
    Annotation* prev = nullptr;
    uint64_t serial = 0; // insertion order, to order records with equal keys
};

struct AnnotationList {
    Annotation* head = nullptr;
    Annotation* tail = nullptr;

    // Storage and lookup indexes; only annotation_list.cpp touches them.
    std::deque<Annotation> records; // owns the records; their addresses never change
    // Key -> record; records with equal keys stand in insertion order, as in the list.
    std::multimap<uint32_t, Annotation*> byKey;
    // Upper-case label -> every record (any kind) that carries it; empty labels are not filed.
    std::unordered_map<std::string, std::vector<Annotation*>> byLabel;
    // DAD and EQU records without a name (a forced name may be empty): what a lookup of
    // the empty name finds. Symbol records never change kind.
    std::vector<Annotation*> unnamedSymbols;
    uint64_t nextSerial = 0;

    AnnotationList() = default;
    AnnotationList(const AnnotationList&) = delete;
    AnnotationList& operator=(const AnnotationList&) = delete;
};

// Inserts a record after every record with the same key. `label` is cut to 8 characters;
// `comment` may be nullptr. Under -s together with -d no comment is stored. Reports
// "ERROR: duplicate label %s\r\n" when the label is now carried by more than one record.
Annotation* insertAnnotation(AnnotationList& list, const Options& options, uint8_t kind,
                             uint8_t flags, const char* label, uint32_t key, const char* comment,
                             uint16_t aux);

// Replaces the label of a record in the list (keeps the label index right); does not report.
void setLabel(AnnotationList& list, Annotation& record, const char* label);

// How many records carry this (non-empty) label, ignoring case.
int countLabel(const AnnotationList& list, const char* name);

// The first KIND_EQU / KIND_DAD record in list order with this name, ignoring case.
Annotation* findEquSymbol(const AnnotationList& list, const char* name);
Annotation* findDadSymbol(const AnnotationList& list, const char* name);

// The first record in list order whose key is not below `key`, if its key equals `key`.
Annotation* findAtKey(const AnnotationList& list, uint32_t key);

// Copies at most 8 characters of `text` into a name field.
void copyName(char (&field)[NAME_MAX_LENGTH + 1], const char* text);
