// Carrying the old list's annotations onto the new list: where each goes, how sure that
// is, and what the new list already says there.
#include "analysis/carry_items.h"

#include <cstring>
#include <map>

#include "base/console.h"
#include "inputs/text_lines.h"

namespace {

// Moves what the user wrote in an old listing to the matching places in a new one. Matched lines
// that refer into their images first vote on where each old address went. The old list is then
// walked in order: a record gets a Placement from its line's match, from the bytes around it or
// from those votes, and its parts are written to the new list or reported as not carried or in
// conflict. Doubtful placements collect in a shared map and become comments at the very end.
const char* const ITEM_WORDS[CARRY_ITEM_KINDS] = {
    "label", "comment", "line", "region", "name", "gto", "registers", "symbol",
};

// Indexed by CarryDoubt, so the order here has to follow the enum. The first text is empty because
// a sure item gets no mark.
const char* const DOUBT_TEXTS[] = {
    "",
    "matched with addresses masked",
    "a short match that shifts alone",
    "moved to where the references that name it lead",
    "its line matched nothing; placed where the references that name it lead",
    "the references that name it disagree",
};
// Ties the table's length to the enum's last value, since carryDoubtText indexes it unchecked. It
// checks the count, not the order.
static_assert(sizeof DOUBT_TEXTS / sizeof DOUBT_TEXTS[0] == DOUBT_VOTES_SPLIT + 1);

const char* regionWord(AnnotationKind kind) {
    switch (kind) {
    case KIND_COD: return ".cod";
    case KIND_BYT: return ".byt";
    case KIND_ASC: return ".asc";
    case KIND_ASP: return ".asp";
    case KIND_BSZ: return ".bsz";
    case KIND_DEF: return ".def";
    case KIND_DRP: return ".drp";
    case KIND_COM:
    case KIND_LAB:
    case KIND_DAD:
    case KIND_EQU: break;
    }
    return "";
}

// Expects exactly one of the three bits: whatever is not FLAG_FEQ or FLAG_FDA comes out as .fgl.
// Callers pass single entries of FORCED_FLAGS, not a record's whole flags byte.
const char* forcedWord(uint8_t flag) {
    return flag == FLAG_FEQ ? ".feq" : flag == FLAG_FDA ? ".fda" : ".fgl";
}

constexpr uint8_t FORCED_FLAGS[] = {FLAG_FEQ, FLAG_FDA, FLAG_FGL};

// Texts that differ only in blanks at their end are one: the listing does not keep them.
bool sameText(std::string_view a, std::string_view b) {
    while (!a.empty() && (a.back() == ' ' || a.back() == '\t')) a.remove_suffix(1);
    while (!b.empty() && (b.back() == ' ' || b.back() == '\t')) b.remove_suffix(1);
    // Only the local views were shortened, so the stored texts keep their blanks. "LDA " equals
    // "LDA" here, while blanks at the front still make a difference.
    return a == b;
}

// Numbers are octal: a KIND_BYT record at address 512 with aux 16 gives ".byt 1000 20". The text
// serves the report only; carryRegion copies the record's fields and does not parse it.
std::string regionText(const Annotation& record) {
    const uint32_t address = keyAddress(record.key);
    if (record.kind == KIND_DEF) return formatText(".def %o %u", address, static_cast<unsigned>(record.flags & FLAG_DEF_ROM));
    if (record.kind == KIND_ASP || record.kind == KIND_DRP) return formatText("%s %o", regionWord(record.kind), address);
    return formatText("%s %o %o", regionWord(record.kind), address, static_cast<unsigned>(record.aux));
}

// Where one old address goes, and how sure that is.
struct Placement {
    // The address and doubt mean something only when this is true; a default Placement is the
    // answer for "no place found". Paths that set no doubt thereby claim CARRIED_SURE.
    bool placed = false;
    uint32_t address = 0;
    CarryDoubt doubt = CARRIED_SURE;
};

// The state of one carry call. The votes are complete before the first record is placed and are
// only read after that; the marks grow as items land and are written out once the old list has
// been walked.
struct Carrier {
    const CarrySides& sides;
    CarryOutcome& outcome;
    // By old address named: the new addresses its matched references name, and how often.
    std::map<uint32_t, std::map<uint32_t, size_t>> votes;
    // By new address: the first doubt marked there, and the old address it came from.
    std::map<uint32_t, std::pair<uint32_t, CarryDoubt>> marks;

