/*
 * Looks up a resource by id in a built data folder and reads its values from the file that holds
 * it. The type word in res.bin decides the path: its flags lead to the pack itself, to a file of
 * the resource's own or to a numbered sub-pack, which is then searched for the id. File bytes and
 * entry lists are cached, so a later lookup in a pack or sub-pack unpacks just the wanted entry.
 */
#include "DataFolder.h"

#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>

namespace respack {

std::optional<EntryInfo> DataFolder::entry(int32_t id, std::string& why) {
    const auto& pack = entries("res.bin", FileKind::Pack, -1, -1);
    if (id < 0 || static_cast<std::size_t>(id) >= pack.size()) {
        why = "resource " + std::to_string(id) + " is not in res.bin";
        return std::nullopt;
    }
    const uint16_t word = pack[static_cast<std::size_t>(id)].word;
    std::string file = "res.bin";
    FileKind kind = FileKind::Pack;
    // The low byte of the word is the sub-pack number, so a low byte of 7 leads to g7.bin.
    if (word & FLAG_SUBPACK)
        file = "g" + std::to_string(word & 0xFF) + ".bin", kind = FileKind::SubPack;
    else if (word & FLAG_OWNFILE)
        file = "r" + std::to_string(id) + ".bin", kind = FileKind::ResourceFile;
    try {
        for (const auto& e : readValues(file, kind, id))
            if (e.id == id) return e;
    } catch (const std::exception& ex) {
        why = file + ": " + ex.what();
        return std::nullopt;
    }
    why = file + " does not hold resource " + std::to_string(id);
    return std::nullopt;
}

uint16_t DataFolder::word(int32_t id) {
    try {
        const auto& pack = entries("res.bin", FileKind::Pack, -1, -1);
        return id >= 0 && static_cast<std::size_t>(id) < pack.size() ? pack[static_cast<std::size_t>(id)].word
                                                                     : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

const std::vector<uint8_t>& DataFolder::bytes(const std::string& file) {
    auto it = mBytes.find(file);
    if (it != mBytes.end()) return it->second;
    std::ifstream in(mDir / file, std::ios::binary);
    if (!in) throw std::runtime_error("missing");
    // Map elements stay in place when others are added, so references and spans into these bytes
    // remain valid.
    return mBytes[file] =
               std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<EntryInfo>& DataFolder::entries(const std::string& file, FileKind kind, int32_t withValues,
                                                  int32_t fileId) {
    auto key = file + "#" + std::to_string(withValues);
    auto it = mEntries.find(key);
    if (it != mEntries.end()) return it->second;
    return mEntries[key] = readEntries(bytes(file), kind, withValues, fileId);
}

// Walks the file once, then unpacks only the wanted entry, cut out as a file of its own.
std::vector<EntryInfo> DataFolder::readValues(const std::string& file, FileKind kind, int32_t id) {
    if (kind == FileKind::ResourceFile) return readEntries(bytes(file), kind, id, id);
    for (const auto& e : entries(file, kind, -1, -1)) {
        if (e.id != id) continue;
        std::span<const uint8_t> all(bytes(file));
        // The cut spans exactly the stored bytes, which satisfies the reader's rule that nothing
        // may follow the last entry.
        auto found = readEntries(
            all.subspan(static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.storedBytes)),
            FileKind::ResourceFile, id, id);
        for (auto& f : found) f.word = e.word;
        return found;
    }
    return {};
}

}  // namespace respack
