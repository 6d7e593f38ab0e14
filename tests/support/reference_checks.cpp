// Parsing the written listing and cross-reference, and checking one against the other.
#include "support/reference_checks.h"

#include <cctype>
#include <regex>

#include "support/listing_text.h"

namespace {

// Empty text is refused because callers hand accepted text to std::stoul, which throws when it
// finds no digit.
bool allOctal(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '7') return false;
    return true;
}

// Empty text passes here; the caller has skipped empty names before it asks.
bool allDigits(const std::string& text) {
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Empty parts are kept ("a,,b" gives three), and the result holds at least one part even for empty
// text, which findName needs for parts.back().
std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

const std::set<std::string> JUMPS = {"JMP", "JNO", "JOD", "JEV", "JNG", "JPS", "JNZ", "JZR",
                                     "JEN", "JEZ", "JNC", "JCY", "JLZ", "JLN", "JRZ", "JRN"};
const std::set<std::string> LITERALS = {"LDM", "STM", "CMM", "ADM", "SBM", "ANM"};

// The operand that names an address or value, by the instruction's written form.
void findName(ShownLine& line, const std::string& operand) {
    const std::string& m = line.mnemonic;
    // These take a single operand, so all of it is the name, a plain number included.
    if (JUMPS.count(m) || m == "GTO" || m == "DEF") {
        line.name = operand;
        return;
    }
    std::vector<std::string> parts = splitOn(operand, ',');
    if (m == "JSB") {
        // "=NAME" gives NAME; an indexed operand such as "X32,NAME" gives its last part.
        line.name = operand.rfind('=', 0) == 0 ? operand.substr(1) : parts.back();
        return;
    }
    // A four-character mnemonic ending in D or I, such as LDMD, takes an address, where the
    // three-letter LDM with "=" takes a value. Other instructions leave the name empty, and the
    // checks then pass over the line.
    bool addressForm = (m.size() == 4 && (m[3] == 'D' || m[3] == 'I')) || m == "NOP3";
    if (!addressForm && !LITERALS.count(m)) return;
    // "R26,=X" names X, as a literal for LDM and as an address for LDMD. The indexed form
    // "R26,X32,NAME" counts only for address mnemonics. Two parts without a "=", as in "R26,R30",
    // name nothing.
    if (parts.size() == 2 && parts[1].rfind('=', 0) == 0) {
        line.name = parts[1].substr(1);
        line.literal = !addressForm;
    } else if (parts.size() == 3 && addressForm) {
        line.name = parts[2];
    }
}

} // namespace

void addForcedAddresses(const std::string& listing, std::set<unsigned>& forced) {
    static const std::regex command(R"(^\s*\.(feq|fda|fgl|def)[ \t]+([0-9]+D?)(.*)$)", std::regex::icase);
    for (const std::string& text : splitCrlf(listing)) {
        std::smatch m;
        if (!std::regex_match(text, m, command)) continue;
        std::string keyword = m[1];
        // Of the four keywords only def starts with a d. A .def followed by just 0 forces nothing;
        // any other rest, or none, marks the address.
        if (std::tolower(static_cast<unsigned char>(keyword[0])) == 'd' && trimmed(m[3]) == "0") continue;
        std::string number = m[2];
        // A final D makes the number decimal: 10D is address 10, while 10 is read as octal and is
        // address 8.
        unsigned address = number.back() == 'D' ? static_cast<unsigned>(std::stoul(number.substr(0, number.size() - 1)))
                                                 : static_cast<unsigned>(std::stoul(number, nullptr, 8));
        // Addresses are kept to 16 bits, so octal 200001 is stored as 1.
        forced.insert(address & 0177777);
    }
}

ShownListing parseShownListing(const std::string& listing) {
    ShownListing shown;
    // Every address seen for a name is gathered first, since only at the end of the text is it
    // known whether the name stands at one address or several.
    std::map<std::string, std::set<unsigned>> labelAddresses;
    for (const std::string& text : splitCrlf(listing)) {
        if (text.rfind(".lab ", 0) == 0) {
            // In ".lab 1234 NAME" the second part is the octal address and the third the name.
            std::vector<std::string> parts = splitOn(text, ' ');
            if (parts.size() >= 3) labelAddresses[parts[2]].insert(static_cast<unsigned>(std::stoul(parts[1], nullptr, 8)));
            continue;
        }
        // Body lines have fixed columns: the address in 0 to 5, a colon in 23, the label in 24 to
        // 32 and the instruction from 33. The length test comes first so that the indexes and
        // substr calls stay within the line.
        if (text.size() < 34 || !std::isdigit(static_cast<unsigned char>(text[0])) || text[23] != ':') continue;
        unsigned address = static_cast<unsigned>(std::stoul(text.substr(0, 6), nullptr, 8));
        ShownLine line;
        line.label = trimmed(text.substr(24, 9));
        if (!line.label.empty()) labelAddresses[line.label].insert(address);
        std::string item = text.substr(33);
        size_t blank = item.find(' ');
        line.mnemonic = item.substr(0, blank);
        // What follows these data mnemonics is not searched for a name, so text or bytes that look
        // like a label or an address are not checked as one.
        if (line.mnemonic != "BYT" && line.mnemonic != "ASC" && line.mnemonic != "ASP" && line.mnemonic != "BSZ" &&
            blank != std::string::npos) {
            std::string operand = item.substr(blank);
            // The comment starts at a '!' with a blank before it. Without one, find gives npos and
            // the whole operand is kept.
            size_t comment = operand.find(" !");
            findName(line, trimmed(operand.substr(0, comment)));
        }
        shown.body[address] = line;
    }
    // A name at two addresses cannot be resolved and is dropped. The same name twice at one
    // address, say in the column and in a .lab line, counts once because the addresses are a set.
    for (const auto& [name, addresses] : labelAddresses)
        if (addresses.size() == 1) shown.labels[name] = *addresses.begin();
    addForcedAddresses(listing, shown.forced);
    return shown;
}

