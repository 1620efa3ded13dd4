#pragma once
// The content compiler: content/ sources -> the pack, its sub-packs and the per-resource files.
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "ContentSource.h"
#include "Entry.h"
#include "Pack.h"

namespace respack {

struct BuildContext {
    std::filesystem::path contentDir;
    ContentSet set;
    Pack pack;
    std::map<int, SourcePos> placed;   // id -> where it came from
    std::map<int, int> soundLengthMs;  // sound file id -> its length, for the content checks

    // Places one resource, refusing an id placed twice.
    void place(int id, const Placement& where, Entry entry, const SourcePos& pos);
};

// Other sources than the *.res tables (texts, fonts, sounds). `declare` runs before the tables
// are resolved and may register names (resource names, text names); `emit` places resources.
struct ContentStage {
    std::string name;
    std::function<void(BuildContext&)> declare;
    std::function<void(BuildContext&)> emit;
    // Runs after the tables are resolved and before they are placed; may fill in cells.
    std::function<void(BuildContext&)> resolved;
};
const std::vector<ContentStage>& contentStages();

// "gen KIND ..." lines: each kind makes one entry from its arguments.
using Generator = std::function<Entry(const SourceGenerator&, BuildContext&)>;
const std::map<std::string, Generator>& generators();

// Compiles contentDir into outDir. Throws ContentError (with file and line) or Error.
void buildContent(const std::filesystem::path& contentDir, const std::filesystem::path& outDir);

}  // namespace respack