    AnnotationList& now() { return sides.now; }
    const Options& options() { return sides.nowOptions; }

    // If three matched old lines name 1000 and their partners all name 1020, votes[1000] becomes
    // {1020: 3}. A line casts no vote when it has no match, or when it or its partner names
    // nothing inside its image.
    void castVotes() {
        const CarryMatch& match = sides.match;
        for (size_t i = 0; i < sides.oldLines.size(); ++i) {
            const CarryLine& line = sides.oldLines[i];
            if (!line.refersInside || match.newOf[i] < 0) continue;
            const CarryLine& other = sides.newLines[static_cast<size_t>(match.newOf[i])];
            if (other.refersInside) ++votes[line.target][other.target];
        }
    }

    // The address of the same byte on the new side, by its line's match.
    Placement lineDestination(uint32_t address) const {
        const std::vector<CarryLine>& old = sides.oldLines;
        const std::vector<CarryLine>& now = sides.newLines;
        Placement where;
        int32_t i = lineHolding(old, address);
        // What stands behind the last line (full-line comments after it) follows that line.
        if (i < 0 && !old.empty() && address == old.back().address + old.back().length) {
            // The end of the old body has a counterpart only if the two last lines are matched to
            // each other. If the old last line went to an earlier new line, the address stays
            // unplaced.
            const int32_t last = static_cast<int32_t>(old.size()) - 1;
            const int32_t other = sides.match.newOf[static_cast<size_t>(last)];
            if (other == static_cast<int32_t>(now.size()) - 1) {
                where.placed = true;
                where.address = now.back().address + now.back().length;
                where.doubt = sides.match.quality[static_cast<size_t>(last)] == MATCH_EXACT ? CARRIED_SURE : DOUBT_MASKED;
            }
            return where;
        }
        if (i < 0) return where;
        const int32_t j = sides.match.newOf[static_cast<size_t>(i)];
        // An unmatched line may still hold unchanged bytes that were merely split otherwise, so
        // the matches around it are tried before giving up.
        if (j < 0) return sameBytesAround(static_cast<size_t>(i), address);
        const uint32_t offset = address - old[static_cast<size_t>(i)].address;
        // An offset into the old line has to fall inside the new one too: offset 2 into a match
        // that is 2 bytes long finds no place. Offset 0 is let through even for a line of no
        // length.
        if (offset > 0 && offset >= now[static_cast<size_t>(j)].length) return where;
        where.placed = true;
        where.address = now[static_cast<size_t>(j)].address + offset;
        // Only one doubt fits, and a masked match outranks an island. A masked line inside an
        // island is therefore reported as masked.
        if (sides.match.quality[static_cast<size_t>(i)] != MATCH_EXACT)
            where.doubt = DOUBT_MASKED;
        else if (sides.match.island[static_cast<size_t>(i)])
            where.doubt = DOUBT_ISLAND;
        return where;
    }

