// Reading a listing back into annotations: line classes, code lines, full-line comment
// keys, symbol lines, dot commands and the options that drop comments.
#include "annotations/listing_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "annotations/annotation_list.h"
#include "base/console.h"
#include "run/run.h"

namespace {

const char* kindName(AnnotationKind kind) {
    switch (kind) {
    case KIND_COD: return "COD";
    case KIND_BYT: return "BYT";
    case KIND_ASC: return "ASC";
    case KIND_ASP: return "ASP";
    case KIND_BSZ: return "BSZ";
    case KIND_DEF: return "DEF";
    case KIND_DRP: return "DRP";
    case KIND_COM: return "COM";
    case KIND_LAB: return "LAB";
    case KIND_DAD: return "DAD";
    case KIND_EQU: return "EQU";
    }
    return "???";
}

// One record as "KIND address:seq FLAGS aux=.. lab=.. eol=[..] fn=..", address and aux in
// octal, seq in hex, and only the fields that are set.
std::string describe(const Annotation& record) {
    // Table order is print order, so expected strings must follow it: a record with FLAG_GTO and
    // FLAG_FDA reads "FDA GTO", whichever was set first.
    static const struct {
        uint8_t bit;
        const char* name;
    } flagNames[] = {
        {FLAG_DEF_ROM, "DEF_ROM"}, {FLAG_FDA, "FDA"}, {FLAG_DAD_USED, "DAD_USED"},
        {FLAG_FEQ, "FEQ"},         {FLAG_EQU_USED, "EQU_USED"}, {FLAG_FGL, "FGL"},
        {FLAG_GTO, "GTO"},
    };
    // The key holds the address in its upper 16 bits and the sequence in the lower 16: "COM 102:1"
    // is key 0x00420001 and "LAB 102:ffff" is 0x0042FFFF. Hence an address's comments come before
    // its own record in the expected lists, with symbols of the same value between them.
    std::string text = formatText("%s %o:%x", kindName(record.kind), keyAddress(record.key),
                                  keySeq(record.key));
    for (const auto& flag : flagNames) {
        if (record.flags & flag.bit) text += std::string(" ") + flag.name;
    }
    // A zero count is left out, so "BYT 100:ffff" matches a directive with count 0 as well as one
    // without a count.
    if (record.aux != 0) text += formatText(" aux=%o", record.aux);
    if (record.label[0] != 0) text += std::string(" lab=") + record.label;
    if (!record.comment.empty()) text += " eol=[" + std::string(record.comment) + "]";
    if (record.forcedName[0] != 0) text += std::string(" fn=") + record.forcedName;
    if (record.assumedArp != REGISTER_NOT_ASSUMED) text += formatText(" arp=%o", record.assumedArp);
    if (record.assumedDrp != REGISTER_NOT_ASSUMED) text += formatText(" drp=%o", record.assumedDrp);
    // What the analysis made: R(egion), L(abel), A(RP), D(RP), C(omment).
    if (record.made != 0) {
        text += " made=";
        // The letters come out in this fixed order, so a record on which the analysis made both
        // pointers ends in "made=AD".
        for (const auto& [bit, letter] : {std::pair{MADE_REGION, 'R'}, {MADE_LABEL, 'L'}, {MADE_ARP, 'A'},
                                          {MADE_DRP, 'D'}, {MADE_COMMENT, 'C'}})
            if (record.made & bit) text += letter;
    }
    return text;
}

std::vector<std::string> describeList(const AnnotationList& list) {
    std::vector<std::string> records;
    for (const Annotation* record = list.head; record != nullptr; record = record->next) {
        records.push_back(describe(*record));
    }
    return records;
}

// Reads the text into the run's list and returns what was printed.
std::string read(Run& run, const std::string& text) {
    // The reader gets a writable copy with a NUL behind it, which the length passed below leaves
    // out. The copy is destroyed on return, while callers look at the records afterwards, so
    // labels and comments must not depend on this memory.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    testing::internal::CaptureStdout();
    readListing(run.annotations, run.options, run.image, buffer.data(), text.size());
    return testing::internal::GetCapturedStdout();
}

struct ReadCase {
    const char* name;
    std::string text;
    std::vector<std::string> records;
    // A case that leaves this out asserts that nothing is printed, so an unexpected warning or
    // duplicate report fails it.
    std::string output = "";
};

// Each case gets a Run of its own, so labels, comment numbers and symbols can't reach the next
// case. Of the image just the base is set, not the bytes; tests in which the reader must compare a
// line with the image build their Run themselves. The base shows up as the address of comments
// before the first code line, hence the many "COM 60000:0".
void checkCases(const std::vector<ReadCase>& cases, const Options& options = Options(),
                uint32_t base = 060000) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Run run;
        run.options = options;
        run.image.base = base;
        std::string output = read(run, c.text);
        EXPECT_EQ(describeList(run.annotations), c.records);
        EXPECT_EQ(output, c.output);
    }
}

// Blanks and tabs in front do not change a line's class. Lines that give nothing to record, such
// as an unknown directive, a .dis line, a lone colon or a code line without its colon, vanish
// without a message.
TEST(ListingReaderTest, LineClassesByFirstCharacterAfterBlanks) {
    // One blank or tab behind the '!' is dropped and the rest kept, so "!  two" stores " two". A
    // comment without text is stored as a single blank, which keeps it distinct from having no
    // comment.
    checkCases({
        {"blank line", "   \t\r\n", {"COM 60000:0 eol=[ ]"}},
        {"empty line", "\r\n", {"COM 60000:0 eol=[ ]"}},
        {"plain text", "  hello world", {"COM 60000:0 eol=[hello world]"}},
        {"bang and one blank", "!  two", {"COM 60000:0 eol=[ two]"}},
        {"bang and tab", "\t!\tx", {"COM 60000:0 eol=[x]"}},
        {"bang alone", "!", {"COM 60000:0 eol=[ ]"}},
        {"indented code line", "  100 :X", {"LAB 100:ffff lab=X"}},
        {"indented dot command", "\t.byt 100 4", {"BYT 100:ffff aux=4"}},
        {"indented symbol line", "  : FOO EQU 5", {"EQU 5:c000 EQU_USED lab=FOO"}},
        {"unknown dot command", ".xyz 100", {}},
        {".dis line", ".dis                             ABS 60000", {}},
        {"upper-case .dis", ".DIS anything", {}},
        {"code line without colon", "100 LOOP JMP X ! c", {}},
        {"colon and nothing else", ":", {}},
        {"colon and blanks", ":   ", {}},
    });
}

// The expected warning must match the reader's output to the character, with the CR LF and the
// word uncut. The last argument names the role that was refused: label, symbol or forced name.
std::string refusedName(int line, const std::string& word, const char* what) {
    return formatText("WARNING on line %d: %s starts with '!' and is not taken as a %s; it is "
                      "kept as a comment\r\n", line, word.c_str(), what);
}

std::string refusedLabel(int line, const std::string& word) { return refusedName(line, word, "label"); }

