#pragma once
// Every resource the game reads by a fixed id, with the kind of entry its reader expects. A new
// fixed id in src/ gets its row in gameResources() (GameResources.cpp), so `respack verify` refuses
// a data folder that lacks it or holds a stand-in there.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace respack {

enum class ResourceKind {
    IntTable,     // code 4
    Table,        // a table of any cell width (codes 2, 3, 4, 8, 13), read cell by cell
    ShortTable,   // code 3 or 13
    ByteBlock,    // code 2 or 8, read as data (a skeleton)
    StringTable,  // code 2: a count, then that many strings
    Texture,      // an own-header, PVR or DDS texture block
    PackIndex,    // code 12: the ids of a sub-pack
};

const char* kindName(ResourceKind kind);

struct GameResource {
    int32_t id;
    ResourceKind kind;
    const char* what;  // what the game reads it as, for the messages
    // The game releases it and reads it again (a texture it discards, a string table at a language
    // switch): only a file of its own can be read again.
    bool ownFile = false;
};

// The list, by id.
std::span<const GameResource> gameResources();

// One message per listed resource that is missing, of another kind, not in a file of its own where
// it must be, or a stand-in: an entry with
// no elements, one of only zeros, the byte pattern of `gen bytes`, or a string table too short
// for the templates.
std::vector<std::string> checkGameResources(const std::filesystem::path& dir,
                                            std::span<const GameResource> list);

}  // namespace respack