    // An unmatched old line between two matched ones (or the body's ends), where the new
    // side holds the same bytes between their matches: the lines fall otherwise only
    // because the regions differ, and the address keeps its offset.
    Placement sameBytesAround(size_t i, uint32_t address) const {
        const std::vector<CarryLine>& old = sides.oldLines;
        const std::vector<CarryLine>& now = sides.newLines;
        const CarryMatch& match = sides.match;
        // Widens the line to its whole run of unmatched lines. `before` stops at the run's first
        // line, `after` at the first matched line behind it or at old.size().
        size_t before = i;
        while (before > 0 && match.newOf[before - 1] < 0) --before;
        size_t after = i;
        while (after < old.size() && match.newOf[after] < 0) ++after;
        const uint32_t oldFirst = old[before].address;
        const uint32_t oldEnd = after < old.size() ? old[after].address : old.back().address + old.back().length;
        // The new span starts where the match before the run ends and stops where the match behind
        // it begins. Without such a match, the new body's own start or end stands in.
        uint32_t newFirst = now.empty() ? 0 : now.front().address;
        if (before > 0) {
            const CarryLine& line = now[static_cast<size_t>(match.newOf[before - 1])];
            newFirst = line.address + line.length;
        }
        uint32_t newEnd = now.empty() ? 0 : now.back().address + now.back().length;
        if (after < old.size()) newEnd = now[static_cast<size_t>(match.newOf[after])].address;
        Placement where;
        // With an old run from 1000 to 1006 and a new span from 1020 to 1026, both are six bytes
        // long, and address 1002 would go to 1022. The first test is needed because the lengths
        // are unsigned: a newEnd below newFirst would wrap to a huge number.
        if (newEnd < newFirst || oldEnd - oldFirst != newEnd - newFirst) return where;
        const int64_t oldOffset = static_cast<int64_t>(oldFirst) - sides.oldImage.base;
        const int64_t newOffset = static_cast<int64_t>(newFirst) - sides.newImage.base;
        // The whole span has to agree, not just the byte at the address. That full comparison is
        // why the result keeps the default CARRIED_SURE.
        for (uint32_t k = 0; k < oldEnd - oldFirst; ++k) {
            if (imageByte(sides.oldImage, oldOffset + k) != imageByte(sides.newImage, newOffset + k)) return where;
        }
        where.placed = true;
        where.address = newFirst + (address - oldFirst);
        return where;
    }

    // Whether the new line at the address is the match of an old line other than the
    // one at `from`.
    bool takenByAnother(uint32_t address, uint32_t from) const {
        // A new line without a match, or an address that no new line holds, does not count as
        // taken.
        const int32_t j = lineHolding(sides.newLines, address);
        if (j < 0) return false;
        const int32_t i = sides.match.oldOf[static_cast<size_t>(j)];
        return i >= 0 && sides.oldLines[static_cast<size_t>(i)].address != from;
    }

    // A label follows the references that name it, where they agree; else its line.
    Placement labelDestination(uint32_t address) const {
        // Worked out even when there are votes, since it decides between DOUBT_MOVED and
        // DOUBT_VOTES_ONLY and is the fallback when the votes settle nothing.
        const Placement line = lineDestination(address);
        const auto found = votes.find(address);
        if (found == votes.end()) return line;
        size_t total = 0;
        size_t most = 0;
        uint32_t leader = 0;
        for (const auto& [target, count] : found->second) {
            total += count;
            // The comparison is strict and the map is ordered, so among equal counts the lowest
            // new address leads.
            if (count > most) {
                most = count;
                leader = target;
            }
        }
        // The references lead to a line that another old line went to: the line's match
        // says otherwise, and it is taken.
        if (takenByAnother(leader, address)) return line;
        // All votes name one address. If the line went there too, its own Placement is returned,
        // so a masked or island doubt is not lost.
        if (most == total) {
            if (line.placed && line.address == leader) return line;
            return {true, leader, line.placed ? DOUBT_MOVED : DOUBT_VOTES_ONLY};
        }
        // A leader needs more than half: counts of 3 and 1 give 6 > 4 and it wins, while 2 and 2
        // give 4 > 4, which fails, and the line's place is used if there is one. Both outcomes are
        // marked as split, since some references point elsewhere.
        if (2 * most > total) return {true, leader, DOUBT_VOTES_SPLIT};
        if (line.placed) return {line.placed, line.address, DOUBT_VOTES_SPLIT};
        return {};
    }

