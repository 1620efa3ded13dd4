#pragma once
// The demo game's readable sources: integer tables with named ids and symbolic action and
// condition words, screen-size maps, and directives that run generators (sine table, fonts,
// texts, sounds). parseContentDir reads every *.res file under a folder; resolve() turns names
// into numbers and checks references, each error naming its file and line.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/resources/PackFormat.h"

namespace respack {

struct SourcePos {
    std::string file;
    int line = 0;
    std::string str() const { return file + ":" + std::to_string(line); }
};

class ContentError : public std::runtime_error {
  public:
    ContentError(const SourcePos& pos, const std::string& what)
        : std::runtime_error(pos.str() + ": " + what), pos(pos) {}
    SourcePos pos;
};

// Where a resource is stored: in the main pack, in its own file "/r<id>.bin", or in sub-pack n.
struct Placement {
    enum Kind { Pack, Own, SubPack } kind = Pack;
    int subPack = -1;
};

// One unresolved value of a table cell.
struct SourceValue {
    // MedalShare: `M(P)`, a medal score of P % that the game content fills in after resolving.
    enum Kind { Number, Name, Action, Action2, Condition, ResourceRef, TextRef, MedalShare } kind = Number;
    int64_t number = 0;
    std::string name;               // Name, ResourceRef, TextRef
    std::vector<SourceValue> args;  // Action, Action2, Condition
    SourcePos pos;
};

struct SourceTable {
    std::string name;
    int id = -1;
    int typeCode = core::pack::INTS;  // int8, uint8, int16, uint16, int32 or sizemap
    int columns = 0;
    bool plain = false;  // keep the data uncompressed
    Placement placement;
    std::vector<std::string> columnNames;
    std::vector<std::vector<SourceValue>> rows;
    std::vector<std::string> rowNames;  // "" where a row has no name
    SourcePos pos;
    // Resolved cells, row-major, filled by resolve().
    std::vector<int32_t> cells;
};

// "gen KIND NAME ID [placement] [key=value ...]" runs the named generator.
struct SourceGenerator {
    std::string kind;
    std::string name;
    int id = -1;
    Placement placement;
    std::map<std::string, std::string> args;
    SourcePos pos;
};

// The generator's whole-number argument `key` read with std::stoi in `base`, or `fallback` when
// it is not given; anything else throws ContentError.
int intArgument(const SourceGenerator& g, const std::string& key, int fallback, int base);

struct ContentSet {
    std::map<std::string, int64_t> constants;  // "const NAME = value"
    std::vector<SourceTable> tables;
    std::vector<SourceGenerator> generators;
    std::map<std::string, int> resourceIds;  // name -> id of every table and generated resource
    std::map<std::string, int> textIds;      // text name -> text id, filled by the text generator
    std::map<std::string, SourcePos> namePos;

    // Parses one source text (file is the name used in errors).
    void parse(const std::string& text, const std::string& file);
    // Registers a resource name, failing on duplicates of name or id.
    void declare(const std::string& name, int id, const SourcePos& pos);
    // Resolves every table cell; throws ContentError at the first problem.
    void resolve();
};

ContentSet parseContentDir(const std::string& dir);
// One cell value as a table row writes it (a number, a name, R(), T(), A(), A2() or C()).
SourceValue parseCellValue(const std::string& text, const SourcePos& pos);

// The packed action and condition words, as the game decodes them.
int32_t packAction(int32_t id, int32_t param);
int32_t packAction2(int32_t id, int32_t a, int32_t b);

constexpr int kPackIds = 2926;  // ids 0..2925 are filled from the pack

}  // namespace respack
