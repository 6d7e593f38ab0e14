// The generator of the round-trip test: images of every kind and edits of their first
// listing as a user might make them. Shared by the tests that run the tool on generated
// inputs.
#include "support/generated_listings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>

#include "support/listing_text.h"
#include "support/tool_runner.h"

const char* const EDIT_NAMES[] = {"label", "comment", "new comment", "copy", "delete", "insert", "append"};

namespace {

constexpr unsigned ODD_PERCENT = 10; // of dot commands with odd or missing operands

constexpr unsigned BPGM_HEADER_SIZE = 26;
constexpr uint8_t QUOTE = 042;
constexpr uint8_t TOP_BIT = 0200;
constexpr uint8_t JSB_LITERAL = 0316;

unsigned below(Rng& rng, unsigned n) { return n == 0 ? 0 : static_cast<unsigned>(rng() % n); }
bool chance(Rng& rng, unsigned percent) { return below(rng, 100) < percent; }

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// ---------------------------------------------------------------------------------------
// Images



uint8_t randomByte(Rng& rng) {
    static const uint8_t interesting[] = {0316, 0306, 0251, 0237, 0236, 0004, 0104, 0177,
                                          0377, 0200, 0360, 0366, 0000, 0001, 0100, 0241};
    uint8_t byte;
    unsigned pick = below(rng, 100);
    if (pick < 40) {
        byte = static_cast<uint8_t>(below(rng, 256));
    } else if (pick < 60) {
        byte = static_cast<uint8_t>(0200 + below(rng, 0200));
    } else if (pick < 75) {
        byte = static_cast<uint8_t>(' ' + below(rng, 95));
    } else if (pick < 85) {
        byte = 0;
    } else {
        byte = interesting[below(rng, sizeof interesting)];
    }
    // A '"' inside ASC or ASP text is ambiguous by design.
    if ((byte & 0177) == QUOTE) byte = static_cast<uint8_t>(byte + 1);
    return byte;
}

void putWord(std::vector<uint8_t>& bytes, size_t at, unsigned value) {
    if (at + 1 >= bytes.size()) return;
    bytes[at] = static_cast<uint8_t>(value & 0377);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8 & 0377);
    // Keep the quote out of the image here too.
    for (size_t i = at; i <= at + 1; ++i)
        if ((bytes[i] & 0177) == QUOTE) bytes[i] = static_cast<uint8_t>(bytes[i] + 1);
}