    // The new record of the address, made when there is none.
    Annotation* recordAt(uint32_t address) {
        // A new record starts as KIND_LAB with an empty label, and the caller then fills in its
        // part. The result of insertAnnotation is passed on unchecked, so callers test for null
        // before they write.
        Annotation* record = findAtKey(now(), addressKey(address));
        if (record == nullptr) record = insertAnnotation(now(), options(), KIND_LAB, 0, "", addressKey(address), "", 0);
        return record;
    }

    void notCarried(uint32_t address, CarryItemKind kind, std::string text) {
        outcome.notCarried.push_back({address, kind, std::move(text)});
    }
    void conflict(uint32_t address, CarryItemKind kind, std::string text, uint32_t at, std::string kept) {
        outcome.conflicts.push_back({{address, kind, std::move(text)}, at, std::move(kept)});
    }
    // Called for an item that was placed or was already there. Each doubtful item raises toCheck,
    // but emplace keeps only the first entry for an address: three doubtful items on one line add
    // three to the count and leave one mark.
    void carried(CarryItemKind kind, const Placement& where, uint32_t from) {
        ++outcome.carried[kind];
        if (where.doubt == CARRIED_SURE) return;
        ++outcome.toCheck;
        marks.emplace(where.address, std::make_pair(from, where.doubt));
    }

    // The label looks up its own destination, where references can overrule the line. It may
    // therefore land at another address than the comment of the same record.
    void carryLabel(const Annotation& record, uint32_t from) {
        const Placement where = labelDestination(from);
        if (!where.placed) return notCarried(from, ITEM_LABEL, record.label);
        Annotation* there = findAtKey(now(), addressKey(where.address));
        // Agreement has to be tested before countLabel, which would otherwise count this very
        // label as a name standing elsewhere.
        if (there != nullptr && sameName(there->label, record.label)) {
            // Both sides agree already: nothing to check, and the name is the user's.
            there->made &= static_cast<uint8_t>(~MADE_LABEL);
            ++outcome.carried[ITEM_LABEL];
            return;
        }
        if (countLabel(now(), record.label) > 0)
            return conflict(from, ITEM_LABEL, record.label, where.address, "the name stands elsewhere");
        // A label without MADE_LABEL is the new list's own and stays. One that the analysis made
        // is overwritten below.
        if (there != nullptr && there->label[0] != '\0' && !(there->made & MADE_LABEL))
            return conflict(from, ITEM_LABEL, record.label, where.address, there->label);
        Annotation* target = recordAt(where.address);
        if (target == nullptr) return;
        setLabel(now(), *target, record.label);
        // With the bit cleared the name counts as the user's, so a later carry onto this list will
        // not overwrite it.
        target->made &= static_cast<uint8_t>(~MADE_LABEL);
        carried(ITEM_LABEL, where, from);
    }

    void carryComment(const Annotation& record, uint32_t from, const Placement& where) {
        const std::string text(record.comment);
        if (!where.placed) return notCarried(from, ITEM_COMMENT, text);
        Annotation* target = findAtKey(now(), addressKey(where.address));
        if (target != nullptr && !target->comment.empty() && !sameText(target->comment, record.comment))
            return conflict(from, ITEM_COMMENT, text, where.address, std::string(target->comment));
        // A comment that is still there at this point equals the old one but for blanks at its
        // end; it is left as it is and only counted.
        if (target == nullptr || target->comment.empty()) {
            target = recordAt(where.address);
            if (target == nullptr) return;
            setComment(now(), *target, record.comment);
        }
        carried(ITEM_COMMENT, where, from);
    }

