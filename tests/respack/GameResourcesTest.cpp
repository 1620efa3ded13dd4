// The check of the resources the game reads by id: a folder holding real content at every listed id
// passes; one id missing, of another kind or holding a stand-in is named in the one message.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "GameResources.h"
#include "Pack.h"
#include "StringTable.h"
#include "TextureWriter.h"
#include "support/ContentFolder.h"

namespace {

using namespace respack;

// Builds a table of n equal strings. Only the number matters here: the check compares it with the
// 40 templates, so 40 pass and 3 are too few.
std::vector<uint8_t> strings(int n) {
    return writeStringTable(std::vector<core::String>(static_cast<std::size_t>(n), u"text"));
}

// Gives the smallest content of a kind that does not look like a placeholder: tables with a cell
// other than 0, bytes that do not count upwards, 40 strings, a picture that is not blank. A new
// kind needs a case here, otherwise it falls through to the empty entry.
Entry goodEntry(ResourceKind kind) {
    switch (kind) {
        case ResourceKind::IntTable:
        case ResourceKind::Table:
            return Entry::intTable(2, 1, {7, -1});
        case ResourceKind::ShortTable:
            return Entry::shortTable(1, 2, {0, 1024});
        case ResourceKind::ByteBlock:
            return Entry::byteBlock({9, 9, 1});
        case ResourceKind::StringTable:
            return Entry::byteBlock(strings(40)).plain();
        case ResourceKind::Texture:
            return pictureTexture(2, 2, std::vector<uint32_t>(4, 0xFF2850A0));
        case ResourceKind::PackIndex:
            break;  // sub-pack 0's index is written with its members
    }
    return Entry::empty();
}

// Real content at every listed id: those read again in files of their own, the menu definitions in
// sub-pack 0 (whose index is id 0), the rest in the pack; `skip` stays out.
Pack goodPack(int32_t skip = -1) {
    Pack pack;
    for (const GameResource& r : gameResources()) {
        if (r.id == skip || r.kind == ResourceKind::PackIndex) continue;
        // Where an entry is placed is part of what is checked: an id that is read again has to be
        // in a file of its own, and a case below puts one in the pack to see it refused. That test
        // comes first, and only then is 2925 sent to the sub-pack.
        if (r.ownFile)
            pack.putOwnFile(r.id, goodEntry(r.kind));
        else if (r.id == 2925)
            pack.putInSubPack(0, r.id, goodEntry(r.kind));
        else
            pack.put(r.id, goodEntry(r.kind));
    }
    return pack;
}

TEST(GameResources, EveryListedIdWithRealContentPasses) {
    testsupport::TempDir dir("game-resources");
    goodPack().write(dir.path);
    EXPECT_EQ(checkGameResources(dir.path, gameResources()), std::vector<std::string>{});
}

TEST(GameResources, AMissingWrongOrStandInResourceIsNamedByItsId) {
    namespace fs = std::filesystem;
    // goodPack leaves the case's id out, so the resource is missing unless change puts its own
    // version in. change works on the pack before it is written, remove on the files afterwards; a
    // null function skips that step.
    struct Case {
        const char* name;
        int32_t id;
        std::function<void(Pack&)> change;            // on the good pack without the id
        std::function<void(const fs::path&)> remove;  // on the written folder
        std::string says;
    } cases[] = {
        {"never placed", 2202, nullptr, nullptr,
         "resource 2202 (main-menu texture discarded on a screen-size change, read as a texture): missing: "
         "its slot is empty"},
        {"another kind", 2647, [](Pack& p) { p.put(2647, Entry::shortTable(1, 1, {3})); }, nullptr,
         "resource 2647 (levels table, read as an int table): holds type code 3 instead"},
        {"no rows", 2006, [](Pack& p) { p.put(2006, Entry::intTable(1, 0, {})); }, nullptr,
         "resource 2006 (background table, read as an int table): a placeholder: it is empty"},
        {"only zeros", 2124,
         [](Pack& p) {
             // The table has a size, 2 x 2, so it is its zeros that get it refused; the 1 x 0
             // table of the case before is refused for being empty.
             p.put(2124, Entry::intTable(2, 2, {0, 0, 0, 0}));
         },
         nullptr, "resource 2124 (text mapping, read as an int table): a placeholder: it holds only zeros"},
        {"filler bytes", 1110,
         [](Pack& p) {
             // The low bytes of 1110, 1111 and 1112 are 86, 87 and 88. Bytes that count up from
             // the low byte of the resource's own id are what the check reports as the filler
             // pattern.
             p.put(1110, Entry::byteBlock({1110 & 0xFF, (1111 & 0xFF), (1112 & 0xFF)}));
         },
         nullptr,
         "resource 1110 (dancer skeleton, read as a byte block): a placeholder: it holds the filler pattern"},
        {"blank picture", 2700,
         [](Pack& p) { p.putOwnFile(2700, pictureTexture(4, 4, std::vector<uint32_t>(16, 0))); }, nullptr,
         "resource 2700 (menu texture, read as a texture): a placeholder: it is a blank picture"},
        {"too few strings", 1739, [](Pack& p) { p.putOwnFile(1739, Entry::byteBlock(strings(3)).plain()); },
         nullptr,
         "resource 1739 (English texts, read as a string table): a placeholder: it holds 3 strings, fewer "
         "than the 40 templates"},
        {"in the pack though read again", 2713,
         [](Pack& p) { p.put(2713, goodEntry(ResourceKind::Texture)); }, nullptr,
         "resource 2713 (menu texture, read as a texture): not in a file of its own, but the game releases "
         "it "
         "and reads it again"},
        {"own file gone", 2165, [](Pack& p) { p.putOwnFile(2165, goodEntry(ResourceKind::Texture)); },
         [](const fs::path& d) { fs::remove(d / "r2165.bin"); },
         "resource 2165 (boot image, read as a texture): missing: r2165.bin: missing"},
        {"sub-pack gone", 2925, [](Pack& p) { p.putInSubPack(0, 2925, goodEntry(ResourceKind::IntTable)); },
         [](const fs::path& d) { fs::remove(d / "g0.bin"); },
         "resource 2925 (menu definitions, read as an int table): missing: g0.bin: missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir("game-resources");
        Pack pack = goodPack(c.id);
        if (c.change) c.change(pack);
        pack.write(dir.path);
        // Files can be removed only after the write has made them. Both cases that do so place a
        // good entry first, so the lost file is the only thing wrong.
        if (c.remove) c.remove(dir.path);
        const auto problems = checkGameResources(dir.path, gameResources());
        // One mistake must give one message, as the rest of the folder holds good content. It
        // stops the case before problems[0] is read from an empty list, and the printed text
        // guards against the same.
        ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : problems[0]);
        // Only the beginning is compared, up to the length of the expected text, so the check may
        // add details behind it.
        EXPECT_EQ(problems[0].substr(0, c.says.size()), c.says);
    }
}

}  // namespace
