#pragma once
// A whole set of resource files as the game reads them: the pack "res.bin" with one entry per pack
// id, per-resource files "r<id>.bin" and sub-packs "g<n>.bin". Each id is placed once: in the pack,
// in a file of its own, or in a sub-pack. build() checks the placement rules the loader relies on.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Entry.h"

namespace respack {

class Pack {
  public:
    static constexpr int32_t PACK_IDS = 2926;

    // A pack of `count` entries (the game reads exactly 2926; other counts are for tests).
    explicit Pack(int32_t count = PACK_IDS);

    // The entry lives in the pack itself.
    void put(int32_t id, Entry entry);
    // The entry lives in "r<id>.bin"; the pack holds its code with the own-file flag.
    void putOwnFile(int32_t id, Entry entry);
    // "r<id>.bin" holds bytes that are no entry (a sound's audio); the pack holds packCode.
    void putRawFile(int32_t id, std::vector<uint8_t> bytes, uint16_t packCode = EMPTY);
    // The entry lives in sub-pack n (0 to 255); the pack holds the sub-pack flag with n. Slot n
    // holds the sub-pack's index (code 12) unless setSubPackIndexInPack(n, false).
    void putInSubPack(int32_t n, int32_t id, Entry entry);
    // Declares sub-pack n even while it has no member.
    void declareSubPack(int32_t n);
    // With false, slot n of the pack stays empty: the sub-pack then loads on access but is never
    // swapped out for another one.
    void setSubPackIndexInPack(int32_t n, bool inPack);

    int32_t count() const { return mCount; }
    // The type code of the entry placed at id (EMPTY when none).
    uint16_t codeOf(int32_t id) const;
    std::set<int32_t> subPacks() const;

    // Checks every placement rule; throws Error naming the id.
    void validate() const;
    std::vector<uint8_t> buildPack() const;
    std::vector<uint8_t> buildSubPack(int32_t n) const;
    std::vector<uint8_t> buildResourceFile(int32_t id) const;
    // Every file by its name ("res.bin", "g0.bin", "r753.bin").
    std::map<std::string, std::vector<uint8_t>> buildFiles() const;
    // Writes buildFiles() into dir (created when missing).
    void write(const std::filesystem::path& dir) const;

  private:
    enum class Place { Pack, OwnFile, RawFile, SubPack };
    struct Item {
        Place place = Place::Pack;
        Entry entry;
        int32_t subPack = -1;
        std::vector<uint8_t> raw;
        uint16_t rawCode = EMPTY;
    };
    struct SubPack {
        std::vector<int32_t> members;  // in the order they were added
        bool indexInPack = true;
    };

    void place(int32_t id, Item item);
    uint16_t packWord(int32_t id) const;

    int32_t mCount;
    std::map<int32_t, Item> mItems;
    std::map<int32_t, SubPack> mSubPacks;
};

}  // namespace respack