    void carryRegion(const Annotation& record, uint32_t from, const Placement& where) {
        const std::string text = regionText(record);
        if (!where.placed) return notCarried(from, ITEM_REGION, text);
        Annotation* target = findAtKey(now(), addressKey(where.address));
        // For KIND_DEF the ROM bit is part of the directive, so it is compared and copied with it.
        // For other kinds no flag is.
        const uint8_t ownFlags = record.kind == KIND_DEF ? static_cast<uint8_t>(record.flags & FLAG_DEF_ROM) : 0;
        if (target != nullptr && hasUserRegion(*target)) {
            const bool same = target->kind == record.kind && target->aux == record.aux &&
                              (record.kind != KIND_DEF || (target->flags & FLAG_DEF_ROM) == ownFlags);
            if (!same) return conflict(from, ITEM_REGION, text, where.address, regionText(*target));
        } else {
            // Whatever region the analysis made here is replaced. Only the region's own fields are
            // written, so a label or comment on the same record survives.
            target = recordAt(where.address);
            if (target == nullptr) return;
            target->kind = record.kind;
            target->aux = record.aux;
            // Swaps just the ROM bit and leaves the target's other flags as they were.
            if (record.kind == KIND_DEF) target->flags = static_cast<uint8_t>((target->flags & ~FLAG_DEF_ROM) | ownFlags);
            target->made &= static_cast<uint8_t>(~MADE_REGION);
        }
        carried(ITEM_REGION, where, from);
    }

    void carryForcedName(const Annotation& record, uint8_t flag, uint32_t from, const Placement& where) {
        const std::string text = formatText("%s %o %s", forcedWord(flag), from, record.forcedName);
        if (!where.placed) return notCarried(from, ITEM_FORCED_NAME, text);
        Annotation* target = findAtKey(now(), addressKey(where.address));
        // The three flags share the one forcedName field, so an address can hold a single forced
        // name. The same flag with the same name counts as carried, and any other combination is a
        // conflict.
        if (target != nullptr && (target->flags & (FLAG_FEQ | FLAG_FDA | FLAG_FGL))) {
            if ((target->flags & flag) && sameName(target->forcedName, record.forcedName))
                return carried(ITEM_FORCED_NAME, where, from);
            return conflict(from, ITEM_FORCED_NAME, text, where.address, target->forcedName);
        }
        // As the listing's .feq and .fda do: the symbol is there, if without a value yet.
        if (flag == FLAG_FEQ && findEquSymbol(now(), record.forcedName) == nullptr)
            insertAnnotation(now(), options(), KIND_EQU, 0, record.forcedName, 0, "", 0);
        if (flag == FLAG_FDA && findDadSymbol(now(), record.forcedName) == nullptr)
            insertAnnotation(now(), options(), KIND_DAD, 0, record.forcedName, 0, "", 0);
        target = recordAt(where.address);
        if (target == nullptr) return;
        target->flags |= flag;
        copyName(target->forcedName, record.forcedName);
        carried(ITEM_FORCED_NAME, where, from);
    }

    void carryGto(uint32_t from, const Placement& where) {
        if (!where.placed) return notCarried(from, ITEM_GTO, formatText(".gto %o", from));
        Annotation* target = findAtKey(now(), addressKey(where.address));
        if (target == nullptr) {
            // A record made only for the mark is KIND_COD with FLAG_GTO and aux 0.
            // carryAddressRecord leaves exactly that shape out of the region pass, so a later
            // carry moves it as a GTO mark and not as a region.
            target = insertAnnotation(now(), options(), KIND_COD, FLAG_GTO, "", addressKey(where.address), "", 0);
        } else {
            target->flags |= FLAG_GTO;
        }
        carried(ITEM_GTO, where, from);
    }

