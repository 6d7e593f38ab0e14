// The annotation list: key order, comment rules, duplicate labels and the lookups, which
// must answer exactly as a walk from the head would.
#include "annotations/annotation_list.h"
#include "inputs/text_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t DAD_SEQ = 0x8000;
constexpr uint32_t EQU_SEQ = 0xC000;

// Captures standard output for its lifetime, and gives it back even when an assertion
// ends the test early (so later tests and gtest's own report are not swallowed).
class StdoutCapture {
public:
    StdoutCapture() { testing::internal::CaptureStdout(); }
    ~StdoutCapture() {
        if (!taken_) testing::internal::GetCapturedStdout();
    }
    std::string text() {
        taken_ = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool taken_ = false;
};

// The records from head to tail, checking the back links and the tail on the way.
std::vector<Annotation*> walk(const AnnotationList& list) {
    std::vector<Annotation*> records;
    Annotation* previous = nullptr;
    for (Annotation* at = list.head; at != nullptr; at = at->next) {
        EXPECT_EQ(at->prev, previous);
        records.push_back(at);
        previous = at;
    }
    EXPECT_EQ(list.tail, previous);
    return records;
}

Annotation* insert(AnnotationList& list, uint32_t key, const char* label = "", AnnotationKind kind = KIND_LAB,
                   const char* comment = nullptr) {
    return insertAnnotation(list, Options(), kind, 0, label, key, comment, 0);
}

TEST(AnnotationListTest, KeepsKeyOrderWithEqualKeysInInsertionOrder) {
    AnnotationList list;
    Annotation* first = insert(list, addressKey(0100));
    EXPECT_EQ(list.head, first);
    EXPECT_EQ(list.tail, first);
    Annotation* second = insert(list, addressKey(0100));
    Annotation* third = insert(list, addressKey(0100));
    Annotation* smaller = insert(list, 0100u << 16 | 0);
    Annotation* greatest = insert(list, addressKey(0200));
    Annotation* between = insert(list, 0200u << 16 | DAD_SEQ);
    EXPECT_EQ(walk(list), (std::vector<Annotation*>{smaller, first, second, third, between, greatest}));
    EXPECT_EQ(list.tail, greatest);
}

TEST(AnnotationListTest, KeysCompareUnsigned) {
    AnnotationList list;
    Annotation* high = insert(list, addressKey(0177777));
    Annotation* upper = insert(list, addressKey(0100000));
    Annotation* low = insert(list, addressKey(077777));
    Annotation* zero = insert(list, 0);
    EXPECT_EQ(walk(list), (std::vector<Annotation*>{zero, low, upper, high}));
}

TEST(AnnotationListTest, StoresTheFieldsAndCutsTheLabel) {
    AnnotationList list;
    Annotation* record =
        insertAnnotation(list, Options(), KIND_DAD, FLAG_DAD_USED, "ABCDEFGHIJ", 0x12345678, "text", 0377);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, KIND_DAD);
    EXPECT_EQ(record->flags, FLAG_DAD_USED);
    EXPECT_STREQ(record->label, "ABCDEFGH");
    EXPECT_STREQ(record->forcedName, "");
    EXPECT_EQ(record->aux, 0377);
    EXPECT_EQ(record->key, 0x12345678u);
    EXPECT_EQ(record->comment, "text");
    EXPECT_EQ(countLabel(list, "ABCDEFGH"), 1);
    EXPECT_EQ(countLabel(list, "ABCDEFGHIJ"), 0); // names compare whole
    EXPECT_EQ(insertAnnotation(list, Options(), KIND_COM, 0, nullptr, 0, nullptr, 0)->label[0], 0);
}

TEST(AnnotationListTest, CopyNameKeepsAtMostEightCharacters) {
    char field[NAME_MAX_LENGTH + 1];
    std::memset(field, 'x', sizeof field);
    copyName(field, "ABCDEFGHIJ");
    EXPECT_STREQ(field, "ABCDEFGH");
    copyName(field, "AB");
    EXPECT_STREQ(field, "AB");
    copyName(field, nullptr);
    EXPECT_STREQ(field, "");
}

struct CommentCase {
    bool sourceOnly;
    bool deleteComments;
    const char* comment;
    std::string stored;
};

