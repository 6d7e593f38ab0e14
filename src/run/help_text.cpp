// The texts the tool prints about itself: the fixed usage text of an invalid command line,
// and the full help of --help, which may grow with the tool.
#include "run/help_text.h"

#include "base/banner.h"
#include "base/console.h"

namespace {

// Builds the texts that the command line reader hands to fatal() just before the run ends: the
// usage for an invalid option or a missing file name, and the help and version on request. Usage
// and help are tables of lines that one template joins, passing each line through formatText()
// with the banner as its argument; the version is a single literal put together at compile time.
// The functions return strings and leave the printing to the caller. They share only constant
// tables, so they can be called in any order.
const char* const usageLines[] = {
    "",
    "%s - HP Series 80 - Disassemble, comment, label, repeat",
    "  KORVAND <Series_80_machine_code_file> [options]",
    "    options =",
    "       -85 | -87               select appropriate GLOBALS file",
    "       -a1 | -a2 | -a3 | -a4   for ROMs, select the address base",
    "       -r  | -b                force ROM or BPGM disassembly",
    "       -s                      output ONLY source code to .SRC",
    "       -c                      add '!' to end of uncommented lines",
    "       -d                      delete ALL comments from -s source",
    "          NOTE: -d will still add a '!' to the end of lines that are",
    "          exactly 32, 64, or 80 chars long unless -q is also specified.",
    "       -q                      quiet - don't show WARNINGS (except -l)",
    "       -l                      during -s warn about line lengths > 79",
};

// The usage text lists none of the long options, so that a misspelt one cannot be put
// right from it: a line after it points at the full help.
const char* const HELP_POINTER_LINE = "Run korvand --help for the long options.\r\n";

// These lines are plain text, tied to nothing in the code: a new entry in the longOptions table of
// the command line reader, or a changed exit status, has to be written here by hand as well. Each
// entry is also a format string. A literal percent sign must therefore be doubled, and a line may
// hold at most one %s, since the banner is the only argument passed.
const char* const helpLines[] = {
    "%s - HP Series 80 - Disassemble, comment, label, repeat",
    "",
    "Usage: korvand FILE [options]",
    "",
    "Disassembles FILE, an HP-85 or HP-87 option ROM image or binary program, into an",
    "annotated octal listing beside it (rom1.bin gives rom1.lst). Edit the listing: labels",
    "in the label column, comments after a '!', symbol lines and dot commands. Run the tool",
    "again and it reads all of it back and writes a better listing. The first run for a ROM",
    "at 60000 octal or a binary program seeds the listing from the image's own tables.",
    "A listing made with any of the long options records the options that shape it in",
    "its second line (.opt -87 -a2 --system-globals --xref); later runs take them from",
    "there, and refuse a command line with another model or window. A listing whose body",
    "shows other bytes than FILE holds (another image, window or revision) is refused.",
    "",
    "Options (each single-letter option may also start with '/'; a long option needs",
    "its two dashes: -xref is refused, not taken as -x):",
    "  -85, -87             the model: which globals file, which program header (-85)",
    "  -a1, -a2, -a3, -a4   a ROM's address window: 0, 20000, 40000 or 60000 octal (-a4)",
    "  -r, -b               FILE is a ROM image (the default) or a binary program",
    "  -s                   write only the numbered source file (.src); the listing stays",
    "  -x                   as -s, but a source that the assembler turns back into FILE's",
    "                       exact bytes (ABS or NAM, symbol definitions, BYT where needed):",
    "                       korvand rom.bin -x, then capasm rom.src -s 8 -b rom.bin.new",
    "  -c                   put a '!' at the end of every line without a comment",
    "  -d                   drop all comments (from -s source)",
    "  -q                   quiet: no warnings (except those of -l, the hint line and the",
    "                       warning about a _tmp file left by a run that did not finish)",
    "  -l                   with -s, warn about source lines of 80 characters or more",
    "  --label-targets      label every line start that a jump, call, address or table",
    "                       word names (L60123, or a name made from the keyword)",
    "  --xref               also write a cross-reference, NAME.xrf: who refers to what",
    "  --analyze            follow the code from the image's entry points and mark code,",
    "                       text and data, labels and the ARP/DRP at jump targets as dot",
    "                       commands with a '*' (implies --label-targets, and",
    "                       --system-globals where no globals file is found or given); on a",
    "                       later run, decide those again, keeping and following what you",
    "                       wrote",
    "  --globals FILE       read the globals file FILE instead of the current folder's",
    "  --system-globals     use the built-in system names of the model (-85 or -87)",
    "  --carry OLD          write FILE's first listing with OLD's listing carried onto it:",
    "                       labels, comments, directives, names and symbols go to the lines",
    "                       that match theirs; an item not sure gets a full-line comment",
    "                       'carried? from ADDRESS: why' above its line (delete it once",
    "                       checked); what could not be carried is in NAME.car",
    "  --carry-model M      OLD is an image of model M, 85 or 87 (default: FILE's)",
    "  --merge              with --carry, carry onto FILE's existing listing, whose own",
    "                       annotations win (each conflict is in NAME.car)",
    "  --help               print this help and end",
    "  --version            print the name and version and end",
    "  --                   every later argument is a file name, even one starting with '-'",
    "",
    "Files:",
    "  FILE                 the machine code; read, never written",
    "  NAME.lst             the listing, beside FILE (NAME is FILE without its extension);",
    "                       read when it exists, then replaced by the new one",
    "  NAME.src             the source file of -s and -x; the listing is then only read",
    "  NAME.xrf             the cross-reference of --xref",
    "  NAME.car             the report of --carry: the address map, what was not carried",
    "  globals85.txt        system names (DAD and EQU lines) for the HP-85, read from the",
    "  globals87.txt        current folder when there; for the HP-87 (the same tables are",
    "                       built in for --system-globals, and installed in share/korvand)",
    "  _tmp.<pid>.LST       the new file while it is written, in the folder of the file it",
    "                       replaces; it takes the old one's place in one step at the end",
    "",
    "Exit statuses:",
    "  0   done",
    "  1   invalid command line",
    "  5   FILE, the listing or the --globals file cannot be read (or is no regular file)",
    "  6   FILE is not a usable image, or no memory for it",
    "  7   no memory for the listing's text",
    "  8   no memory for the globals file's text",
    "  9   the new file cannot be written or put in place; the old one is left as it was",
    "  10  the listing is not one of FILE, or records another model or window than the",
    "      command line gives, or --carry finds FILE's listing there without --merge, or",
    "      OLD's listing is not one of OLD; nothing is written",
    "",
    "Messages go to standard output: WARNING lines name the addresses that still need a",
    "name (-q silences them); ERROR lines name what in a listing or globals file was not",
    "understood. See man korvand, or the README, for the listing's format.",
};

// The lines, each with the banner in place of its %s and CR LF after it.
template <size_t N>
std::string textOfLines(const char* const (&lines)[N]) {
    // N is deduced from the array passed by reference, so a table can gain or lose lines without a
    // count to update. A plain pointer parameter would lose the length, and the loop below could
    // not run over it.
    std::string text;
    for (const char* line : lines) {
        // The banner is passed for every line, though only the title line has a %s; printf-style
        // formatting ignores an argument that the format does not use. An empty entry formats to
        // nothing and so ends up as a blank line.
        text += formatText(line, bannerText);
        // The line end is added here, so table entries must not carry their own. CR LF matches the
        // other messages of the run.
        text += "\r\n";
    }
    return text;
}

} // namespace

// The 14 table entries give 14 lines, and the pointer to --help makes the 15th. The table's empty
// first entry leaves a blank line between the banner and the error message that invalidOption()
// reports before this text.
std::string usageText() {
    // The pointer line is appended after the formatting, which is why it carries its own CR LF,
    // unlike the table entries.
    return textOfLines(usageLines) + HELP_POINTER_LINE;
}

// Asked for while the arguments are still being read, so --help needs no file name, and options
// after it are never looked at. An invalid option before it ends the run first, with the usage
// text instead.
std::string helpText() {
    return textOfLines(helpLines);
}

std::string versionText() {
    // Adjacent literals are joined by the compiler, so KORVAND_VERSION has to be a macro that
    // expands to a string literal; a std::string or a const char* variable would not compile here.
    // No formatting takes place.
    return "KORVAND " KORVAND_VERSION "\r\n";
}