std::string keptWord(int line, const std::string& word) {
    return formatText("WARNING on line %d: %s stands right of the label column before no item of this "
                      "line; it is kept as a comment\r\n", line, word.c_str());
}

// A label begins directly behind the ':' and is cut to eight characters; the rest of the word is
// passed over as code, so the '!' in "ABCDEFGHIJ!x" starts nothing. A '!' opens the comment only
// after a blank or tab, which keeps "=X!Y" an operand. The first such '!' wins and later ones are
// text.
TEST(ListingReaderTest, CodeLineLabelAndComment) {
    // Addresses are octal unless a D follows, and 16 bits are kept: 100D becomes 144, and 200100
    // becomes 100. With no image bytes given, JMP in "100 : JMP X" can't be confirmed as the item
    // there, so the word goes in front of the typed comment.
    checkCases({
        {"label and comment", "100 123 045 :LOOP JMP LOOP ! go", {"LAB 100:ffff lab=LOOP eol=[go]"}},
        {"word behind a blank that is no item of the line: kept", "100 : JMP X ! c", {"LAB 100:ffff eol=[JMP c]"},
         keptWord(1, "JMP")},
        {"label cut to eight", "100 :ABCDEFGHIJ", {"LAB 100:ffff lab=ABCDEFGH"}},
        {"cut label goes on at ninth character", "100 :ABCDEFGHIJ!x", {"LAB 100:ffff lab=ABCDEFGH"}},
        {"bang without blank is code", "100 :X  LDM R40,=X!Y", {"LAB 100:ffff lab=X"}},
        {"bang after blank", "100 :X  LDM R40,=X !Y", {"LAB 100:ffff lab=X eol=[Y]"}},
        {"one blank skipped, second kept", "100 :X  LDM R40,=X !  Y", {"LAB 100:ffff lab=X eol=[ Y]"}},
        {"bang after tab", "100 :X\tJMP\t!tab", {"LAB 100:ffff lab=X eol=[tab]"}},
        {"first bang wins", "100 :X A ! one ! two", {"LAB 100:ffff lab=X eol=[one ! two]"}},
        {"bang right after the label blanks", "100 :X ! c", {"LAB 100:ffff lab=X eol=[c]"}},
        {"label that starts with a bang", "100 :!X JMP ! y", {"LAB 100:ffff eol=[!X y]"}, refusedLabel(1, "!X")},
        {"empty mark of -c records nothing", "100 :         JMP X !", {}},
        {"nothing after colon", "100 :", {}},
        {"decimal address", "100D :DEC", {"LAB 144:ffff lab=DEC"}},
        {"address kept to 16 bits", "200100 :WRAP", {"LAB 100:ffff lab=WRAP"}},
        {"colon among the object bytes", "060000  101 :X", {"LAB 60000:ffff lab=X"}},
    });
}

// A word typed behind a blank or a tab after the ':' is the line's label where the rest of
// the line is the item the image shows there; the line's own item stays its code wherever
// it stands; any other word is kept as a comment and the reader says so at its line.
TEST(ListingReaderTest, WordInTheLabelAreaIsALabelOrKeptAsAComment) {
    // 060116: JSB =ERROR+; 060121: DRP R36 merged into CMB R36,=144; 060124: RTN.
    const std::vector<uint8_t> bytes = {0316, 0211, 0015, 0136, 0310, 0144, 0236};
    const std::string jsb = "060116  316 211 015    :";
    const std::string cmb = "060121  136 310 144    :";
    const std::string rtn = "060124  236            :";
    // A word in the label area becomes a label when the remainder is an item the image has at that
    // address. "TABLE BYT 316,211" qualifies, since those are the first two bytes at 060116;
    // "BEEPX RTN" does not, since a JSB stands there. Nine blanks behind the colon mean that code
    // begins. A refused word is kept whole even past eight characters, whereas a label in its own
    // column is cut.
    const std::vector<ReadCase> cases = {
        {"label one blank after the colon", jsb + " BEEPX   JSB  =ERROR+", {"LAB 60116:ffff lab=BEEPX"}},
        {"label between tabs", jsb + "\tBEEPX\tJSB  =ERROR+ ! c", {"LAB 60116:ffff lab=BEEPX eol=[c]"}},
        {"label before a merged instruction", cmb + "\tLOOP\tCMB  R36,=144", {"LAB 60121:ffff lab=LOOP"}},
        {"label before an instruction without operand", rtn + "  DONE RTN", {"LAB 60124:ffff lab=DONE"}},
        {"label before a data item", jsb + " TABLE   BYT  316,211", {"LAB 60116:ffff lab=TABLE"}},
        {"label named as the line's mnemonic", jsb + "\tJSB\tJSB  =ERROR+", {"LAB 60116:ffff lab=JSB"}},
        {"the item one blank after the colon", jsb + " JSB  =ERROR+", {}},
        {"the item behind a tab and a blank", jsb + "\t JSB  =ERROR+", {}},
        {"an operand named as the mnemonic", jsb + "         JSB  JSB", {}},
        {"no label: nine blanks", jsb + "         JSB  =ERROR+", {}},
        {"label in the label column", jsb + "BEEPX    JSB  =ERROR+", {"LAB 60116:ffff lab=BEEPX"}},
        {"a word before another instruction", jsb + " BEEPX   RTN ! mine", {"LAB 60116:ffff eol=[BEEPX mine]"},
         keptWord(1, "BEEPX")},
        {"a word alone", rtn + " BEEPX", {"LAB 60124:ffff eol=[BEEPX]"}, keptWord(1, "BEEPX")},
        {"a word longer than a label", jsb + " ABCDEFGHIJ JSB  =ERROR+", {"LAB 60116:ffff eol=[ABCDEFGHIJ]"},
         keptWord(1, "ABCDEFGHIJ")},
        {"the line counted from 1", "! head\r\n\r\n" + rtn + " BEEPX   BYT  1 2 ! e",
         {"COM 60116:0 eol=[head]", "COM 60116:1 aux=1 eol=[ ]", "LAB 60124:ffff eol=[BEEPX e]"},
         keptWord(3, "BEEPX")},
        {"words right of the label area are code", "100 :          BEEPX JSB X", {}},
        {"a comment one blank after the colon", "100 : ! note", {"LAB 100:ffff eol=[note]"}},
        {"one blank and the line's end", "100 : ", {}},
        {"dot commands are no code lines", ".lab 100 BEEPX\r\n.eol 100 : X", {"LAB 100:ffff lab=BEEPX eol=[: X]"}},
        {"full-line comment", "  ! 100 : X", {"COM 60116:0 eol=[100 : X]"}},
    };
    Options quiet;
    quiet.warnings = false;
    // The same cases run with warnings on and off, and the records must come out equal: the switch
    // may silence the message but not change what is stored.
    for (const Options& options : {Options(), quiet}) {
        for (const ReadCase& c : cases) {
            SCOPED_TRACE(c.name);
            ::Run run;
            run.options = options;
            run.image.base = 060116;
            run.image.bytes = bytes;
            run.image.size = static_cast<uint32_t>(bytes.size());
            std::string output = read(run, c.text);
            EXPECT_EQ(describeList(run.annotations), c.records);
            EXPECT_EQ(output, options.warnings ? c.output : "");
        }
    }
}