TEST(AnnotationListTest, StoresCommentsUnlessSourceOnlyWithDeleteComments) {
    const CommentCase cases[] = {
        {false, false, "keep", "keep"}, {true, false, "keep", "keep"}, {false, true, "keep", "keep"},
        {true, true, "keep", ""},       {false, false, "", ""},        {false, false, nullptr, ""},
        {false, false, " ", " "},
    };
    for (const CommentCase& c : cases) {
        AnnotationList list;
        Options options;
        options.sourceOnly = c.sourceOnly;
        options.deleteComments = c.deleteComments;
        Annotation* record = insertAnnotation(list, options, KIND_LAB, 0, "", addressKey(1), c.comment, 0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->comment, c.stored) << "-s " << c.sourceOnly << " -d " << c.deleteComments << " comment "
                                             << (c.comment ? c.comment : "(none)");
    }
}

// Comment texts are kept by the list in blocks: thousands of them, of every length a
// comment may have, replaced and given from a buffer that is then overwritten, must all
// read back as they were given.
TEST(AnnotationListTest, CommentTextsStayIntactAcrossManyBlocks) {
    AnnotationList list;
    std::vector<Annotation*> records;
    std::vector<std::string> expected;
    std::mt19937 rng(9);
    std::string buffer;
    for (int i = 0; i < 4000; ++i) {
        buffer.assign(1 + rng() % 255, static_cast<char>('a' + i % 26));
        buffer += std::to_string(i);
        records.push_back(insert(list, addressKey(static_cast<uint32_t>(i)), "", KIND_LAB, buffer.c_str()));
        expected.push_back(buffer);
        if (i % 7 == 0) {
            buffer = "replaced " + std::to_string(i);
            setComment(list, *records.back(), buffer);
            expected.back() = buffer;
        }
        buffer.assign(buffer.size(), '#');
    }
    for (size_t i = 0; i < records.size(); ++i) ASSERT_EQ(records[i]->comment, expected[i]) << i;
    setComment(list, *records[0], "");
    EXPECT_TRUE(records[0]->comment.empty());
}

// A comment that lies in the listing text the list keeps is looked at there; any other
// text, even one that starts inside the kept text and runs past its end or sits right
// behind it, is copied, so it stays intact when its own memory is reused.
TEST(AnnotationListTest, OnlyTextsWithinTheKeptListingStayInPlace) {
    AnnotationList list;
    // One block: the kept listing text is its first half, the rest belongs to the caller.
    FileBytes block = allocateText(20);
    std::memcpy(block.data.get(), "kept text.|outside..", 20);
    char* whole = block.data.get();
    FileBytes listing;
    listing.data.reset(whole);
    listing.length = 10;
    block.data.release();
    char* kept = keepListingText(list, std::move(listing));
    ASSERT_EQ(kept, whole);

    struct Case {
        size_t from, length;
        bool inPlace;
    };
    const Case cases[] = {{0, 10, true}, {5, 4, true}, {9, 1, true}, {10, 0, false}, // empty: none
                          {8, 3, false}, {10, 3, false}, {0, 11, false}};
    std::vector<Annotation*> records;
    for (size_t i = 0; i < std::size(cases); ++i) {
        records.push_back(insert(list, addressKey(static_cast<uint32_t>(i)), "", KIND_LAB, ""));
        setComment(list, *records[i], std::string_view(kept + cases[i].from, cases[i].length));
    }
    std::string before(kept, 20);
    std::memset(kept + 10, '#', 10); // the caller's part is reused
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i]->comment, before.substr(c.from, c.length));
        EXPECT_EQ(records[i]->comment.data() == kept + c.from, c.inPlace);
    }
    // The kept part stays as it was: the list's own (its owner frees the whole block once).
}

TEST(AnnotationListTest, ReportsDuplicateLabelsAndKeepsBothRecords) {
    AnnotationList list;
    StdoutCapture quiet;
    insert(list, addressKey(1), "Loop");
    insert(list, addressKey(2));
    insert(list, addressKey(3)); // empty labels never count
    EXPECT_EQ(quiet.text(), "");

    StdoutCapture reported;
    insert(list, addressKey(4), "LOOP");
    insert(list, 0u << 16 | EQU_SEQ, "loop", KIND_EQU); // a symbol name counts too
    insert(list, addressKey(5), "LOOPS");
    EXPECT_EQ(reported.text(), "ERROR: duplicate label LOOP\r\nERROR: duplicate label loop\r\n");
    EXPECT_EQ(walk(list).size(), 6u);
    EXPECT_EQ(countLabel(list, "lOoP"), 3);
    EXPECT_EQ(countLabel(list, ""), 0);
}

