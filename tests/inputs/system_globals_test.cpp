// The built-in system globals: the same bytes as the files in globals/, every line of them
// read without a message, and every name and value the assembler's own table holds.
#include "inputs/system_globals.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "inputs/globals.h"

namespace {

const std::filesystem::path SOURCE = KORVAND_SOURCE_DIR;
const std::string CAPASM_DIR = KORVAND_CAPASM_DIR;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct Model {
    const char* what;
    bool model85;
    const char* assemblerTable; // the assembler's table of the model, in its package
};

const Model MODELS[] = {
    {"HP-85", true, "capasm/globals85.py"},
    {"HP-87", false, "capasm/globals87.py"},
};

// name -> (is EQU, value)
using Symbols = std::map<std::string, std::pair<bool, uint32_t>>;

// The built-in table as the tool reads it, and what reading it printed.
Symbols readBuiltIn(bool model85, std::string& output, size_t& entries) {
    std::string_view text = systemGlobalsText(model85);
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    LineTable lines;
    GlobalTable table;
    testing::internal::CaptureStdout();
    readGlobals(buffer.data(), text.size(), model85, lines, table);
    output = testing::internal::GetCapturedStdout();
    entries = table.entries.size();
    Symbols symbols;
    for (const GlobalSymbol& symbol : table.entries) symbols[symbol.name] = {symbol.isEqu == 1, symbol.value};
    return symbols;
}

TEST(SystemGlobalsTest, BuiltInTextIsTheFileByteForByte) {
    for (const Model& model : MODELS) {
        SCOPED_TRACE(model.what);
        std::string file = readFile(SOURCE / "globals" / globalsFileName(model.model85));
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(systemGlobalsText(model.model85) == file) << "the built-in text differs from the file";
    }
}

// Every line that is not a comment is a statement that makes an entry, and nothing is
// reported: no name longer than the model allows, no unknown keyword.
TEST(SystemGlobalsTest, EveryStatementReadsWithoutAMessage) {
    for (const Model& model : MODELS) {
        SCOPED_TRACE(model.what);
        std::istringstream text{std::string(systemGlobalsText(model.model85))};
        size_t statements = 0;
        for (std::string line; std::getline(text, line);) {
            size_t first = line.find_first_not_of(" \t\r");
            if (first != std::string::npos && line[first] != '!' && line[first] != '*') ++statements;
        }
        std::string output;
        size_t entries = 0;
        Symbols symbols = readBuiltIn(model.model85, output, entries);
        EXPECT_EQ(output, "");
        EXPECT_EQ(entries, statements);
        EXPECT_EQ(symbols.size(), entries) << "a name stands twice";
        EXPECT_GT(entries, 900u);
    }
}

// The assembler's table, one `"NAME" : [kind,value],` a line (kind 1 for EQU, value in
// decimal).
Symbols readAssemblerTable(const std::string& text) {
    Symbols symbols;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        size_t open = line.find('"');
        size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        size_t bracket = close == std::string::npos ? close : line.find('[', close);
        if (bracket == std::string::npos) continue;
        unsigned kind = 0;
        unsigned long value = 0;
        if (std::sscanf(line.c_str() + bracket, "[%u,%lu]", &kind, &value) != 2) continue;
        symbols[line.substr(open + 1, close - open - 1)] = {kind == 1, static_cast<uint32_t>(value)};
    }
    return symbols;
}

TEST(SystemGlobalsTest, NamesAndValuesAreTheAssemblers) {
    if (CAPASM_DIR.empty()) GTEST_SKIP() << "no copy of CAPASM's package was found (KORVAND_CAPASM_DIR)";
    for (const Model& model : MODELS) {
        SCOPED_TRACE(model.what);
        std::string table = readFile(std::filesystem::path(CAPASM_DIR) / model.assemblerTable);
        if (table.empty()) GTEST_SKIP() << "CAPASM's package has no " << model.assemblerTable;
        Symbols assembler = readAssemblerTable(table);
        std::string output;
        size_t entries = 0;
        Symbols ours = readBuiltIn(model.model85, output, entries);
        EXPECT_GT(assembler.size(), 900u);
        EXPECT_TRUE(ours == assembler) << "the names or values differ from the assembler's";
        for (const auto& [name, symbol] : assembler) {
            auto found = ours.find(name);
            if (found == ours.end()) {
                ADD_FAILURE() << name << " is missing";
            } else if (found->second != symbol) {
                ADD_FAILURE() << name << ": " << found->second.second << " here, " << symbol.second << " there";
            }
        }
    }
}

} // namespace
