// Line decoding under the annotations: the data items, the walk over the list (region
// kinds, the DEF straddle rule, the walk after the cursor ran off the end), labels,
// full-line and end-of-line comments, the bytes column, and bytes beyond the image.
#include "disasm/line_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inputs/listing_columns.h"
#include "run/run.h"

namespace {

constexpr uint32_t ROM_BASE = 060000;

// A fresh run over a small image at `base`, with warnings off.
struct Body {
    Run run;

    explicit Body(std::vector<uint8_t> bytes, uint32_t base = ROM_BASE) {
        run.image.base = base;
        run.image.end = base + 020000;
        run.image.size = static_cast<uint32_t>(bytes.size());
        run.image.bytes = std::move(bytes);
        run.options.warnings = false;
    }

    Annotation* add(AnnotationKind kind, uint32_t address, uint16_t aux = 0, const char* label = "",
                    const char* comment = nullptr, uint8_t flags = 0) {
        return insertAnnotation(run.annotations, run.options, kind, flags, label,
                                addressKey(address), comment, aux);
    }

    // The s-th full-line comment before the code line at `address`.
    Annotation* addComment(uint32_t address, uint16_t seq, const char* text) {
        return insertAnnotation(run.annotations, run.options, KIND_COM, 0, "",
                                address << 16 | seq, text, seq);
    }

    // Every body line, as the listing frame asks for them.
    std::vector<std::string> lines() {
        std::vector<std::string> result;
        DisasmState state;
        state.position = run.image.base << 16;
        state.currentAnnotation = run.annotations.head;
        DecodeInputs inputs = decodeInputs(run);
        do {
            decodeLine(inputs, state);
            result.push_back(state.lineBuffer);
        } while ((state.position >> 16) - run.image.base < run.image.size);
        return result;
    }
};

// A body line: address and bytes as written, blanks to the ':' column, then the label
// column and the text as written.
std::string row(const std::string& addressAndBytes, const std::string& labelAndText) {
    std::string line = addressAndBytes;
    line.resize(COLUMN_COLON, ' ');
    return line + ":" + labelAndText;
}

// The same line with its end-of-line comment part ('!' at offset 55 for short lines).
std::string commented(std::string line, const std::string& comment) {
    line += ' ';
    if (line.size() < COLUMN_BANG) line.resize(COLUMN_BANG, ' ');
    return line + "! " + comment;
}

const std::string COMMENT_LINE_LEAD(COLUMN_LABEL, ' ');

TEST(LineDecoderTest, EveryDataItemWithItsBytesAndLabel) {
    Body body({001, 002, 003,             // 60000 .byt 3, labelled and commented
               'A', 011, 'B', 000,        // 60003 .asc 4: control codes become blanks
               'H', 'I', 'S' | 0200,      // 60007 .asp
               0215,                      // 60012 the next string of the ASP run
               007, 007, 007, 007, 007,   // 60013 .bsz 5
               000, 0140,                 // 60020 .def: the address 60000
               0136, 012, 0236,           // 60022 .drp: three one-byte items
               0236});                    // 60025 .cod
    body.add(KIND_BYT, 060000, 3, "TAB", "three");
    body.add(KIND_ASC, 060003, 4);
    body.add(KIND_ASP, 060007);
    body.add(KIND_BSZ, 060013, 5);
    body.add(KIND_DEF, 060020);
    body.add(KIND_DRP, 060022);
    body.add(KIND_COD, 060025);

    std::vector<std::string> expected = {
        "060000  001 002 003    :TAB      BYT  1,2,3            ! three",
        "060003  101 011 102 000:         ASC  \"A B \"",
        "060007  110 111 323    :         ASP  \"HIS\"",
        "060012  215            :         ASP  \" \"",
        "060013  007 007 007 007:         BSZ  5",
        "060020  000 140        :         DEF  TAB",
        "060022  136            :         DRP  R36",
        "060023  012            :         ARP  R12",
        "060024  236            :         RTN  R36",
        "060025  236            :         RTN ",
    };
    EXPECT_EQ(body.lines(), expected);
    EXPECT_EQ(expected[0].find('!'), COLUMN_BANG);
}

TEST(LineDecoderTest, CountedItemsContinueOneByteAPerLineWithoutRecord) {
    Body body({'X', 'Y', 'Z', 'W', 'V', 011, 012, 013, 014, 015});
    body.add(KIND_ASC, 060000, 3);
    body.add(KIND_BYT, 060005, 2);
    EXPECT_EQ(body.lines(), (std::vector<std::string>{
                                row("060000  130 131 132", "         ASC  \"XYZ\""),
                                row("060003  127", "         ASC  \"W\""),
                                row("060004  126", "         ASC  \"V\""),
                                row("060005  011 012", "         BYT  11,12"),
                                row("060007  013", "         BYT  13"),
                                row("060010  014", "         BYT  14"),
                                row("060011  015", "         BYT  15"),
                            }));
}

TEST(LineDecoderTest, CountZeroMeansOneAndLargeBszShowsFourBytes) {
    std::vector<uint8_t> bytes(0102, 0);
    bytes[0] = 0377;
    bytes[1] = 1;
    bytes[2] = 2;
    bytes[3] = 3;
    bytes[4] = 4;
    Body body(bytes);
    body.add(KIND_BYT, 060000, 0);
    body.add(KIND_BSZ, 060001, 0100);
    body.add(KIND_BSZ, 060101, 0);
    EXPECT_EQ(body.lines(), (std::vector<std::string>{
                                row("060000  377", "         BYT  377"),
                                row("060001  001 002 003 004", "         BSZ  100"),
                                row("060101  000", "         BSZ  1"),
                            }));
}

TEST(LineDecoderTest, AspWhoseFirstByteEndsTheString) {
    struct Case {
        uint8_t byte;
        const char* text;
    } cases[] = {{0301, "ASP  \"A\""}, {0200, "ASP  \" \""}, {0237, "ASP  \" \""}, {0240, "ASP  \" \""}};
    for (const Case& c : cases) {
        Body body({c.byte, 0236});
        body.add(KIND_ASP, 060000);
        body.add(KIND_COD, 060001);
        std::vector<std::string> lines = body.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(COLUMN_TEXT), c.text) << int(c.byte);
    }
}