TEST(AnnotationListTest, DuplicateReportUsesTheCutLabel) {
    AnnotationList list;
    StdoutCapture capture;
    insert(list, addressKey(1), "LONGNAME1");
    insert(list, addressKey(2), "LONGNAME2");
    EXPECT_EQ(capture.text(), "ERROR: duplicate label LONGNAME\r\n");
}

TEST(AnnotationListTest, FindsSymbolsOfTheirOwnKindFirstInListOrder) {
    AnnotationList list;
    StdoutCapture duplicates; // LIMIT is reported three times; that is not the point here
    insert(list, addressKey(0), "LIMIT", KIND_LAB);
    insert(list, 0, "LIMIT", KIND_DAD);
    Annotation* laterEqu = insert(list, 050u << 16 | EQU_SEQ, "LIMIT", KIND_EQU);
    Annotation* earlierEqu = insert(list, 040u << 16 | EQU_SEQ, "limit", KIND_EQU); // inserted later
    Annotation* dad = insert(list, 060u << 16 | DAD_SEQ, "TABLE", KIND_DAD);
    insert(list, addressKey(1), "ONLY", KIND_COD);
    duplicates.text();

    EXPECT_EQ(findEquSymbol(list, "Limit"), earlierEqu);
    EXPECT_EQ(findDadSymbol(list, "LIMIT"), list.head); // the key-0 DAD stands first
    EXPECT_EQ(findDadSymbol(list, "table"), dad);
    EXPECT_EQ(findEquSymbol(list, "TABLE"), nullptr);
    EXPECT_EQ(findEquSymbol(list, "ONLY"), nullptr); // a code label is no symbol
    EXPECT_EQ(findDadSymbol(list, "ONLY"), nullptr);
    EXPECT_EQ(findEquSymbol(list, "LIMITS"), nullptr);
    EXPECT_EQ(findEquSymbol(list, ""), nullptr);
    EXPECT_NE(laterEqu, nullptr);
}

TEST(AnnotationListTest, TheEmptyNameFindsASymbolWithoutName) {
    AnnotationList list;
    insert(list, addressKey(1), "", KIND_LAB);
    EXPECT_EQ(findEquSymbol(list, ""), nullptr); // an unnamed code record is no symbol
    Annotation* unnamed = insert(list, addressKey(2) & 0xFFFF0000u, "", KIND_EQU);
    Annotation* first = insert(list, 0, "", KIND_EQU);
    EXPECT_EQ(findEquSymbol(list, ""), first);
    EXPECT_EQ(findDadSymbol(list, ""), nullptr);
    EXPECT_EQ(countLabel(list, ""), 0);
    setLabel(list, *first, "NAMED");
    EXPECT_EQ(findEquSymbol(list, ""), unnamed);
    setLabel(list, *unnamed, "OTHER");
    EXPECT_EQ(findEquSymbol(list, ""), nullptr);
    setLabel(list, *first, "");
    EXPECT_EQ(findEquSymbol(list, ""), first);
}

TEST(AnnotationListTest, FindAtKeyGivesTheFirstRecordWithExactlyThatKey) {
    AnnotationList list;
    EXPECT_EQ(findAtKey(list, addressKey(0)), nullptr);
    Annotation* comment = insert(list, 0100u << 16 | 0, "", KIND_COM);
    Annotation* code = insert(list, addressKey(0100), "", KIND_COD);
    insert(list, addressKey(0100), "", KIND_LAB);
    EXPECT_EQ(findAtKey(list, addressKey(0100)), code);
    EXPECT_EQ(findAtKey(list, 0100u << 16), comment);
    EXPECT_EQ(findAtKey(list, 0100u << 16 | 1), nullptr); // the next record's key is greater
    EXPECT_EQ(findAtKey(list, addressKey(0101)), nullptr); // beyond the tail
    EXPECT_EQ(findAtKey(list, 0), nullptr);
}