// A label that starts with '!' would read back as a comment wherever an operand names it.
// It is not taken: its line keeps it as the start of its end-of-line comment, a .lab line
// as a full-line comment before the address's line, and the reader says so (unless -q).
TEST(ListingReaderTest, LabelThatStartsWithABangIsKeptAsAComment) {
    const std::string longComment(250, 'c');
    // A refused label leaves the record's label empty and goes in front of the line's own comment
    // with one blank between, so "!X" and "c" give "!X c". For a .lab line the whole line, less
    // its leading blanks, becomes the next free full-line comment of that address. Where the body
    // already gave a label, .lab has no effect and nothing is reported.
    checkCases({
        {"no comment of its own", "100 :!X      JMP 60120", {"LAB 100:ffff eol=[!X]"}, refusedLabel(1, "!X")},
        {"a bang alone", "100 :!        JMP 60120 ! c", {"LAB 100:ffff eol=[! c]"}, refusedLabel(1, "!")},
        {"kept whole past eight characters", "100 :!ABCDEFGHIJ JMP ! c",
         {"LAB 100:ffff eol=[!ABCDEFGHIJ c]"}, refusedLabel(1, "!ABCDEFGHIJ")},
        {"cut where a comment is cut", "100 :!X JMP ! " + longComment,
         {"LAB 100:ffff eol=[!X " + longComment.substr(0, 252) + "]"}, refusedLabel(1, "!X")},
        {"on a line with a record", ".cod 100\r\n100 :!X JMP ! c", {"COD 100:ffff eol=[!X c]"}, refusedLabel(2, "!X")},
        {"a bang inside is a label", "100 :A!B JMP ! c", {"LAB 100:ffff lab=A!B eol=[c]"}},
        {".lab", "100 : ! c\r\n.lab 100 !X", {"COM 100:0 eol=[.lab 100 !X]", "LAB 100:ffff eol=[c]"},
         refusedLabel(2, "!X")},
        {".lab before the line", "  .lab 100 !X\r\n100 : ! c", {"COM 100:0 eol=[.lab 100 !X]", "LAB 100:ffff eol=[c]"},
         refusedLabel(1, "!X")},
        {".lab after the address's comments", ".com 100 0 one\r\n.lab 100 !X",
         {"COM 100:0 eol=[one]", "COM 100:1 aux=1 eol=[.lab 100 !X]"}, refusedLabel(2, "!X")},
        {".lab where the body's label stands", "100 :OLD\r\n.lab 100 !X", {"LAB 100:ffff lab=OLD"}},
    });
    Options quiet;
    quiet.warnings = false;
    checkCases({{"silent with -q", "100 :!X JMP\r\n.lab 200 !Y",
                 {"LAB 100:ffff eol=[!X]", "COM 200:0 eol=[.lab 200 !Y]"}}},
               quiet);
}

// Symbols and forced names are shown in operands too (DEF  NAME, JNC  NAME): one that starts
// with '!' is not taken either. The line stays, as typed, a full-line comment.
TEST(ListingReaderTest, SymbolOrForcedNameThatStartsWithABangIsKeptAsAComment) {
    // A refused symbol line is keyed like a full-line comment, here at the base 60000, while a
    // forced-name line goes to the address it names. The refusal has no side effects: no symbol is
    // created for "!X", and a name forced earlier stays, along with the symbol made for it.
    checkCases({
        {"DAD symbol", ": !X DAD 60120:0 ! s", {"COM 60000:0 eol=[: !X DAD 60120:0 ! s]"},
         refusedName(1, "!X", "symbol")},
        {"EQU symbol", "  : !X EQU 5", {"COM 60000:0 eol=[: !X EQU 5]"}, refusedName(1, "!X", "symbol")},
        {"a bang inside", ": A!B EQU 5", {"EQU 5:c000 EQU_USED lab=A!B"}},
        {".feq", ".feq 100 !X", {"COM 100:0 eol=[.feq 100 !X]"}, refusedName(1, "!X", "forced name")},
        {".fda keeps the name before", ".fda 100 OLD\r\n.fda 100 !X",
         {"DAD 0:0 lab=OLD", "COM 100:0 eol=[.fda 100 !X]", "LAB 100:ffff FDA fn=OLD"},
         refusedName(2, "!X", "forced name")},
        {".fgl", ".fgl 100 !X", {"COM 100:0 eol=[.fgl 100 !X]"}, refusedName(1, "!X", "forced name")},
    });
}

// Nothing the tool writes, in any of the golden listings, reads as a shifted label.
TEST(ListingReaderTest, WrittenListingsHaveNoShiftedLabel) {
    const std::filesystem::path golden = std::filesystem::path(KORVAND_SOURCE_DIR) / "tests/golden";
    size_t listings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(golden)) {
        if (entry.path().extension() != ".lst") continue;
        SCOPED_TRACE(entry.path().filename().string());
        // Binary mode keeps the line ends as they are in the file, also on platforms whose text
        // mode would translate CR LF.
        std::ifstream file(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ::Run run;
        run.image.base = 060000;
        EXPECT_EQ(read(run, text).find("stands one column right"), std::string::npos);
        ++listings;
    }
    // Without this floor, a directory with no .lst files would run the loop body zero times and
    // the test would still succeed.
    EXPECT_GE(listings, 6u);
}

// The sizes sit around the 255-character limit. With 254 letters the blank before "!zz" is
// character 255, so the '!' is the first character behind the cut and opens a new comment that
// replaces the long one. After 100 letters the same sequence still lies inside the comment and
// stays text.
TEST(ListingReaderTest, LongCommentsAreCutAndTheSearchGoesOn) {
    const std::string a254(254, 'a'), a255(255, 'a'), a300(300, 'a'), a100(100, 'a');
    checkCases({
        {"cut after 255", "100 : ! " + a300, {"LAB 100:ffff eol=[" + a255 + "]"}},
        {"blank-bang inside a short comment is text", "100 : ! " + a100 + " !b",
         {"LAB 100:ffff eol=[" + a100 + " !b]"}},
        {"blank-bang behind the cut starts afresh", "100 : ! " + a300 + " !tail",
         {"LAB 100:ffff eol=[tail]"}},
        {"the bang right at the cut counts", "100 : ! " + a254 + " !zz",
         {"LAB 100:ffff eol=[zz]"}},
    });
}