// A name: a letter or digit first, then letters, digits and a few marks; 1 to 8 long.
std::string randomName(Rng& rng, std::set<std::string>& used) {
    static const char first[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static const char rest[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefxyz+-$#_.*/?";
    for (;;) {
        std::string name(1, first[below(rng, sizeof first - 1)]);
        unsigned length = 1 + below(rng, 8);
        while (name.size() < length) name += rest[below(rng, sizeof rest - 1)];
        if (used.insert(upper(name)).second) return name;
    }
}

// Fills the table words of a header (five words from `headerAt`) with addresses in the
// image, writes a keyword table and a runtime table there, and puts calls of the three
// system routines at random places: the material the first run's seeding reads.
void addTables(Rng& rng, std::vector<uint8_t>& bytes, size_t headerAt, unsigned base,
               const unsigned targets[3]) {
    size_t size = bytes.size();
    if (size < headerAt + 10 + 8) return;
    auto inside = [&](size_t from) {
        return static_cast<unsigned>(from + below(rng, static_cast<unsigned>(size - from)));
    };
    size_t tablesFrom = headerAt + 10;
    unsigned r = inside(tablesFrom), t = inside(tablesFrom), p = inside(tablesFrom);
    unsigned e = inside(tablesFrom), i = inside(tablesFrom);
    unsigned words[5] = {r, t, p, e, i};
    for (unsigned w = 0; w < 5; ++w) {
        unsigned address = chance(rng, 90) ? base + words[w] : below(rng, 0200000);
        putWord(bytes, headerAt + 2 * w, address);
    }
    // Keywords at t: texts of 1 to 5 characters with the top bit on the last; some
    // entries of one byte without text; 377 at the end.
    size_t at = t;
    unsigned keywords = 1 + below(rng, 5);
    for (unsigned k = 0; k < keywords && at < size; ++k) {
        if (chance(rng, 15)) {
            bytes[at++] = static_cast<uint8_t>(0200 + below(rng, 040));
            continue;
        }
        unsigned length = 1 + below(rng, 5);
        for (unsigned c = 0; c < length && at < size; ++c) {
            uint8_t ch = static_cast<uint8_t>('#' + below(rng, '~' - '#'));
            bytes[at++] = c + 1 == length ? static_cast<uint8_t>(ch | TOP_BIT) : ch;
        }
    }
    if (at < size) bytes[at] = 0377;
    // Runtime table at r: the word of no keyword, then a routine per keyword, some shared.
    unsigned routine = inside(1);
    for (unsigned k = 0; k <= keywords; ++k) {
        if (chance(rng, 60)) routine = inside(1);
        putWord(bytes, r + 2 * k, chance(rng, 90) ? base + routine : below(rng, 0200000));
    }
    // Calls of ROMJSB, ERROR and ERROR+.
    unsigned calls = below(rng, 4);
    for (unsigned c = 0; c < calls; ++c) {
        size_t site = tablesFrom + below(rng, static_cast<unsigned>(size - tablesFrom));
        bytes[site] = JSB_LITERAL;
        putWord(bytes, site + 1, targets[below(rng, 3)]);
    }
}

} // namespace

Input makeInput(Rng& rng) {
    Input s;
    enum { ROM_WINDOW, ROM_60000, BPGM_85, BPGM_87 } kind;
    unsigned pick = below(rng, 100);
    kind = pick < 35 ? ROM_WINDOW : pick < 65 ? ROM_60000 : pick < 85 ? BPGM_85 : BPGM_87;

    // The globals file: the three routines the seeding looks for, and a few others.
    unsigned targets[3] = {below(rng, 0200000), below(rng, 0200000), below(rng, 0200000)};
    bool model85 = kind != BPGM_87;
    s.globalsName = model85 ? "globals85.txt" : "globals87.txt";

    std::vector<uint8_t>& bytes = s.file;
    switch (kind) {
    case ROM_WINDOW: {
        unsigned window = below(rng, 3);
        s.args.push_back("-a" + std::to_string(window + 1));
        s.base = window * 020000;
        bytes.resize(1 + below(rng, 300));
        for (uint8_t& b : bytes) b = randomByte(rng);
        s.bodyStart = s.base;
        break;
    }
    case ROM_60000: {
        if (chance(rng, 50)) s.args.push_back("-a4");
        s.base = 060000;
        bytes.resize(chance(rng, 10) ? 020000 : 1 + below(rng, 400));
        for (uint8_t& b : bytes) b = randomByte(rng);
        if (chance(rng, 70)) addTables(rng, bytes, 2, s.base, targets);
        s.bodyStart = s.base;
        break;
    }
    case BPGM_85:
    case BPGM_87: {
        s.args.push_back("-b");
        if (kind == BPGM_87) s.args.push_back("-87");
        unsigned size = BPGM_HEADER_SIZE + 1 + below(rng, 300);
        s.base = chance(rng, 50) ? 0 : below(rng, 0200000 - size);
        bytes.resize(size);
        for (size_t i = BPGM_HEADER_SIZE; i < size; ++i) bytes[i] = randomByte(rng);
        for (size_t i = 0; i < 6; ++i) bytes[i] = static_cast<uint8_t>('A' + below(rng, 26));
        if (chance(rng, 30)) bytes[5] = ' ';
        bytes[6] = 2;
        if (kind == BPGM_87) {
            putWord(bytes, 4, size);
            bytes[7] = static_cast<uint8_t>(1 + below(rng, 0376)); // a non-zero check sum
        }
        if (s.base == 0 && chance(rng, 50)) {
            putWord(bytes, 18, 0); // both base words 0
        } else {
            bytes[24] = static_cast<uint8_t>(s.base & 0377);
            bytes[25] = static_cast<uint8_t>(s.base >> 8);
        }
        if (chance(rng, 70)) addTables(rng, bytes, BPGM_HEADER_SIZE, s.base, targets);
        s.bodyStart = s.base + BPGM_HEADER_SIZE;
        break;
    }
    }
    s.bodyEnd = s.base + static_cast<unsigned>(bytes.size());

    if (chance(rng, 70)) {
        static const char* const routines[] = {"ROMJSB", "ERROR", "ERROR+"};
        std::set<std::string> used = {"ROMJSB", "ERROR", "ERROR+"};
        for (unsigned r = 0; r < 3; ++r)
            s.globals += std::string(routines[r]) + " DAD " + octal(targets[r]) + "\r\n";
        unsigned others = below(rng, 8);
        for (unsigned g = 0; g < others; ++g) {
            std::string name = randomName(rng, used).substr(0, 6);
            s.globalNames.push_back(name);
            unsigned value = chance(rng, 50) ? s.base + below(rng, static_cast<unsigned>(bytes.size()))
                                             : below(rng, 0200000);
            s.globals += name + (chance(rng, 30) ? " EQU " : " DAD ") + octal(value) + "\r\n";
        }
        s.globalNames.insert(s.globalNames.end(), {"ROMJSB", "ERROR", "ERROR+"});
    }
    for (const char* option : {"-c", "-d", "-q"})
        if (chance(rng, 15)) s.args.push_back(option);
    return s;
}

namespace {

// ---------------------------------------------------------------------------------------
// Edits of the first listing





// The edited listing: the first listing's lines with these edits applied.
} // namespace

std::string applyEdits(const std::vector<std::string>& lines, const std::vector<Edit>& edits) {
    std::vector<std::string> out;
    for (size_t i = 0; i <= lines.size(); ++i) {
        for (const Edit& e : edits)
            if (e.kind == EDIT_INSERT && e.line == i) out.push_back(e.text);
        if (i == lines.size()) {
            for (const Edit& e : edits)
                if (e.kind == EDIT_APPEND) out.push_back(e.text);
            break;
        }
        std::string line = lines[i];
        bool keep = true;
        for (const Edit& e : edits) {
            if (e.line != i) continue;
            if (e.kind == EDIT_DELETE) {
                keep = false;
            } else if (e.kind == EDIT_LABEL) {
                std::string label = e.text;
                label.resize(9, ' ');
                line = line.substr(0, 24) + label + line.substr(33);
            } else if (e.kind == EDIT_COMMENT) {
                line += e.text;
            } else if (e.kind == EDIT_COMMENT_REWRITE) {
                line = line.substr(0, line.find('!', 24)) + e.text;
            }
        }
        if (keep) out.push_back(line);
        for (const Edit& e : edits) {
            if (e.kind != EDIT_DUPLICATE || e.line != i) continue;
            std::string label = e.text;
            label.resize(9, ' ');
            out.push_back(lines[i].substr(0, 24) + label + lines[i].substr(33));
        }
    }
    return crlfLines(out);
}

namespace {

std::string commentText(Rng& rng) {
    unsigned pick = below(rng, 100);
    // Mostly short; some up to the 255 characters a comment keeps, a few beyond.
    unsigned length = pick < 70   ? 1 + below(rng, 30)
                      : pick < 90 ? below(rng, 80)
                      : pick < 98 ? 100 + below(rng, 156)
                                  : 256 + below(rng, 45);
    std::string text;
    for (unsigned i = 0; i < length; ++i)
        text += chance(rng, 1) ? '\t' : static_cast<char>(' ' + below(rng, 95));
    return text;
}

// A full-line comment in one of the forms a user types.
std::string fullLineComment(Rng& rng) {
    std::string text = commentText(rng);
    switch (below(rng, 7)) {
    case 0: return "! " + text;
    case 1: return "!" + text;
    case 2: return "   ! " + text;
    case 3: return "\t!" + text;
    case 4: return "";
    case 5: return "    ";
    default: {
        // Without a '!': the text must not look like another kind of line.
        if (text.empty() || std::strchr(".:!0123456789 \t", text[0]) != nullptr) text = "x" + text;
        return text;
    }
    }
}

struct Names {
    std::set<std::string> used; // every label and symbol name, upper case
    std::vector<std::string> equ;
    std::vector<std::string> dad;
    std::map<unsigned, std::string> forced; // the forced name at each address
};

// Mostly the addresses of body lines, where annotations meet; also any address of the
// body, of the header, just past the end, or anywhere.
unsigned randomAddress(Rng& rng, const Input& s) {
    unsigned pick = below(rng, 100);
    unsigned address;
    if (pick < 40 && !s.lineAddresses.empty()) {
        address = s.lineAddresses[below(rng, static_cast<unsigned>(s.lineAddresses.size()))];
    } else if (pick < 70) {
        address = s.bodyStart + below(rng, s.bodyEnd - s.bodyStart);
    } else if (pick < 80) {
        address = s.base + below(rng, s.bodyStart - s.base + 4);
    } else if (pick < 90) {
        address = s.bodyEnd + below(rng, 5);
    } else {
        address = below(rng, 0200000);
    }
    return address & 0177777;
}

std::string addressText(Rng& rng, unsigned address) {
    if (chance(rng, 10)) return std::to_string(address) + "D";
    return octal(address);
}

std::string keyword(Rng& rng, const char* name) {
    std::string text = name;
    unsigned pick = below(rng, 100);
    if (pick < 10) return upper(text);
    if (pick < 15) text[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
    return text;
}

unsigned count(Rng& rng, unsigned small) {
    unsigned pick = below(rng, 100);
    return pick < 80 ? below(rng, small) : pick < 95 ? below(rng, 400) : below(rng, 0200000);
}

std::string pickName(Rng& rng, std::vector<std::string>& pool, Names& names) {
    if (!pool.empty() && chance(rng, 60)) return pool[below(rng, static_cast<unsigned>(pool.size()))];
    pool.push_back(randomName(rng, names.used));
    return pool.back();
}

// A forced name for an address; a later one of another kind may replace it.
std::string forcedName(Rng& rng, unsigned address, std::vector<std::string>& pool, Names& names) {
    std::string name = pickName(rng, pool, names);
    names.forced[address] = name;
    return name;
}

// A dot command at a random address; .com and ".def A 1" are made in makeEdits.
std::string dotCommand(Rng& rng, const Input& s, Names& names) {
    unsigned kind = below(rng, 14);
    unsigned at = randomAddress(rng, s);
    bool forcing = kind >= 9 && kind <= 11;
    if (forcing && !names.forced.empty() && chance(rng, 30)) {
        // Another forced name where there is one already.
        auto known = names.forced.begin();
        std::advance(known, below(rng, static_cast<unsigned>(names.forced.size())));
        at = known->first;
    }
    std::string address = addressText(rng, at);
    std::string sep = chance(rng, 90) ? " " : "\t";
    auto command = [&](const char* name) { return keyword(rng, name) + sep + address; };
    switch (kind) {
    case 0: return command(".byt") + " " + octal(count(rng, 9));
    case 1: return command(".asc") + " " + octal(count(rng, 21));
    case 2: return command(".asp");
    case 3: return command(".bsz") + " " + octal(count(rng, 21));
    case 4: return command(".def") + " 0";
    case 5: return command(".cod") + " " + octal(count(rng, 11));
    case 6: return command(chance(rng, 50) ? ".drp" : ".arp");
    case 7: return command(".lab") + " " + randomName(rng, names.used);
    case 8: return command(".eol") + " " + commentText(rng);
    case 9: return command(".feq") + " " + forcedName(rng, at, names.equ, names);
    case 10: return command(".fda") + " " + forcedName(rng, at, names.dad, names);
    case 11: {
        std::vector<std::string> pool = s.globalNames;
        pool.push_back("NOSUCH");
        return command(".fgl") + " " + forcedName(rng, at, pool, names);
    }
    default: return command(".gto");
    }
}

// Dot commands with odd or missing operands.
std::string oddCommand(Rng& rng, const Input& s, Names& names) {
    std::string address = octal(randomAddress(rng, s));
    switch (below(rng, 11)) {
    case 6: return ".feq " + address;
    case 7: return ".fda " + address + " ";
    case 8: return ".fgl " + address;
    case 9: return ".lab " + address;
    case 10: return ".def " + address + " " + octal(2 + below(rng, 0376));
    case 0: return ".byt";
    case 1: return ".gto";
    case 2: return ".xyz " + address + " 3";
    case 3: return ".lab " + address + " " + randomName(rng, names.used) + "XYZ";
    case 4: return ".asp " + address + " junk ! here";
    default: return ".cod " + address + " 3D";
    }
}

std::string symbolLine(Rng& rng, const Input& s, Names& names) {
    bool dad = chance(rng, 50);
    std::string name = pickName(rng, dad ? names.dad : names.equ, names);
    // A name given twice is a duplicate; use a fresh one for the line itself.
    if (chance(rng, 70)) {
        name = randomName(rng, names.used);
        (dad ? names.dad : names.equ).push_back(name);
    }
    unsigned value =
        chance(rng, 60) ? s.bodyStart + below(rng, s.bodyEnd - s.bodyStart) : below(rng, 0200000);
    std::string line = std::string(chance(rng, 50) ? ": " : "                       :") + name + " " +
                       keyword(rng, dad ? "DAD" : "EQU") + " " + octal(value & 0177777);
    if (dad && chance(rng, 90)) line += (chance(rng, 20) ? " :" : ":") + octal(below(rng, 0400));
    if (chance(rng, 40)) line += " ! " + commentText(rng);
    return line;
}



} // namespace

Layout layoutOf(const std::vector<std::string>& lines) {
    Layout layout;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind(".dis ", 0) == 0 && line.size() > 36 &&
            (line.compare(33, 4, "ABS ") == 0 || line.compare(33, 4, "NAM ") == 0))
            layout.header = i;
        else if (line == ".dis                   :         FIN")
            layout.fin = i;
        else if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            layout.code.push_back(i);
    }
    return layout;
}