// labelledAt answers what findAtKey and a look at the label answer, whatever records of
// every kind and key come and whatever labels are put on, replaced and taken off: comments,
// symbols of the value and a second record of the same key among them.
TEST(AnnotationListTest, LabelledAtAnswersAsFindAtKeyDoesWhileLabelsChange) {
    AnnotationList list;
    StdoutCapture capture; // duplicate labels are reported
    std::mt19937 rng(29);
    const AnnotationKind kinds[] = {KIND_LAB, KIND_COD, KIND_COM, KIND_DAD, KIND_EQU};
    const uint32_t seqs[] = {0, 1, DAD_SEQ, EQU_SEQ, SEQ_ADDRESS, SEQ_ADDRESS};
    const char* labels[] = {"", "", "L1", "L2", "LOOP"};
    std::vector<Annotation*> records;
    EXPECT_EQ(labelledAt(list, 3), nullptr);
    for (int step = 0; step < 3000; ++step) {
        const uint32_t address = rng() % 16;
        if (records.empty() || rng() % 3 != 0) {
            records.push_back(insert(list, keyAt(address, seqs[rng() % std::size(seqs)]),
                                     labels[rng() % std::size(labels)], kinds[rng() % std::size(kinds)]));
        } else {
            setLabel(list, *records[rng() % records.size()], labels[rng() % std::size(labels)]);
        }
        for (uint32_t at = 0; at < 16; ++at) {
            const Annotation* own = findAtKey(list, addressKey(at));
            ASSERT_EQ(labelledAt(list, at), own != nullptr && own->label[0] != 0 ? own : nullptr)
                << "step " << step << " address " << at;
        }
    }
}

TEST(AnnotationListTest, SetLabelMovesTheRecordBetweenNamesWithoutReport) {
    AnnotationList list;
    StdoutCapture capture;
    Annotation* record = insert(list, addressKey(1), "OLD", KIND_DAD);
    insert(list, addressKey(2), "NEW");
    setLabel(list, *record, "new");
    setLabel(list, *record, "new"); // the same label again counts once
    EXPECT_EQ(capture.text(), "");
    EXPECT_STREQ(record->label, "new");
    EXPECT_EQ(countLabel(list, "OLD"), 0);
    EXPECT_EQ(findDadSymbol(list, "OLD"), nullptr);
    EXPECT_EQ(countLabel(list, "NEW"), 2);
    EXPECT_EQ(findDadSymbol(list, "New"), record);
    setLabel(list, *record, "");
    EXPECT_EQ(countLabel(list, "NEW"), 1);
    EXPECT_EQ(findDadSymbol(list, "NEW"), nullptr);
    setLabel(list, *record, "TOOLONGNAME");
    EXPECT_STREQ(record->label, "TOOLONGN");
    EXPECT_EQ(findDadSymbol(list, "TOOLONGN"), record);
}

// The lookups as plain walks from the head: what the indexes must reproduce.
int walkCount(const AnnotationList& list, const char* name) {
    int count = 0;
    for (Annotation* at = list.head; at != nullptr; at = at->next) {
        if (at->label[0] != 0 && sameName(at->label, name)) ++count;
    }
    return count;
}

Annotation* walkSymbol(const AnnotationList& list, AnnotationKind kind, const char* name) {
    for (Annotation* at = list.head; at != nullptr; at = at->next) {
        if (at->kind == kind && sameName(at->label, name)) return at;
    }
    return nullptr;
}

Annotation* walkAtKey(const AnnotationList& list, uint32_t key) {
    for (Annotation* at = list.head; at != nullptr; at = at->next) {
        if (at->key >= key) return at->key == key ? at : nullptr;
    }
    return nullptr;
}