    void carryRegisters(const Annotation& record, uint32_t from, const Placement& where) {
        const std::string text = formatText("arp %u drp %u", static_cast<unsigned>(record.assumedArp),
                                            static_cast<unsigned>(record.assumedDrp));
        if (!where.placed) return notCarried(from, ITEM_REGISTERS, text);
        Annotation* target = findAtKey(now(), addressKey(where.address));
        // A pointer is the new side's own only if it is set and the analysis did not make it;
        // otherwise the old value may replace it.
        const bool ownArp = target != nullptr && target->assumedArp != REGISTER_NOT_ASSUMED && !(target->made & MADE_ARP);
        const bool ownDrp = target != nullptr && target->assumedDrp != REGISTER_NOT_ASSUMED && !(target->made & MADE_DRP);
        // One differing pointer holds back both, and the conflict then shows both pairs whole.
        if ((ownArp && target->assumedArp != record.assumedArp) || (ownDrp && target->assumedDrp != record.assumedDrp))
            return conflict(from, ITEM_REGISTERS, text, where.address,
                            formatText("arp %u drp %u", static_cast<unsigned>(target->assumedArp),
                                       static_cast<unsigned>(target->assumedDrp)));
        target = recordAt(where.address);
        if (target == nullptr) return;
        // Each pointer is copied separately. One that the old analysis derived, or that was not
        // assumed, leaves the target's value and its made bit alone.
        if (record.assumedArp != REGISTER_NOT_ASSUMED && !(record.made & MADE_ARP)) {
            target->assumedArp = record.assumedArp;
            target->made &= static_cast<uint8_t>(~MADE_ARP);
        }
        if (record.assumedDrp != REGISTER_NOT_ASSUMED && !(record.made & MADE_DRP)) {
            target->assumedDrp = record.assumedDrp;
            target->made &= static_cast<uint8_t>(~MADE_DRP);
        }
        carried(ITEM_REGISTERS, where, from);
    }

    // An address's own record: each part the user gave it.
    void carryAddressRecord(const Annotation& record) {
        const uint32_t from = keyAddress(record.key);
        // A line that matched nothing: its parts go where the references to it lead.
        Placement where = lineDestination(from);
        if (!where.placed) where = labelDestination(from);
        if (sides.part == CARRY_REGIONS) {
            // KIND_COD with FLAG_GTO and aux 0 stands for the mark alone, which the CARRY_REST
            // pass moves through carryGto.
            if (hasUserRegion(record) && !(record.kind == KIND_COD && (record.flags & FLAG_GTO) && record.aux == 0))
                carryRegion(record, from, where);
            return;
        }
        if (record.label[0] != '\0' && !(record.made & MADE_LABEL)) carryLabel(record, from);
        if (!record.comment.empty()) carryComment(record, from, where);
        for (uint8_t flag : FORCED_FLAGS) {
            if (record.flags & flag && record.kind != KIND_DEF) carryForcedName(record, flag, from, where);
        }
        if ((record.flags & FLAG_GTO) && record.kind != KIND_DEF) carryGto(from, where);
        const bool arp = record.assumedArp != REGISTER_NOT_ASSUMED && !(record.made & MADE_ARP);
        const bool drp = record.assumedDrp != REGISTER_NOT_ASSUMED && !(record.made & MADE_DRP);
        if (arp || drp) carryRegisters(record, from, where);
    }

    // The seq after the last full-line comment before the new address's line.
    uint32_t nextCommentSeq(uint32_t address) {
        // With comments at seq 0, 1 and 2 the loop ends at 3; with no record at seq 0 it returns 0
        // at once.
        uint32_t seq = 0;
        for (const Annotation* r = findAtKey(now(), keyAt(address, 0)); r != nullptr && keyAddress(r->key) == address &&
                                                                         keySeq(r->key) <= SEQ_COMMENT_LAST;
             r = r->next)
            seq = keySeq(r->key) + 1;
        return seq;
    }

    bool hasLineComment(uint32_t address, std::string_view text) {
        for (const Annotation* r = findAtKey(now(), keyAt(address, 0)); r != nullptr && keyAddress(r->key) == address &&
                                                                         keySeq(r->key) <= SEQ_COMMENT_LAST;
             r = r->next) {
            if (r->kind == KIND_COM && sameText(r->comment, text)) return true;
        }
        return false;
    }

    void addLineComment(uint32_t address, std::string_view text) {
        const uint32_t seq = nextCommentSeq(address);
        // Once the comment seqs of an address are used up nothing more is added, because the next
        // key would lie outside their range.
        if (seq > SEQ_COMMENT_LAST) return;
        insertAnnotation(now(), options(), KIND_COM, 0, "", keyAt(address, seq), text,
                         static_cast<uint16_t>(seq & SEQ_COMMENT_LAST));
    }