TEST(LineDecoderTest, FullLineEndsBytAscAndAspItems) {
    // BYT: 38 characters before the first value, 4 per value: the 54th value fills the line.
    {
        Body body(std::vector<uint8_t>(0200, 0377));
        body.add(KIND_BYT, 060000, 0200);
        std::vector<std::string> lines = body.lines();
        std::string values;
        for (int i = 0; i < 54; ++i) values += "377,";
        ASSERT_EQ(lines.size(), 1u + (0200 - 54));
        EXPECT_EQ(lines[0], row("060000  377 377 377 377", "         BYT  " + values));
        EXPECT_EQ(lines[1], row("060066  377", "         BYT  377"));
        EXPECT_EQ(lines.back(), row("060177  377", "         BYT  377"));
    }
    // ASC: 39 characters before the first one, copying stops at 253.
    {
        Body body(std::vector<uint8_t>(300, 'x'));
        body.add(KIND_ASC, 060000, 300);
        std::vector<std::string> lines = body.lines();
        EXPECT_EQ(lines[0], row("060000  170 170 170 170",
                                "         ASC  \"" + std::string(214, 'x') + "\""));
        EXPECT_EQ(lines[1], row("060326  170", "         ASC  \"x\""));
    }
    // ASP: the byte taken at the full line is the string's last, whatever its top bit.
    {
        std::vector<uint8_t> bytes(300, 'y');
        bytes[214] = 001; // the last byte of the first string: written as a blank
        Body body(bytes);
        body.add(KIND_ASP, 060000);
        std::vector<std::string> lines = body.lines();
        EXPECT_EQ(lines[0], row("060000  171 171 171 171",
                                "         ASP  \"" + std::string(214, 'y') + " \""));
        EXPECT_EQ(lines[0].size(), 255u);
        EXPECT_EQ(lines[1].substr(0, 6), "060327");
    }
}