namespace {

} // namespace

std::vector<Edit> makeEdits(Rng& rng, const Input& s, const std::vector<std::string>& lines) {
    Layout layout = layoutOf(lines);
    Names names;
    for (const std::string& line : lines) {
        // The first listing's own labels (from seeding).
        if (line.rfind(".lab ", 0) == 0) names.used.insert(upper(line.substr(line.rfind(' ') + 1)));
    }
    auto anyLine = [&] { return 1 + below(rng, static_cast<unsigned>(lines.size())); };
    auto codeLine = [&] { return layout.code[below(rng, static_cast<unsigned>(layout.code.size()))]; };
    std::set<size_t> labelled, commented, deleted;
    std::vector<Edit> edits;
    unsigned n = 5 + below(rng, 40);
    for (unsigned k = 0; k < n; ++k) {
        unsigned pick = below(rng, 100);
        if (pick < 14) {
            // A label written into the label column, or the label column cleared.
            size_t line = codeLine();
            if (!labelled.insert(line).second) continue;
            edits.push_back({EDIT_LABEL, line, chance(rng, 20) ? "" : randomName(rng, names.used)});
        } else if (pick < 28) {
            // An end-of-line comment added, or the one there rewritten.
            size_t line = codeLine();
            if (!commented.insert(line).second) continue;
            size_t bang = lines[line].find('!', 24);
            static const char* const before[] = {" ", "  ", "\t", "        "};
            static const char* const after[] = {"", " ", "  "};
            std::string comment = "!" + std::string(after[below(rng, 3)]) + commentText(rng);
            if (bang == std::string::npos) {
                edits.push_back({EDIT_COMMENT, line, before[below(rng, 4)] + comment});
            } else if (bang >= 55 && lines[line][bang - 1] == ' ') {
                edits.push_back({EDIT_COMMENT_REWRITE, line, comment});
            }
        } else if (pick < 30) {
            // A code line written twice, the second time with a label of its own.
            size_t line = codeLine();
            if (!labelled.insert(line).second) continue;
            // The copy follows the line directly (known fault 1).
            edits.push_back({EDIT_DUPLICATE, line, randomName(rng, names.used)});
        } else if (pick < 40) {
            // A full-line comment in the body.
            size_t at = layout.header + 1 + below(rng, static_cast<unsigned>(layout.fin - layout.header));
            edits.push_back({EDIT_INSERT, at, fullLineComment(rng)});
        } else if (pick < 44) {
            // A full-line comment below the body.
            size_t at = layout.fin + 1 + below(rng, static_cast<unsigned>(lines.size() - layout.fin));
            edits.push_back({EDIT_INSERT, at, fullLineComment(rng)});
        } else if (pick < 48) {
            // A line deleted: a body line, a comment line, a dot command, any line.
            size_t line = chance(rng, 50) ? codeLine() : anyLine() - 1;
            if (!deleted.insert(line).second) continue;
            edits.push_back({EDIT_DELETE, line, ""});
        } else if (pick < 78) {
            edits.push_back({EDIT_INSERT, anyLine(),
                             chance(rng, ODD_PERCENT) ? oddCommand(rng, s, names) : dotCommand(rng, s, names)});
        } else if (pick < 84) {
            // A .com line anywhere, also above the body's comments of its address.
            unsigned address = chance(rng, 20) ? s.bodyStart : randomAddress(rng, s);
            std::string command = keyword(rng, ".com") + " " + addressText(rng, address);
            if (!chance(rng, ODD_PERCENT)) command += " " + octal(below(rng, 4)) + " " + commentText(rng);
            edits.push_back({EDIT_INSERT, anyLine(), command});
        } else if (pick < 88) {
            // ".def A 1", also above other region commands for A.
            edits.push_back({EDIT_INSERT, anyLine(),
                             keyword(rng, ".def") + " " + addressText(rng, randomAddress(rng, s)) + " 1"});
        } else {
            edits.push_back({EDIT_INSERT, anyLine(), symbolLine(rng, s, names)});
        }
    }
    return edits;
}

namespace {

} // namespace

FirstRun runFirst(const ScratchDir& dir, Input& s) {
    dir.write("prog", s.file);
    if (!s.globals.empty()) dir.write(s.globalsName, s.globals);
    std::vector<std::string> args = s.args;
    args.push_back("prog");
    FirstRun first;
    first.result = runTool(dir, args);
    first.lines = splitCrlf(dir.read("prog.lst"));
    for (size_t line : layoutOf(first.lines).code)
        s.lineAddresses.push_back(static_cast<unsigned>(std::stoul(first.lines[line].substr(0, 6), nullptr, 8)));
    return first;
}

std::vector<unsigned> generatorSeeds(const char* variable, const std::vector<unsigned>& fixed) {
    const char* wanted = std::getenv(variable);
    if (!wanted) return fixed;
    std::vector<unsigned> many;
    for (unsigned seed = 1; seed <= std::strtoul(wanted, nullptr, 10); ++seed) many.push_back(seed);
    return many;
}
