/*
 * Tests a data folder against the list of resources that the game reads by fixed id, and returns
 * the problems as messages instead of stopping at the first. Each row of the list names an id and
 * the kind of entry its reader expects. checkGameResources() looks the entry up, matches its type
 * code through kindTakes(), tests where it is stored, and last has standIn() judge its values. The
 * first failed test settles a resource, so each gets one message at most.
 */
#include "GameResources.h"

#include <algorithm>
#include <optional>

#include "DataFolder.h"
#include "StringTable.h"
#include "TextureWriter.h"
#include "base/Format.h"

namespace respack {

namespace {

using enum ResourceKind;

// Ids that tables name (menus, timelines, meshes, sounds, pictures of a row) are checked where those
// tables are built; this list holds the ids written into the game's code.
// clang-format off
constexpr GameResource kGameResources[] = {
    {0, PackIndex, "index of sub-pack 0, preloaded by the menus"},
    {8, IntTable, "camera table"},
    {173, IntTable, "GL state table"},
    {430, IntTable, "tracks table"},
    {563, IntTable, "sound table"},
    {753, ShortTable, "sine table"},
    {1110, ByteBlock, "dancer skeleton"},
    {1241, IntTable, "font definition table"},
    {1242, IntTable, "widget-type table"},
    {1243, Table, "widget-node table"},
    {1566, IntTable, "crowd shouts"},
    {1737, StringTable, "French texts", true},
    {1739, StringTable, "English texts", true},
    {1740, StringTable, "Spanish texts", true},
    {1745, StringTable, "German texts", true},
    {1752, StringTable, "Japanese texts", true},
    {1755, StringTable, "Italian texts", true},
    {1828, IntTable, "pass table"},
    {1829, IntTable, "particle sprite entries"},
    {1885, IntTable, "material table"},
    {1886, IntTable, "object definition table"},
    {1887, IntTable, "stage table"},
    {2006, IntTable, "background table"},
    {2019, IntTable, "tutorial lessons"},
    {2123, IntTable, "unlocks table"},
    {2124, IntTable, "text mapping"},
    {2126, IntTable, "light table"},
    {2142, IntTable, "achievements table"},
    {2145, Texture, "menu texture", true},
    {2165, Texture, "boot image", true},
    {2169, ShortTable, "sprite table"},
    {2170, Texture, "texture defined at level set-up"},
    {2184, Texture, "texture defined at level set-up"},
    {2187, Texture, "menu texture", true},
    {2188, Texture, "menu texture", true},
    {2189, Texture, "menu texture", true},
    {2190, Texture, "menu texture", true},
    {2200, IntTable, "cheat table"},
    {2202, Texture, "main-menu texture discarded on a screen-size change", true},
    {2205, Texture, "tutorial's static view"},
    {2523, IntTable, "outro timeline of a loss"},
    {2573, IntTable, "outro timeline of a medal"},
    {2603, IntTable, "outro timeline without a medal"},
    {2647, IntTable, "levels table"},
    {2693, IntTable, "dancers table"},
    {2694, IntTable, "locations table"},
    {2695, Texture, "loading image"},
    {2696, Texture, "info icon"},
    {2697, Texture, "warning icon"},
    {2698, Texture, "menu texture", true},
    {2699, Texture, "menu texture", true},
    {2700, Texture, "menu texture", true},
    {2708, Texture, "new-item marker"},
    {2709, Texture, "menu texture", true},
    {2710, Texture, "menu texture", true},
    {2711, Texture, "menu texture", true},
    {2712, Texture, "menu texture", true},
    {2713, Texture, "menu texture", true},
    {2714, Texture, "menu texture", true},
    {2715, Texture, "menu texture", true},
    {2745, IntTable, "menu layout"},
    {2794, Texture, "tutorial mark, bottom left"},
    {2796, IntTable, "key map"},
    {2803, Texture, "tutorial mark, bottom right"},
    {2807, Texture, "texture defined at level set-up"},
    {2808, Texture, "flashback backdrop"},
    {2823, Texture, "texture defined at level set-up"},
    {2830, IntTable, "HUD layout"},
    {2923, IntTable, "particle definition table"},
    {2924, IntTable, "visual options"},
    {2925, IntTable, "menu definitions"},
};
// clang-format on

constexpr int kTemplateTexts = 40;  // ids 0 to 39 are templates every string table holds

// Matches an entry's type code, already stripped of its flags, to what the reader of that kind can
// take. A new ResourceKind needs a case here and in kindName().
bool kindTakes(ResourceKind kind, uint16_t code) {
    switch (kind) {
        case IntTable:
            return code == INTS;
        case Table:
            // Signed and unsigned cells of each width are taken alike, while a ShortTable row is
            // held to the 16-bit codes.
            return code == INTS || code == SHORTS || code == USHORTS || code == BYTES || code == UBYTES;
        case ShortTable:
            return code == SHORTS || code == USHORTS;
        case ByteBlock:
            return code == BYTES || code == UBYTES;
        case StringTable:
            return code == BYTES;
        case Texture:
            // Textures with the packer's own header are recognised by their layout, PVR and DDS
            // blocks by their codes.
            return layoutOf(code) == Layout::Texture || code == TEXTURE_PVR || code == TEXTURE_DDS;
        case PackIndex:
            return code == PACK_INDEX;
    }
    // Reached only with a value that is none of the enumerators, since every case above returns.
    return false;
}

// What makes the entry a stand-in rather than content, or "".
std::string standIn(const GameResource& r, const EntryInfo& e) {
    // Comes first because the zero test below is also true of an empty range and would report an
    // empty entry as zeros.
    if (e.elements == 0 || e.values.empty()) return "is empty";
    const auto& v = e.values;
    // A texture's header is no content: a picture of nothing but zero texels is blank.
    const std::size_t from =
        r.kind == Texture && layoutOf(e.word & CODE_MASK) == Layout::Texture ? OWN_HEADER_BYTES : 0;
    // The start is capped at the size, so a texture no longer than its header leaves an empty
    // range and counts as blank.
    if (std::all_of(v.begin() + static_cast<std::ptrdiff_t>(std::min(from, v.size())), v.end(),
                    [](int64_t x) { return x == 0; }))
        return r.kind == Texture ? "is a blank picture" : "holds only zeros";
    // The filler is a byte count that starts at the id and wraps at 256. For id 1110 it begins
    // with 86 (1110 - 4 * 256), then 87, and after 255 comes 0. One differing byte is enough to
    // clear the entry.
    if (r.kind == ByteBlock || r.kind == StringTable) {
        bool pattern = true;
        for (std::size_t i = 0; i < v.size() && pattern; ++i)
            pattern = static_cast<uint8_t>(v[i]) == static_cast<uint8_t>(r.id + static_cast<int64_t>(i));
        if (pattern) return "holds the filler pattern of `gen bytes`";
    }
    // Comes after the pattern test, so that filler is named as such and not by whatever the string
    // reader makes of it.
    if (r.kind == StringTable) {
        std::vector<uint8_t> bytes;
        bytes.reserve(v.size());
        // Narrowing turns signed cells back into raw bytes: -1 becomes 255.
        for (int64_t b : v) bytes.push_back(static_cast<uint8_t>(b));
        // A table that cannot be parsed is a finding like the others, so the reader's exception
        // becomes part of the message and the remaining resources are still checked.
        try {
            const auto strings = readStringTable(bytes);
            // Exactly 40 strings pass, as ids 0 to 39 are then all present.
            if (strings.size() < kTemplateTexts)
                return core::msg("holds ", strings.size(), " strings, fewer than the ", kTemplateTexts,
                                 " templates");
        } catch (const std::exception& ex) {
            return core::msg("is no string table: ", ex.what());
        }
    }
    return "";
}

}  // namespace

// The article is part of the name, because the message puts it straight after "read as".
const char* kindName(ResourceKind kind) {
    switch (kind) {
        case IntTable:
            return "an int table";
        case Table:
            return "a table";
        case ShortTable:
            return "a 16-bit table";
        case ByteBlock:
            return "a byte block";
        case StringTable:
            return "a string table";
        case Texture:
            return "a texture";
        case PackIndex:
            return "a sub-pack index";
    }
    return "?";
}

// The span points at a constant array with static storage, so callers may keep it.
std::span<const GameResource> gameResources() { return kGameResources; }

// The tests run in a fixed order, each relying on the one before, and every failure but the last
// moves on to the next resource. An empty result means that the whole list passed.
std::vector<std::string> checkGameResources(const std::filesystem::path& dir,
                                            std::span<const GameResource> list) {
    std::vector<std::string> problems;
    DataFolder data(dir);
    for (const GameResource& r : list) {
        const std::string name =
            core::msg("resource ", r.id, " (", r.what, ", read as ", kindName(r.kind), ")");
        std::string why;
        // Stays empty both when the lookup finds nothing and when it throws, so the two cases
        // share the missing message below and differ only in why.
        std::optional<EntryInfo> e;
        try {
            e = data.entry(r.id, why);
        } catch (const std::exception& ex) {  // res.bin itself unreadable
            why = std::string("res.bin: ") + ex.what();
        }
        if (!e) {
            problems.push_back(core::msg(name, ": missing: ", why));
            continue;
        }
        // The word carries flags beside the type code; without the mask a flagged entry would
        // match no kind.
        const auto code = static_cast<uint16_t>(e->word & CODE_MASK);
        // Tested before the kind, so an empty slot is reported as missing and not as a wrong type
        // code.
        if (code == EMPTY) {
            problems.push_back(core::msg(name, ": missing: its slot is empty"));
            continue;
        }
        if (!kindTakes(r.kind, code)) {
            problems.push_back(core::msg(name, ": holds type code ", code, " instead"));
            continue;
        }
        // The test goes one way: a resource in a file of its own passes even where its row does
        // not ask for that.
        if (r.ownFile && !(data.word(r.id) & FLAG_OWNFILE)) {
            problems.push_back(
                core::msg(name, ": not in a file of its own, but the game releases it and reads it again"));
            continue;
        }
        // Must follow the kind test, because standIn() reads the values according to r.kind,
        // skipping a texture's header or parsing strings.
        const std::string stub = standIn(r, *e);
        if (!stub.empty()) problems.push_back(core::msg(name, ": a placeholder: it ", stub));
    }
    return problems;
}

}  // namespace respack