TEST(LineDecoderTest, BytesBeyondTheImageReadAsZero) {
    Body bytBody({0236, 005, 006});
    bytBody.add(KIND_BYT, 060001, 4);
    EXPECT_EQ(bytBody.lines(), (std::vector<std::string>{
                                   row("060000  236", "         RTN "),
                                   row("060001  005 006 000 000", "         BYT  5,6,0,0"),
                               }));

    Body ascBody({'A'});
    ascBody.add(KIND_ASC, 060000, 3);
    EXPECT_EQ(ascBody.lines(), (std::vector<std::string>{
                                   row("060000  101 000 000", "         ASC  \"A  \""),
                               }));

    // An ASP string that reaches the image's end takes the last byte as its last.
    Body aspBody({'A', 'B'});
    aspBody.add(KIND_ASP, 060000);
    EXPECT_EQ(aspBody.lines(), (std::vector<std::string>{
                                   row("060000  101 102", "         ASP  \"AB\""),
                               }));

    Body defBody({0236, 012});
    defBody.add(KIND_DEF, 060001);
    EXPECT_EQ(defBody.lines(), (std::vector<std::string>{
                                   row("060000  236", "         RTN "),
                                   row("060001  012 000", "         DEF  12"),
                               }));
}

TEST(LineDecoderTest, RecordInsideAnItemTakesEffectOnTheLineAfterIt) {
    Body body({001, 002, 003, 004, 0236, 0236, 0236});
    body.add(KIND_BSZ, 060000, 4);
    body.add(KIND_BYT, 060002, 2, "HIDDEN", "not shown");
    body.add(KIND_COD, 060006);
    EXPECT_EQ(body.lines(), (std::vector<std::string>{
                                row("060000  001 002 003 004", "         BSZ  4"),
                                row("060004  236", "         BYT  236"),
                                row("060005  236", "         BYT  236"),
                                row("060006  236", "         RTN "),
                            }));
}

TEST(LineDecoderTest, FullLineCommentInsideAnItemIsNotShown) {
    Body body({0250, 007, 0236});
    body.addComment(060001, 0, "inside");
    body.add(KIND_LAB, 060001, 0, "INSIDE", "inside too");
    EXPECT_EQ(body.lines(), (std::vector<std::string>{
                                row("060000  250 007", "         LDB  R#,=7"),
                                row("060002  236", "         RTN "),
                            }));
}

TEST(LineDecoderTest, RegionChangeOnALabelledCodeLineAndLabelOnlyRecords) {
    Body body({0236, 0236, 001, 002, 003});
    body.add(KIND_LAB, 060000, 0, "START", "begin");
    body.add(KIND_LAB, 060001, 0, "NEXT");
    body.add(KIND_BYT, 060002, 2, "DATA");
    EXPECT_EQ(body.lines(), (std::vector<std::string>{
                                commented(row("060000  236", "START    RTN "), "begin"),
                                row("060001  236", "NEXT     RTN "),
                                row("060002  001 002", "DATA     BYT  1,2"),
                                row("060004  003", "         BYT  3"),
                            }));
}

TEST(LineDecoderTest, DefStraddleDecodesTheByteBeforeANonDefRecordAsCode) {
    // A label record at 60003 is one byte after a definition word would begin at 60002.
    // After the cursor has run off the end, the walk from the head finds the .def again.
    Body body({003, 0140,  // 60000 DEF NEXT
               0236,       // 60002 code: a DEF word would straddle NEXT
               0236,       // 60003 NEXT, still code
               0236,       // 60004 code: this walk starts at NEXT and runs off the end
               003, 0140,  // 60005 DEF again: the walk from the head passes the .def
               000, 0140}); // 60007 DEF TAB
    body.add(KIND_DEF, 060000, 0, "TAB");
    body.add(KIND_LAB, 060003, 0, "NEXT");
    EXPECT_EQ(body.lines(), (std::vector<std::string>{
                                row("060000  003 140", "TAB      DEF  NEXT"),
                                row("060002  236", "         RTN "),
                                row("060003  236", "NEXT     RTN "),
                                row("060004  236", "         RTN "),
                                row("060005  003 140", "         DEF  NEXT"),
                                row("060007  000 140", "         DEF  TAB"),
                            }));
}