    void carryLineComment(const Annotation& record) {
        const uint32_t from = keyAddress(record.key);
        const std::string text(record.comment);
        const Placement where = lineDestination(from);
        if (!where.placed) return notCarried(from, ITEM_LINE_COMMENT, text);
        // A text that already stands there is not doubled, yet it still counts as carried and is
        // marked if its place is in doubt.
        if (!hasLineComment(where.address, record.comment)) addLineComment(where.address, record.comment);
        carried(ITEM_LINE_COMMENT, where, from);
    }

    void carrySymbol(const Annotation& record) {
        if (record.label[0] == '\0' || record.key == 0) return; // made for a forced name: carried with it
        const bool dad = record.kind == KIND_DAD;
        // A symbol's value is kept as written and never goes through a Placement. That is why a
        // conflict below reports the same number as its old and its new address.
        const uint32_t value = keyAddress(record.key);
        const std::string text = formatText("%s %s %o", record.label, dad ? "DAD" : "EQU", value);
        const Annotation* same = dad ? findDadSymbol(now(), record.label) : findEquSymbol(now(), record.label);
        // A key of 0 means the symbol has no value yet, so it does not pass for the same symbol.
        if (same != nullptr && same->key != 0 && keyAddress(same->key) == value) {
            ++outcome.carried[ITEM_SYMBOL];
            return;
        }
        if (countLabel(now(), record.label) > 0)
            return conflict(value, ITEM_SYMBOL, text, value, "the name stands elsewhere");
        const uint32_t ordinal = static_cast<uint32_t>(now().symbols.size());
        // Of the old flags only FLAG_EQU_USED comes along.
        const uint8_t flags = static_cast<uint8_t>(record.flags & FLAG_EQU_USED);
        insertAnnotation(now(), options(), record.kind, flags, record.label,
                         dad ? dadKey(value, ordinal) : equKey(value, ordinal), record.comment, record.aux);
        ++outcome.carried[ITEM_SYMBOL];
    }

    void run() {
        castVotes();
        // Symbols go before the address records, so that carryForcedName finds a carried symbol
        // with its value and does not insert an empty one under that name.
        for (const Annotation* r = sides.old.head; r != nullptr && sides.part == CARRY_REST; r = r->next) {
            if (isSymbol(*r)) carrySymbol(*r);
        }
        for (const Annotation* r = sides.old.head; r != nullptr; r = r->next) {
            if (isSymbol(*r)) continue;
            if (r->kind == KIND_COM) {
                if (sides.part == CARRY_REGIONS) continue;
                if (!(r->made & MADE_COMMENT) && !r->comment.empty()) carryLineComment(*r);
            } else if (keySeq(r->key) == SEQ_ADDRESS) {
                carryAddressRecord(*r);
            }
        }
        // The marks go last, just above their lines, below what was carried there.
        for (const auto& [address, mark] : marks) {
            // A doubtful item from old address 512 gives, for instance, "carried? from 1000: a
            // short match that shifts alone". The address is the old one in octal, as the old
            // listing's directives write it.
            addLineComment(address, formatText("%s from %o: %s", CARRY_MARK, mark.first, carryDoubtText(mark.second)));
        }
    }
};

} // namespace

// The index is not checked, so the kind has to be one of the enum's values.
const char* carryItemWord(CarryItemKind kind) { return ITEM_WORDS[kind]; }

const char* carryDoubtText(CarryDoubt doubt) { return DOUBT_TEXTS[doubt]; }

// The outcome is added to and never reset, so both passes can share one. The votes are built
// afresh in each call from the match passed in, which therefore has to belong to exactly these old
// and new lines.
void carryAnnotations(const CarrySides& sides, CarryOutcome& outcome) {
    Carrier carrier{sides, outcome, {}, {}};
    carrier.run();
}