// For ASC and ASP the search for a comment starts behind the closing quote, and a quote inside the
// text does not end it, as "a"b !c" shows. The mnemonic must open the code, in upper or lower
// case. With BYT, or with ASC further along, the plain search finds the '!' inside the quotes and
// stores the tail, quote included.
TEST(ListingReaderTest, QuotedTextOfAscAndAspIsNotAComment) {
    const std::string code = "060000  101 102 103 :";
    checkCases({
        {"blank-bang inside ASC text", code + "         ASC  \"A !B\"", {}},
        {"comment after ASC text", code + "         ASC  \"A !B\"              ! real",
         {"LAB 60000:ffff eol=[real]"}},
        {"labelled ASP", code + "MSG      ASP  \"x !\" ! c", {"LAB 60000:ffff lab=MSG eol=[c]"}},
        {"one blank after the mnemonic", code + "         ASC \"A !B\"", {}},
        {"lower-case mnemonic", code + "         asc  \"A !B\"  ! c", {"LAB 60000:ffff eol=[c]"}},
        {"quote inside the text", code + "         ASC  \"a\"b !c\"", {}},
        {"bang right after the closing quote", code + "         ASC  \"ab\"!c", {}},
        {"no closing quote: plain search", code + "         ASC  \"ab !c", {"LAB 60000:ffff eol=[c]"}},
        {"other items keep the plain search", code + "         BYT  \"a !b\"",
         {"LAB 60000:ffff eol=[b\"]"}},
        {"mnemonic not at the start of the code", code + "         LDB  ASC \"a !b\"",
         {"LAB 60000:ffff eol=[b\"]"}},
    });
}