// Records are inserted, relabelled and taken out in a random order.
TEST(AnnotationListTest, IndexedLookupsAgreeWithWalksFromTheHead) {
    const char* names[] = {"", "A", "a", "B", "LOOP", "loop", "Z9"};
    const AnnotationKind kinds[] = {KIND_COD, KIND_LAB, KIND_COM, KIND_DAD, KIND_EQU};
    std::mt19937 random(85);
    AnnotationList list;
    std::vector<Annotation*> inserted;
    for (int round = 0; round < 30; ++round) {
        {
            StdoutCapture duplicates; // names repeat all the time here
            for (int step = 0; step < 100; ++step) {
                const char* name = names[random() % std::size(names)];
                if (!inserted.empty() && random() % 4 == 0) {
                    setLabel(list, *inserted[random() % inserted.size()], name);
                } else if (!inserted.empty() && random() % 5 == 0) {
                    // Taken out again (an analysis's own record), wherever it stands.
                    const size_t at = random() % inserted.size();
                    removeAnnotation(list, *inserted[at]);
                    inserted.erase(inserted.begin() + static_cast<std::ptrdiff_t>(at));
                } else {
                    uint32_t key = (random() % 6) << 16 | (random() % 3 == 0 ? 0xFFFF : random() % 3);
                    inserted.push_back(insert(list, key, name, kinds[random() % std::size(kinds)]));
                }
            }
        }
        std::vector<Annotation*> records = walk(list);
        ASSERT_EQ(records.size(), inserted.size());
        for (size_t i = 1; i < records.size(); ++i) {
            ASSERT_TRUE(records[i - 1]->key < records[i]->key ||
                        (records[i - 1]->key == records[i]->key && records[i - 1]->serial < records[i]->serial));
        }
        for (const char* lookup : names) {
            ASSERT_EQ(countLabel(list, lookup), walkCount(list, lookup)) << lookup;
            ASSERT_EQ(findEquSymbol(list, lookup), walkSymbol(list, KIND_EQU, lookup)) << lookup;
            ASSERT_EQ(findDadSymbol(list, lookup), walkSymbol(list, KIND_DAD, lookup)) << lookup;
        }
        for (uint32_t address = 0; address < 7; ++address) {
            for (uint32_t seq : {0u, 1u, 2u, 3u, 0xFFFFu}) {
                uint32_t key = address << 16 | seq;
                ASSERT_EQ(findAtKey(list, key), walkAtKey(list, key)) << std::hex << key;
            }
        }
    }
}

// A listing of a hundred thousand records must read fast; this would crawl if insertion
// or lookup walked the list.
TEST(AnnotationListTest, LargeListStaysOrderedAndFindsEveryRecord) {
    const int count = 100000;
    std::mt19937 random(87);
    AnnotationList list;
    std::vector<Annotation*> inserted;
    int lookupsMissed = 0;
    StdoutCapture capture;
    for (int i = 0; i < count; ++i) {
        uint32_t key = static_cast<uint32_t>(random());
        if (i % 3 == 0) key = addressKey(key >> 16); // many equal address keys
        std::string label = i % 2 == 0 ? "L" + std::to_string(i) : "";
        AnnotationKind kind = i % 5 == 0 ? KIND_EQU : KIND_LAB;
        inserted.push_back(insert(list, key, label.c_str(), kind));
        std::string probe = "L" + std::to_string(i / 2 * 2);
        if (countLabel(list, probe.c_str()) != 1 || findAtKey(list, key) == nullptr) ++lookupsMissed;
    }
    EXPECT_EQ(capture.text(), ""); // every label is new
    EXPECT_EQ(lookupsMissed, 0);

    std::vector<Annotation*> records = walk(list);
    ASSERT_EQ(records.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < records.size(); ++i) {
        Annotation* record = records[i];
        if (i > 0) {
            Annotation* before = records[i - 1];
            ASSERT_LE(before->key, record->key);
            if (before->key == record->key) {
                ASSERT_LT(before->serial, record->serial);
            }
        }
        // The first record of a key is the one findAtKey gives.
        bool firstOfKey = i == 0 || records[i - 1]->key != record->key;
        if (firstOfKey) {
            ASSERT_EQ(findAtKey(list, record->key), record);
        }
    }
    for (int i = 0; i < count; i += 10) {
        std::string name = "l" + std::to_string(i);
        Annotation* expected = inserted[i]->kind == KIND_EQU ? inserted[i] : nullptr;
        ASSERT_EQ(findEquSymbol(list, name.c_str()), expected) << name;
        ASSERT_EQ(findDadSymbol(list, name.c_str()), nullptr) << name;
    }
}

} // namespace
