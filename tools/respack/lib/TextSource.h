#pragma once
// Text sources of the demo content: one file per language, one text per line.
//
//   # comment
//   <id> <name> = <text>
//
// The text runs to the end of the line (trailing blanks dropped). Escapes: \n newline, \t tab,
// \s a space (for leading or trailing blanks), \\ a backslash, \uXXXX any 16-bit code unit.
// Ids not listed are empty strings in the table.
#include <filesystem>
#include <string>
#include <vector>

#include "base/Types.h"

namespace respack {

struct TextEntry {
    int id = 0;
    std::string name;
    core::String text;
    int line = 0;  // source line, for messages
};

struct TextSource {
    std::string file;                // for messages
    std::vector<TextEntry> entries;  // in source order

    const TextEntry* find(int id) const;
    // The whole string table: count = highest id + 1, at least minCount.
    std::vector<core::String> table(int minCount) const;
};

// Throws std::runtime_error "file:line: what" on the first malformed line, duplicate id or name.
TextSource parseTextSource(const std::string& utf8, const std::string& file);
TextSource readTextSource(const std::filesystem::path& path);

// The languages in table order and the string-table resource of each.
struct LanguageTable {
    const char* code;
    int resourceId;
};
extern const LanguageTable kLanguages[6];

// Reads content/text/<code>.txt for the six languages and checks them against each other: the same
// ids with the same names everywhere, at least 40 strings, and the same placeholders (%1 .. %9)
// in every translation of a text. Throws with the file and line of the first problem.
std::vector<TextSource> readLanguageSources(const std::filesystem::path& textDir);

}  // namespace respack