// The quoted text of a written ASC or ASP line may itself hold a quote, a blank and a '!':
// the image's bytes at the line's address tell where it ends, so that a line read back
// gets no comment from its own text, and a comment typed behind it stays whole.
TEST(ListingReaderTest, TextThatTheImageShowsIsNotAComment) {
    // The ASP line quotes eight characters, one for each byte here, though its object column shows
    // four. The last byte, 0241, is 041 plus 0200, so its character matches only with the top bit
    // left out. The ASC line quotes just the first four bytes.
    const std::vector<uint8_t> bytes = {0101, 042, 040, 041, 0102, 042, 040, 0241};
    const std::string asp = "060000  101 042 040 041:         ASP  \"A\" !B\" !\"";
    const std::string asc = "060000  101 042 040 041:         ASC  \"A\" !\"";
    const std::string pad(11, ' ');
    // The ASP line with a comment has quotes on both sides of the real '!', so the quotes alone
    // could not tell where the text ends; the image's eight bytes do. The text "B" !" disagrees
    // with the image at 060000, so the plain search applies and leaves a lone quote as the
    // comment; at 060004 the same text matches and yields none.
    const std::vector<ReadCase> cases = {
        {"ASP ending in blank and bang", asp, {}},
        {"ASP with a comment", asp + pad + "! mine \" !", {"LAB 60000:ffff eol=[mine \" !]"}},
        {"ASP with a label", "060000  101 042 040 041:MSG      ASP  \"A\" !B\" !\"",
         {"LAB 60000:ffff lab=MSG"}},
        {"ASC of four bytes", asc, {}},
        {"ASC of one byte with a comment",
         "060000  101            :         ASC  \"A\"" + std::string(15, ' ') + "! x",
         {"LAB 60000:ffff eol=[x]"}},
        {"ASC shorter than the quotes inside", "060000  101 042 :         ASC  \"A\" ! c",
         {"LAB 60000:ffff eol=[c]"}},
        {"text the image does not show: plain search", "060000  101 :         ASP  \"B\" !\"",
         {"LAB 60000:ffff eol=[\"]"}},
        {"line at another address", "060004  102 042 040 241:         ASP  \"B\" !\"", {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::Run run;
        run.image.base = 060000;
        run.image.bytes = bytes;
        run.image.size = static_cast<uint32_t>(bytes.size());
        read(run, c.text);
        EXPECT_EQ(describeList(run.annotations), c.records);
    }
}

// A NUL hides the remainder of its line, the comment included, but does not end the listing:
// reading resumes behind the next line end.
TEST(ListingReaderTest, CodeLineNulEndsTheLine) {
    // The length is passed because the plain constructor would stop at the NUL: 7 characters up to
    // and including it, 8 behind it, 2 for CR LF and 6 for the second line make 23.
    const std::string text("100 :A\0junk ! c\r\n200 :B", 23);
    checkCases({{"NUL inside a line", text, {"LAB 100:ffff lab=A", "LAB 200:ffff lab=B"}}});
}

TEST(ListingReaderTest, SecondCodeLineAtAnAddressUpdatesItsRecord) {
    checkCases({
        {"label and comment replaced", "100 :A ! x\r\n100 :B ! y", {"LAB 100:ffff lab=B eol=[y]"}},
        {"empty fields keep the old ones", "100 :A ! x\r\n100 :          JMP", {"LAB 100:ffff lab=A eol=[x]"}},
        {"same label again is no duplicate", "100 :LOOP\r\n100 :LOOP", {"LAB 100:ffff lab=LOOP"}},
        {"label given to a directive's record", ".cod 100 3\r\n100 :GO ! start",
         {"COD 100:ffff aux=3 lab=GO eol=[start]"}},
    });
}

// The message carries the later spelling, "loop" rather than "LOOP". The check applies to a label
// on a new record, to one that replaces another and to a .lab that fills an empty one, and it
// compares code labels and symbol names together.
TEST(ListingReaderTest, DuplicateLabelsAreReportedAndKept) {
    checkCases({
        {"two addresses, case ignored", "100 :LOOP\r\n200 :loop",
         {"LAB 100:ffff lab=LOOP", "LAB 200:ffff lab=loop"},
         "ERROR: duplicate label loop\r\n"},
        {"label replaced in place", "100 :X\r\n200 :Y\r\n200 :X",
         {"LAB 100:ffff lab=X", "LAB 200:ffff lab=X"},
         "ERROR: duplicate label X\r\n"},
        {".lab fills an empty label", "100 :X\r\n200 : ! c\r\n.lab 200 x",
         {"LAB 100:ffff lab=X", "LAB 200:ffff lab=x eol=[c]"},
         "ERROR: duplicate label x\r\n"},
        {"symbol name equals a code label", "100 :PORT\r\n: PORT DAD 177400:0",
         {"LAB 100:ffff lab=PORT", "DAD 177400:8000 lab=PORT"},
         "ERROR: duplicate label PORT\r\n"},
    });
}

// The label count has to follow a replaced label: address 200 gives up Y for X, so Y counts once,
// for 300. Run is written with :: because inside a TEST body the plain name finds a member of
// testing::Test, from which the test class derives.
TEST(ListingReaderTest, ReplacedLabelLeavesTheOldNameFree) {
    ::Run run;
    read(run, "200 :Y\r\n200 :X\r\n300 :Y");
    EXPECT_EQ(countLabel(run.annotations, "Y"), 1);
    EXPECT_EQ(countLabel(run.annotations, "X"), 1);
}

// Comment lines are numbered from 0 at each address, and aux repeats the number. Before the first
// code line the address is the image base, even when that code line is further on. Between code
// lines it is that of the next code line starting in the first column; after the last one it is
// that line's address plus one, so 200 gives 201.
TEST(ListingReaderTest, FullLineCommentKeys) {
    // A key already used by a comment is stepped over, so a text equal to one from .com still gets
    // its own record at 60000:1. Directives and symbol lines in between don't restart the
    // numbering. CR, LF and CR LF each end a line, for the look-ahead as for the reading itself.
    checkCases({
        {"between code lines: the next code line's address", "100 :A\r\n!c1\r\n!c2\r\n102 :B",
         {"LAB 100:ffff lab=A", "COM 102:0 eol=[c1]", "COM 102:1 aux=1 eol=[c2]",
          "LAB 102:ffff lab=B"}},
        {"after the last code line: the next address", "200 :A\r\n!c1\r\n!c2",
         {"LAB 200:ffff lab=A", "COM 201:0 eol=[c1]", "COM 201:1 aux=1 eol=[c2]"}},
        {"before every code line: the base", "!c1\r\n!c2\r\n60010 :A",
         {"COM 60000:0 eol=[c1]", "COM 60000:1 aux=1 eol=[c2]", "LAB 60010:ffff lab=A"}},
        {"look-ahead passes over an indented code line", "100 :A\r\n!c\r\n 101 :B\r\n102 :C",
         {"LAB 100:ffff lab=A", "LAB 101:ffff lab=B", "COM 102:0 eol=[c]", "LAB 102:ffff lab=C"}},
        {"look-ahead passes over dot and symbol lines",
         "100 :A\r\n!c\r\n.lab 5 X\r\n: S EQU 1\r\n103 :D",
         {"EQU 1:c000 EQU_USED lab=S", "LAB 5:ffff lab=X", "LAB 100:ffff lab=A",
          "COM 103:0 eol=[c]", "LAB 103:ffff lab=D"}},
        {"dot and symbol lines keep the comment numbering", "!c1\r\n.cod 100 0\r\n: S EQU 1\r\n!c2",
         {"EQU 1:c000 EQU_USED lab=S", "COD 100:ffff", "COM 60000:0 eol=[c1]",
          "COM 60000:1 aux=1 eol=[c2]"}},
        {"a comment after a code line looks ahead afresh", "100 :A\r\n!c1\r\n102 :B\r\n!c2",
         {"LAB 100:ffff lab=A", "COM 102:0 eol=[c1]", "LAB 102:ffff lab=B", "COM 103:0 eol=[c2]"}},
        {"look-ahead over lines ended by CR alone and LF alone",
         "100 :A\r!c1\r 101 :B\n.lab 5 X\r\n!c2\n102 :C\r!c3",
         {"LAB 5:ffff lab=X", "LAB 100:ffff lab=A", "LAB 101:ffff lab=B", "COM 102:0 eol=[c1]",
          "COM 102:1 aux=1 eol=[c2]", "LAB 102:ffff lab=C", "COM 103:0 eol=[c3]"}},
        {"a comment line never takes the key of another comment", ".com 60000 0 same\r\n!same",
         {"COM 60000:0 eol=[same]", "COM 60000:1 aux=1 eol=[same]"}},
        {"the look-ahead key moves past comments already there",
         "100 :X\r\n!a\r\n100 :X\r\n!b\r\n100 :X",
         {"COM 100:0 eol=[a]", "COM 100:1 aux=1 eol=[b]", "LAB 100:ffff lab=X"}},
    });
}

// With base 0 the first comment's key is 0 itself. A reader that took key 0 to mean that no key
// was chosen yet would fail to count on to 1 and 2.
TEST(ListingReaderTest, CommentsBeforeTheFirstCodeLineAtBaseZeroAreNumbered) {
    checkCases({{"base 0", "!one\r\n!two\r\n!three\r\n000010 :A",
                 {"COM 0:0 eol=[one]", "COM 0:1 aux=1 eol=[two]", "COM 0:2 aux=2 eol=[three]",
                  "LAB 10:ffff lab=A"}}},
               Options(), 0);
}

// A symbol takes its address part from its value and its sequence from one of two counters, DAD
// from hex 8000 and EQU from hex c000. The counters run over the whole text, not per value: "A DAD
// 1" and "C DAD 2:0" get 8000 and 8001, and the bogus line between them takes no number. The ROM
// number goes to aux, so "255D:10D" gives address 377 and aux 12.
TEST(ListingReaderTest, SymbolLines) {
    // Both error messages lack a line end, so several run together in the output. A missing ROM
    // number still records the symbol, with 0, whereas a name over eight characters rejects the
    // line, unlike a code label, which is cut. An EQU line sets EQU_USED at once; a DAD line sets
    // no flag.
    checkCases({
        {"DAD with ROM number and comment", ": FOO DAD 377:3 ! port",
         {"DAD 377:8000 aux=3 lab=FOO eol=[port]"}},
        {"as the listing writes it", "                       :FPTR     DAD 177400:0",
         {"DAD 177400:8000 lab=FPTR"}},
        {"DAD without ROM number", ": FOO DAD 377", {"DAD 377:8000 lab=FOO"},
         "ERROR: DAD option ROM# missing on line 1"},
        {"ROM# message goes on at the comment", ": FOO DAD 377 ! x",
         {"DAD 377:8000 lab=FOO eol=[x]"}, "ERROR: DAD option ROM# missing on line 1"},
        {"blanks before the ROM number's colon, empty comment", ": FOO dad 377 :3 !",
         {"DAD 377:8000 aux=3 lab=FOO eol=[ ]"}},
        {"decimal values", ": FOO DAD 255D:10D", {"DAD 377:8000 aux=12 lab=FOO"}},
        {"value kept to 16 bits", ": FOO DAD 200377:0", {"DAD 377:8000 lab=FOO"}},
        {"EQU with comment", ": BAR EQU 12 ! limit", {"EQU 12:c000 EQU_USED lab=BAR eol=[limit]"}},
        {"EQU empty comment", ": BAR equ 12 !", {"EQU 12:c000 EQU_USED lab=BAR eol=[ ]"}},
        {"EQU junk after the value", ": BAR EQU 12 junk", {"EQU 12:c000 EQU_USED lab=BAR"}},
        {"long name cut", ": ABCDEFGH EQU 1", {"EQU 1:c000 EQU_USED lab=ABCDEFGH"}},
        {"neither DAD nor EQU", ": BAR XYZ 12", {}, "ERROR on line 1: something bogus"},
        {"name longer than eight", ": ABCDEFGHIJ EQU 1", {}, "ERROR on line 1: something bogus"},
        {"name alone", ": BAR", {}, "ERROR on line 1: something bogus"},
        {"messages run together", ": A DAD 1\r\n: B XYZ\r\n: C DAD 2:0",
         {"DAD 1:8000 lab=A", "DAD 2:8001 lab=C"},
         "ERROR: DAD option ROM# missing on line 1ERROR on line 2: something bogus"},
        {"line numbers count every line", "!a\r\n\r\n.dis\r\n100 :X\r\n: FOO DAD 377",
         {"LAB 100:ffff lab=X", "DAD 377:8000 lab=FOO", "COM 60000:0 eol=[a]",
          "COM 60000:1 aux=1 eol=[ ]"},
         "ERROR: DAD option ROM# missing on line 5"},
        {"ordinals count DAD and EQU lines apart, bogus lines not",
         ": A DAD 5:0\r\n: B EQU 5\r\n: X BAD\r\n: C DAD 5:0\r\n: D EQU 5\r\n: E DAD 5:0",
         {"DAD 5:8000 lab=A", "DAD 5:8001 lab=C", "DAD 5:8002 lab=E", "EQU 5:c000 EQU_USED lab=B",
          "EQU 5:c001 EQU_USED lab=D"},
         "ERROR on line 3: something bogus"},
    });
}

// One character after the keyword is skipped, whatever it is: ".byt,100 4" works, and ".byt100 4"
// loses the 1 and addresses 0. Missing numbers read as 0. Addresses and counts keep 16 bits, so a
// count of 1000001 becomes 1; .def looks at the low eight bits, so 401 becomes 1 and sets the ROM
// flag.
TEST(ListingReaderTest, DotCommandsWithoutARecordAtTheAddress) {
    // Region directives create a record of their own kind, .arp and .drp a DRP, .gto a COD, and
    // .lab, .eol and the forced names a LAB. .feq and .fda also add a symbol at key 0 when the
    // name is unknown; .fgl adds none. The first .com of an address takes number 0, whatever
    // number it carries.
    checkCases({
        {".byt", ".byt 100 4", {"BYT 100:ffff aux=4"}},
        {"upper case", ".BYT 100 4", {"BYT 100:ffff aux=4"}},
        {"missing count", ".byt 100", {"BYT 100:ffff"}},
        {"nothing after the keyword", ".byt", {"BYT 0:ffff"}},
        {"any separator", ".byt,100 4", {"BYT 100:ffff aux=4"}},
        {"separator eats a digit", ".byt100 4", {"BYT 0:ffff aux=4"}},
        {"address kept to 16 bits", ".byt 200100 1", {"BYT 100:ffff aux=1"}},
        {"count kept to 16 bits", ".bsz 100 1000001", {"BSZ 100:ffff aux=1"}},
        {".arp", ".arp 100", {"DRP 100:ffff"}},
        {".drp", ".drp 100", {"DRP 100:ffff"}},
        {".def", ".def 100 1", {"DEF 100:ffff DEF_ROM"}},
        {".def low eight bits", ".def 100 401", {"DEF 100:ffff DEF_ROM"}},
        {".def zero", ".Def 100 0", {"DEF 100:ffff"}},
        {".cod", ".cod 100 0", {"COD 100:ffff"}},
        {".asc decimal count", ".asc 100 12D", {"ASC 100:ffff aux=14"}},
        {".asp", ".ASP 100", {"ASP 100:ffff"}},
        {".bsz", ".bsz 100 200", {"BSZ 100:ffff aux=200"}},
        {".lab", ".lab 100 NEW", {"LAB 100:ffff lab=NEW"}},
        {".lab long name", ".lab 100  ABCDEFGHIJ", {"LAB 100:ffff lab=ABCDEFGH"}},
        {".eol", ".eol 100 text here", {"LAB 100:ffff eol=[text here]"}},
        {".eol second blank kept", ".eol 100  two", {"LAB 100:ffff eol=[ two]"}},
        {".eol empty", ".eol 100", {"LAB 100:ffff eol=[ ]"}},
        {".eol text right after the number", ".eol 100x", {"LAB 100:ffff eol=[x]"}},
        {".com", ".com 100 0 text", {"COM 100:0 eol=[text]"}},
        {".com first takes seq 0", ".com 100 7 text", {"COM 100:0 eol=[text]"}},
        {".com empty", ".com 100 3", {"COM 100:0 eol=[ ]"}},
        {".feq creates the symbol", ".feq 100 LIMIT", {"EQU 0:0 lab=LIMIT", "LAB 100:ffff FEQ fn=LIMIT"}},
        {".fda creates the symbol", ".fda 100 PTR", {"DAD 0:0 lab=PTR", "LAB 100:ffff FDA fn=PTR"}},
        {".fgl creates no symbol", ".fgl 100 GLOB", {"LAB 100:ffff FGL fn=GLOB"}},
        {".gto", ".gto 100", {"COD 100:ffff GTO"}},
        {".gto alone", ".gto", {"COD 0:ffff GTO"}},
        {"unknown", ".xyz 100", {}},
        {".dis with operands", ".dis 100 4", {}},
        {"too short", ".by", {}},
    });
}

// A region directive changes the kind of an existing record and keeps its label and comment, while
// .lab and .eol fill just what is empty, so text edited in the body wins over the dump.
TEST(ListingReaderTest, DotCommandsOnAnExistingRecord) {
    const std::string body = "100 :OLD ! old\r\n";
    // .def replaces the flags byte, so GTO or FEQ is lost although the forced name's text stays;
    // .cod drops DEF_ROM but keeps GTO. A .byt without a count writes 0, whereas .asp leaves the
    // old 4. .fda looks for a DAD symbol and passes over an EQU of that name, so it adds a second
    // X and the duplicate is reported.
    checkCases({
        {".byt", body + ".byt 100 4", {"BYT 100:ffff aux=4 lab=OLD eol=[old]"}},
        {".cod", body + ".cod 100 0", {"COD 100:ffff lab=OLD eol=[old]"}},
        {".arp", body + ".arp 100", {"DRP 100:ffff lab=OLD eol=[old]"}},
        {".def", body + ".def 100 1", {"DEF 100:ffff DEF_ROM lab=OLD eol=[old]"}},
        {".lab keeps the body's label", body + ".lab 100 NEW", {"LAB 100:ffff lab=OLD eol=[old]"}},
        {".eol keeps the body's comment", body + ".eol 100 new", {"LAB 100:ffff lab=OLD eol=[old]"}},
        {".lab fills a missing label", "100 : ! c\r\n.lab 100 NEW", {"LAB 100:ffff lab=NEW eol=[c]"}},
        {".eol fills a missing comment", "100 :OLD\r\n.eol 100 new", {"LAB 100:ffff lab=OLD eol=[new]"}},
        {".feq", body + ".feq 100 LIMIT",
         {"EQU 0:0 lab=LIMIT", "LAB 100:ffff FEQ lab=OLD eol=[old] fn=LIMIT"}},
        {".fgl", body + ".fgl 100 G", {"LAB 100:ffff FGL lab=OLD eol=[old] fn=G"}},
        {".gto keeps the kind", body + ".gto 100", {"LAB 100:ffff GTO lab=OLD eol=[old]"}},
        {".def after .gto sets the whole flags byte", ".gto 100\r\n.def 100 1", {"DEF 100:ffff DEF_ROM"}},
        {"a kind without count keeps the old count", ".bsz 100 4\r\n.asp 100", {"ASP 100:ffff aux=4"}},
        {"a count of 0 replaces the old count", ".bsz 100 4\r\n.byt 100", {"BYT 100:ffff"}},
        {"the last forced name wins, with its kind", ".cod 100 3\r\n.feq 100 A\r\n.fda 100 B",
         {"EQU 0:0 lab=A", "DAD 0:0 lab=B", "COD 100:ffff FDA aux=3 fn=B"}},
        {"a forced name without a name is ignored", ".cod 100 3\r\n.feq 100 A\r\n.fda 100\r\n.fgl 100 ",
         {"EQU 0:0 lab=A", "COD 100:ffff FEQ aux=3 fn=A"}},
        {"another region drops the definition's ROM flag", ".def 100 1\r\n.gto 100\r\n.cod 100",
         {"COD 100:ffff GTO"}},
        {".def sets no flag but the ROM flag", ".feq 100 A\r\n.def 100 53",
         {"EQU 0:0 lab=A", "DEF 100:ffff DEF_ROM fn=A"}},
        {".lab without a name is ignored", ".lab 100\r\n.lab 101 \r\n.gto 100",
         {"COD 100:ffff GTO"}},
        {"existing EQU symbol found ignoring case", ": LIMIT EQU 5\r\n.feq 100 limit",
         {"EQU 5:c000 EQU_USED lab=LIMIT", "LAB 100:ffff FEQ fn=limit"}},
        {"an EQU symbol does not serve .fda", ": X EQU 5\r\n.fda 100 X",
         {"DAD 0:0 lab=X", "EQU 5:c000 EQU_USED lab=X", "LAB 100:ffff FDA fn=X"},
         "ERROR: duplicate label X\r\n"},
        {"one .feq symbol for several uses", ".feq 100 A\r\n.feq 200 A",
         {"EQU 0:0 lab=A", "LAB 100:ffff FEQ fn=A", "LAB 200:ffff FEQ fn=A"}},
    });
}

// The number on a .com line is weighed against how many comments the address already has. Below
// that count the line is dropped as already present, even if its text differs; otherwise it is
// appended under the next free number. With one comment there, "0 b" is ignored and "7 second"
// becomes number 1.
TEST(ListingReaderTest, ComNumbering) {
    // The count must look at comment records alone: .feq puts its symbol at key 0, and if that
    // were counted, the first comment of address 0 would be dropped.
    checkCases({
        {"body comment not doubled, new number goes after it",
         "50 :Z\r\n!first\r\n100 :A\r\n.com 100 0 first\r\n.com 100 7 second",
         {"LAB 50:ffff lab=Z", "COM 100:0 eol=[first]", "COM 100:1 aux=1 eol=[second]",
          "LAB 100:ffff lab=A"}},
        {"same number twice", ".com 100 0 a\r\n.com 100 0 b", {"COM 100:0 eol=[a]"}},
        {"numbers of the dump", ".com 100 0 a\r\n.com 100 1 b\r\n.com 100 1 c\r\n.com 101 0 d",
         {"COM 100:0 eol=[a]", "COM 100:1 aux=1 eol=[b]", "COM 101:0 eol=[d]"}},
        {"a first comment takes number 0 whatever it says", ".com 100 5 a\r\n.com 100 0 b",
         {"COM 100:0 eol=[a]"}},
        {"other addresses' comments do not count", ".com 101 0 x\r\n.com 100 0 a",
         {"COM 100:0 eol=[a]", "COM 101:0 eol=[x]"}},
        {"comment before the address's record", ".cod 100 0\r\n.com 100 0 a",
         {"COM 100:0 eol=[a]", "COD 100:ffff"}},
        // A symbol that .feq creates sits at key 0 too, but is not a comment of address 0.
        {"forced symbol at key 0 is not a comment", ".feq 10 S\r\n.com 0 0 text\r\n.com 0 0 again",
         {"EQU 0:0 lab=S", "COM 0:0 eol=[text]", "LAB 10:ffff FEQ fn=S"}},
    });
}

TEST(ListingReaderTest, DeleteCommentsOptions) {
    // The lines cover the ways a comment can enter: code line, DAD, EQU, full line, .eol on a
    // record that exists (200), .eol that must create one (300), and .com.
    const std::string text = "100 :L ! code\r\n"
                             ": D DAD 1:0 ! dad\r\n"
                             ": E EQU 2 ! equ\r\n"
                             "!full\r\n"
                             "200 :M\r\n"
                             ".eol 200 filled\r\n"
                             ".eol 300 new\r\n"
                             ".com 400 0 com";
    Options plain;
    checkCases({{"no option", text,
                 {"DAD 1:8000 lab=D eol=[dad]", "EQU 2:c000 EQU_USED lab=E eol=[equ]",
                  "LAB 100:ffff lab=L eol=[code]", "COM 200:0 eol=[full]",
                  "LAB 200:ffff lab=M eol=[filled]", "LAB 300:ffff eol=[new]",
                  "COM 400:0 eol=[com]"}}},
               plain);
    Options sourceOnly;
    sourceOnly.sourceOnly = true;
    checkCases({{"-s alone keeps every comment", text,
                 {"DAD 1:8000 lab=D eol=[dad]", "EQU 2:c000 EQU_USED lab=E eol=[equ]",
                  "LAB 100:ffff lab=L eol=[code]", "COM 200:0 eol=[full]",
                  "LAB 200:ffff lab=M eol=[filled]", "LAB 300:ffff eol=[new]",
                  "COM 400:0 eol=[com]"}}},
               sourceOnly);
    Options deleting;
    deleting.deleteComments = true;
    checkCases({{"-d drops code and DAD comments", text,
                 {"DAD 1:8000 lab=D", "EQU 2:c000 EQU_USED lab=E eol=[equ]", "LAB 100:ffff lab=L",
                  "COM 200:0 eol=[full]", "LAB 200:ffff lab=M eol=[filled]",
                  "LAB 300:ffff eol=[new]", "COM 400:0 eol=[com]"}}},
               deleting);
    // With both set, a new record is inserted with an empty comment, so the COM records at 200 and
    // 400 and the LAB at 300 exist without text. The code line at 200 has made its record before
    // .eol sets the comment on it, so the rule for insertion does not reach that text.
    Options both;
    both.sourceOnly = true;
    both.deleteComments = true;
    checkCases({{"-s -d store none, but .eol still fills a record", text,
                 {"DAD 1:8000 lab=D", "EQU 2:c000 EQU_USED lab=E", "LAB 100:ffff lab=L",
                  "COM 200:0", "LAB 200:ffff lab=M eol=[filled]", "LAB 300:ffff", "COM 400:0"}}},
               both);
}

// Neither "c" nor "d" is stored, which leaves the second line's label alone. A word moved over
// from the label area is not a typed comment, so it survives the option, without the "c" that
// followed it.
TEST(ListingReaderTest, CodeLineWithOnlyACommentIsDroppedUnderDeleteComments) {
    Options deleting;
    deleting.deleteComments = true;
    checkCases({{"nothing left to record", "100 :          JMP X ! c\r\n100 :A ! d", {"LAB 100:ffff lab=A"}},
                {"a word kept from the label area stays", "100 : JMP X ! c", {"LAB 100:ffff eol=[JMP]"},
                 keptWord(1, "JMP")}},
               deleting);
}

// A listing in the shape the tool writes: frame lines, symbol blocks, body with a
// full-line comment and an ASC table, FIN and the directive dump.
TEST(ListingReaderTest, ReadsBackAWrittenListing) {
    // The text "HI !" holds a blank and a '!' that must not start a comment. The full-line comment
    // stands between two code lines and so belongs to the next one, 60001. The .dis lines, the one
    // with FIN among them, add nothing.
    const std::string listing =
        ".dis KORVAND 2.2 (7 July 2016) rom1.bin disassembly - Mon Jan  1 00:00:00 2024\r\n"
        ".dis =========================================================================\r\n"
        ".dis   2) If the first character on a line is a '.' the line is a DOT COMMAND.\r\n"
        ".dis\r\n"
        "                       :FPTR     DAD 177400:0            ! frame pointer\r\n"
        "                       :CRTBYT   DAD 177404:0\r\n"
        ".dis\r\n"
        "                       :LIMIT    EQU 12\r\n"
        ".dis\r\n"
        ".dis                             ABS 60000\r\n"
        "060000  001            :         BYT  1                  ! ROM number\r\n"
        "                        ! table of messages\r\n"
        "060001  110 111 041 :MSG      ASC  \"HI !\"              ! greeting\r\n"
        "060005  236 200 :GO       JSB  =FPTR\r\n"
        ".dis                   :         FIN\r\n"
        ".byt 60000 1\r\n"
        ".eol 60000 ROM number\r\n"
        ".com 60001 0 table of messages\r\n"
        ".asc 60001 4\r\n"
        ".lab 60001 MSG\r\n"
        ".eol 60001 greeting\r\n"
        ".cod 60005 0\r\n"
        ".lab 60005 GO\r\n"
        ".fda 60005 FPTR\r\n"
        ".gto 60005\r\n";
    // Body and dump name the same things twice, and each must end up as one record. The body makes
    // plain LAB records, which the region directives turn into BYT, ASC and COD. The .com line
    // finds number 0 taken and .fda finds FPTR among the DAD symbols, so neither adds a record.
    // CRTBYT is the second DAD line, hence 8001.
    checkCases({{"written listing", listing,
                 {"EQU 12:c000 EQU_USED lab=LIMIT", "BYT 60000:ffff aux=1 eol=[ROM number]",
                  "COM 60001:0 eol=[table of messages]", "ASC 60001:ffff aux=4 lab=MSG eol=[greeting]",
                  "COD 60005:ffff FDA GTO lab=GO fn=FPTR", "DAD 177400:8000 lab=FPTR eol=[frame pointer]",
                  "DAD 177404:8001 lab=CRTBYT"}}});
}

// What the body lost comes back from the dump; what the body changed wins over it.
TEST(ListingReaderTest, DumpRestoresWhatTheBodyLost) {
    // The first line has neither label nor comment and makes no record, so .lab creates the one at
    // 60000 and .eol completes it. At 60001 the body has filled both fields, and the dump's old
    // values are ignored.
    const std::string listing = "060000  001            :         NOP\r\n"
                                "060001  001            :NEWNAME  NOP                     ! edited\r\n"
                                ".lab 60000 START\r\n"
                                ".eol 60000 lost comment\r\n"
                                ".com 60000 0 lost line\r\n"
                                ".lab 60001 OLDNAME\r\n"
                                ".eol 60001 old\r\n";
    checkCases({{"restore", listing,
                 {"COM 60000:0 eol=[lost line]", "LAB 60000:ffff lab=START eol=[lost comment]",
                  "LAB 60001:ffff lab=NEWNAME eol=[edited]"}}});
}

// A '*' after the keyword marks what the analysis made. The body tells whether the user
// has changed it since: a label or a comment line typed over the analysis's is the user's.
// The user's own directive for a region or a pointer wins over the analysis's at the same
// address, whichever of the two lines comes first.
TEST(ListingReaderTest, TheAnalysisMarkTellsItsPartsFromTheUsers) {
    // The mark stands where the separator would, directly behind the keyword. A label or comment
    // stays the analysis's while the body shows it unchanged. That comparison is exact, so l100
    // for L100 is already the user's, though duplicate checks ignore case. An unmarked region or
    // pointer clears the mark and sets its value; a marked one arriving later changes nothing, so
    // ".def 100 0" keeps its ROM flag off.
    checkCases({
        {"region", ".cod*100 0", {"COD 100:ffff made=R"}},
        {"region without a record", ".byt*100 3", {"BYT 100:ffff aux=3 made=R"}},
        {"the later of two marked regions", ".byt*100 2\r\n.asp*100", {"ASP 100:ffff aux=2 made=R"}},
        {"the user's region after the analysis's", ".cod*100 0\r\n.byt 100 2", {"BYT 100:ffff aux=2"}},
        {"the user's region before the analysis's", ".byt 100 2\r\n.cod*100 0", {"BYT 100:ffff aux=2"}},
        {"the user's .def before the analysis's", ".def 100 0\r\n.def*100 1", {"DEF 100:ffff"}},
        {"a label only the dump has", ".lab*100 L100", {"LAB 100:ffff lab=L100 made=L"}},
        {"the body shows the label", "100 :L100\r\n.lab*100 L100", {"LAB 100:ffff lab=L100 made=L"}},
        {"a label typed over it", "100 :MINE\r\n.lab*100 L100", {"LAB 100:ffff lab=MINE"}},
        {"a label in another case", "100 :l100\r\n.lab*100 L100", {"LAB 100:ffff lab=l100"}},
        {"the mark taken out", ".lab 100 L100", {"LAB 100:ffff lab=L100"}},
        {"pointers", ".arp*100 12\r\n.drp*100 30", {"LAB 100:ffff arp=12 drp=30 made=AD"}},
        {"the user's pointer wins", ".arp 100 14\r\n.arp*100 12\r\n.drp*100 30\r\n.drp 100 31",
         {"LAB 100:ffff arp=14 drp=31"}},
        {"a comment only the dump has", ".com*100 0 undecided", {"COM 100:0 eol=[undecided] made=C"}},
        {"the body shows the comment", "50 :\r\n! undecided\r\n100 :\r\n.com*100 0 undecided",
         {"COM 100:0 eol=[undecided] made=C"}},
        {"a comment line typed over it", "50 :\r\n! mine now\r\n100 :\r\n.com*100 0 undecided",
         {"COM 100:0 eol=[mine now]"}},
    });
}

// Comment position and symbol counters belong to one call. "!c" lands on 101, behind the code line
// at 100, but "!d" in the second text goes back to the base. T restarts at 8000 and shares S's
// key, where the list keeps insertion order. No base is set here, so the expected 60000 is the
// image's default.
TEST(ListingReaderTest, EachCallStartsAfresh) {
    ::Run run;
    read(run, "100 :A\r\n: S DAD 1:0\r\n!c");
    read(run, "!d\r\n: T DAD 1:0");
    EXPECT_EQ(describeList(run.annotations),
              (std::vector<std::string>{"DAD 1:8000 lab=S", "DAD 1:8000 lab=T", "LAB 100:ffff lab=A",
                                        "COM 101:0 eol=[c]", "COM 60000:0 eol=[d]"}));
}

} // namespace