// Reads the text top to bottom: a heading sets the current address, and the referring lines below
// it are filed under that address until the next heading.
ShownCrossReference parseShownCrossReference(const std::string& xref) {
    static const std::regex heading(R"(^([0-7]{6})  (.{8})  \d+ references?$)");
    static const std::regex referring(R"(^ {8}([0-7]{6})  .{16}  (\S+)$)");
    ShownCrossReference shown;
    unsigned current = 0;
    for (const std::string& text : splitCrlf(xref)) {
        std::smatch m;
        if (std::regex_match(text, m, heading)) {
            current = static_cast<unsigned>(std::stoul(m[1], nullptr, 8));
            shown.names[current] = trimmed(m[2]);
            // Indexing alone creates an empty set, so a heading without referring lines still has
            // an entry and can be told from an address that has no heading.
            shown.lines[current];
        } else if (std::regex_match(text, m, referring)) {
            shown.lines[current].insert(static_cast<unsigned>(std::stoul(m[1], nullptr, 8)));
            shown.kinds[current].insert(m[2]);
        }
    }
    return shown;
}

// Parses both texts, then makes three passes: over the console's jump warnings, over the listing's
// body lines against the cross-reference, and over the cross-reference against the body. The two
// directions are needed because the first finds missing references and the second finds surplus
// ones.
std::vector<std::string> labelledListingProblems(const std::string& listing, const std::string& console,
                                                 const std::string& xref, std::set<unsigned> forced,
                                                 const std::set<std::string>& otherNames) {
    std::vector<std::string> problems;
    ShownListing shown = parseShownListing(listing);
    // The set was passed by value, so adding the listing's own forced addresses does not change
    // the caller's.
    forced.insert(shown.forced.begin(), shown.forced.end());
    ShownCrossReference cross = parseShownCrossReference(xref);
    auto lineText = [](unsigned address) { return address6(address); };

    // Jumps that still want a label: their targets must not start a line.
    static const std::regex jumpWarning(R"(WARNING at ([0-7]+): relative jump label needed)");
    for (auto it = std::sregex_iterator(console.begin(), console.end(), jumpWarning); it != std::sregex_iterator(); ++it) {
        unsigned at = static_cast<unsigned>(std::stoul((*it)[1], nullptr, 8));
        auto line = shown.body.find(at);
        if (line == shown.body.end() || forced.count(at)) continue;
        // The octal test must come before std::stoul, which throws on a name. A warning for a
        // target inside another line is accepted, since no line starts there to carry a label.
        if (allOctal(line->second.name) && shown.body.count(static_cast<unsigned>(std::stoul(line->second.name, nullptr, 8))))
            problems.push_back("jump warning at " + lineText(at) + " for a line start");
    }
    for (const auto& [address, line] : shown.body) {
        if (line.name.empty() || forced.count(address)) continue;
        // An address shown as a number where a line starts.
        if (!line.literal && allOctal(line.name) &&
            shown.body.count(static_cast<unsigned>(std::stoul(line.name, nullptr, 8))))
            problems.push_back("line " + lineText(address) + " names a line start by number: " + line.name);
        // A line that names a label is listed under it.
        auto label = shown.labels.find(line.name);
        // Only a name that stands at one address can be looked up. A name made of digits alone is
        // taken as a number, and names from the globals may mean some other value.
        if (label == shown.labels.end() || allDigits(line.name) || otherNames.count(line.name)) continue;
        // A label with no heading and a heading that lacks this line give the same problem. The
        // names are compared only once the reference has been found.
        auto listed = cross.lines.find(label->second);
        if (listed == cross.lines.end() || !listed->second.count(address))
            problems.push_back("line " + lineText(address) + " names " + line.name + ", not in the cross-reference");
        else if (cross.names[label->second] != line.name)
            problems.push_back("the cross-reference names " + lineText(label->second) + " " +
                               cross.names[label->second] + ", not " + line.name);
    }
    // Every line listed under a label names it.
    for (const auto& [target, lines] : cross.lines) {
        const std::string& name = cross.names[target];
        auto label = shown.labels.find(name);
        // A heading is checked only when its name is a label that the listing shows at this very
        // address; unnamed headings and names placed elsewhere are passed over.
        if (name.empty() || label == shown.labels.end() || label->second != target) continue;
        for (unsigned at : lines) {
            auto line = shown.body.find(at);
            // A listed address where no body line starts is a problem too.
            if (line == shown.body.end() || line->second.name != name)
                problems.push_back("the cross-reference lists " + lineText(at) + " under " + name +
                                   ", which that line does not name");
        }
    }
    return problems;
}