TEST(LineDecoderTest, DefWordIsDecodedOverTheNextDefRecord) {
    Body body({000, 0140, 002, 0140, 004, 0140});
    body.add(KIND_DEF, 060000, 0, "TAB");
    body.add(KIND_DEF, 060003, 0, "INSIDE");
    EXPECT_EQ(body.lines(), (std::vector<std::string>{
                                row("060000  000 140", "TAB      DEF  TAB"),
                                row("060002  002 140", "         DEF  60002"),
                                row("060004  004 140", "         DEF  60004"),
                            }));
}

TEST(LineDecoderTest, DefStraddleDoesNotApplyToFullLineCommentsOfTheNextAddress) {
    // Only the code-line record of the next address stops a definition word.
    Body body({000, 0140, 002, 0140, 0236});
    body.add(KIND_DEF, 060000, 0, "TAB");
    body.addComment(060003, 0, "inside the word");
    body.add(KIND_COD, 060004);
    EXPECT_EQ(body.lines(), (std::vector<std::string>{
                                row("060000  000 140", "TAB      DEF  TAB"),
                                row("060002  002 140", "         DEF  60002"),
                                row("060004  236", "         RTN "),
                            }));
}

TEST(LineDecoderTest, WalkAfterTheEndRestoresTheLastRegionOfTheList) {
    // The comment at 60002 is the last record: the line that passes it keeps the kind of
    // the line before, and so does every later walk from the head.
    Body body({001, 002, 003, 004});
    body.add(KIND_BYT, 060000);
    body.addComment(060002, 0, "last");
    EXPECT_EQ(body.lines(), (std::vector<std::string>{
                                row("060000  001", "         BYT  1"),
                                row("060001  002", "         BYT  2"),
                                COMMENT_LINE_LEAD + "! last",
                                row("060002  003", "         BYT  3"),
                                row("060003  004", "         BYT  4"),
                            }));
}

TEST(LineDecoderTest, DrpRegionWithoutLaterRegionDecodesEveryByteAlone) {
    Body body({0236, 0101, 0250, 007, 0236});
    body.add(KIND_DRP, 060001);
    body.add(KIND_LAB, 060003, 0, "", "keeps the region");
    EXPECT_EQ(body.lines(), (std::vector<std::string>{
                                row("060000  236", "         RTN "),
                                row("060001  101", "         DRP  R*"),
                                row("060002  250", "         LDB  R50"),
                                commented(row("060003  007", "         ARP  R7"), "keeps the region"),
                                row("060004  236", "         RTN  R36"),
                            }));
}

TEST(LineDecoderTest, LabelForgetsTheRegisterPointersAndAnUnlabelledRecordDoesNot) {
    // DRP 36 is a lone prefix before RTN; the LDB after it sees R36 unless a label stands
    // on its line.
    Body body({0136, 0236, 0250, 011, 0136, 0236, 0250, 022});
    body.add(KIND_LAB, 060002, 0, "", "no label");
    body.add(KIND_LAB, 060006, 0, "HERE");
    EXPECT_EQ(body.lines(), (std::vector<std::string>{
                                row("060000  136", "         DRP  R36"),
                                row("060001  236", "         RTN "),
                                commented(row("060002  250 011", "         LDB  R36,=11"), "no label"),
                                row("060004  136", "         DRP  R36"),
                                row("060005  236", "         RTN "),
                                row("060006  250 022", "HERE     LDB  R#,=22"),
                            }));
}

TEST(LineDecoderTest, FullLineCommentsComeInOrderBeforeTheirCodeLine) {
    Body body({0236, 0236, 0236});
    body.addComment(060001, 0, "first");
    body.addComment(060001, 1, "second");
    body.add(KIND_LAB, 060001, 0, "", "eol");
    body.addComment(060002, 0, nullptr); // a comment without text
    std::vector<std::string> expected = {
        row("060000  236", "         RTN "),
        COMMENT_LINE_LEAD + "! first",
        COMMENT_LINE_LEAD + "! second",
        commented(row("060001  236", "         RTN "), "eol"),
        COMMENT_LINE_LEAD + "! ",
        row("060002  236", "         RTN "),
    };
    EXPECT_EQ(body.lines(), expected);
}

TEST(LineDecoderTest, DeleteCommentsDropsFullLineAndEndOfLineComments) {
    Body body({0236, 0236, 0236});
    body.run.options.deleteComments = true;
    body.run.options.markUncommented = true; // -d suppresses the mark too
    body.addComment(060001, 0, "first");
    body.addComment(060001, 1, "second");
    body.add(KIND_LAB, 060001, 0, "L", "eol");
    body.addComment(060003, 0, "after the end");
    EXPECT_EQ(body.lines(), (std::vector<std::string>{
                                row("060000  236", "         RTN "),
                                row("060001  236", "L        RTN "),
                                row("060002  236", "         RTN "),
                            }));
}

TEST(LineDecoderTest, MarkUncommentedPutsTheBangAtItsColumnOrAfterOneBlank) {
    Body body({0236, 0236, 0377, 0377, 0377, 0377, 0377, 0377});
    body.run.options.markUncommented = true;
    body.add(KIND_LAB, 060001, 0, "", "has one");
    body.add(KIND_BYT, 060002, 6);
    std::string longText = "         BYT  377,377,377,377,377,377"; // ends at offset 61
    std::vector<std::string> lines = body.lines();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         row("060000  236", "         RTN ") + std::string(18, ' ') + "! ",
                         commented(row("060001  236", "         RTN "), "has one"),
                         row("060002  377 377 377 377", longText) + " ! ",
                     }));
    EXPECT_EQ(lines[0].find('!'), COLUMN_BANG);
}

TEST(LineDecoderTest, CommentAtTheLastAddressBeforeTheEndOfTheList) {
    // Full-line comments keyed after the last code line are not reached by the body.
    Body body({0236});
    body.addComment(060001, 0, "after");
    EXPECT_EQ(body.lines(), (std::vector<std::string>{row("060000  236", "         RTN ")}));
}

TEST(LineDecoderTest, SymbolsDoNotStopTheWalk) {
    Body body({0236, 001, 002});
    insertAnnotation(body.run.annotations, body.run.options, KIND_DAD, 0, "PORT",
                     060001u << 16 | 0x8000, "port", 3);
    insertAnnotation(body.run.annotations, body.run.options, KIND_EQU, FLAG_EQU_USED, "TWO",
                     060001u << 16 | 0xC000, nullptr, 0);
    body.add(KIND_BYT, 060001, 2);
    EXPECT_EQ(body.lines(), (std::vector<std::string>{
                                row("060000  236", "         RTN "),
                                row("060001  001 002", "         BYT  1,2"),
                            }));
}

TEST(LineDecoderTest, ImageBasedAtZeroAndAWalkThatStartsWithoutCursor) {
    Body body({0236, 001, 002, 003}, 0);
    body.add(KIND_BSZ, 1, 3);
    DisasmState state; // no cursor yet: the walk starts at the head
    DecodeInputs inputs = decodeInputs(body.run);
    decodeLine(inputs, state);
    EXPECT_EQ(state.lineBuffer, row("000000  236", "         RTN "));
    EXPECT_EQ(state.position, 1u << 16);
    decodeLine(inputs, state);
    EXPECT_EQ(state.lineBuffer, row("000001  001 002 003", "         BSZ  3"));
    EXPECT_EQ(state.position, 4u << 16);
    EXPECT_EQ(state.itemOffset, 4);
    EXPECT_EQ(state.regionKind, KIND_BSZ);
}

} // namespace
