/*
 * Collects resources by id, each with a place (the main pack, a file of its own, raw bytes or a
 * numbered sub-pack), and turns them into the files of a resource directory. The put methods all
 * go through place, which refuses bad and repeated ids at once. Rules that span several resources
 * wait for validate, so resources can be added in any order. buildFiles gathers the output of the
 * other build methods, and write puts it on disk.
 */
#include "Pack.h"

#include <fstream>

namespace respack {

namespace {
std::string idText(int32_t id) { return "resource " + std::to_string(id); }
}  // namespace

Pack::Pack(int32_t count) : mCount(count) {
    // The limit keeps every id within the signed 16-bit values of a sub-pack's index.
    if (count < 0 || count > 0x7FFF) throw Error("pack of " + std::to_string(count) + " entries");
}

void Pack::place(int32_t id, Item item) {
    if (id < 0 || id >= mCount)
        throw Error(idText(id) + " outside the pack's 0 .. " + std::to_string(mCount - 1));
    if (mItems.count(id)) throw Error(idText(id) + " placed twice");
    item.entry.validate();
    mItems.emplace(id, std::move(item));
}

void Pack::put(int32_t id, Entry entry) {
    Item it;
    it.entry = std::move(entry);
    place(id, std::move(it));
}

void Pack::putOwnFile(int32_t id, Entry entry) {
    if (entry.code == PACK_INDEX) throw Error(idText(id) + ": a pack index cannot live in a file of its own");
    Item it;
    it.place = Place::OwnFile;
    it.entry = std::move(entry);
    place(id, std::move(it));
}

void Pack::putRawFile(int32_t id, std::vector<uint8_t> bytes, uint16_t packCode) {
    // The pack stores only this code in the slot, with nothing after it, so a code that announces
    // a payload would not match what is written.
    if (layoutOf(packCode) != Layout::None)
        throw Error(idText(id) + ": a raw file's pack code carries no payload");
    Item it;
    it.place = Place::RawFile;
    it.raw = std::move(bytes);
    it.rawCode = packCode;
    place(id, std::move(it));
}

void Pack::declareSubPack(int32_t n) {
    // packWord stores the number in the low bits beside FLAG_SUBPACK.
    if (n < 0 || n > 255) throw Error("sub-pack number " + std::to_string(n) + " outside 0 .. 255");
    // The lookup creates the sub-pack if it is new and leaves an existing one as it is. A sub-pack
    // without members still gets its file.
    mSubPacks[n];
}

void Pack::putInSubPack(int32_t n, int32_t id, Entry entry) {
    declareSubPack(n);
    Item it;
    it.place = Place::SubPack;
    it.entry = std::move(entry);
    it.subPack = n;
    place(id, std::move(it));
    // Added only after place has accepted the id, so a refused resource never enters the list. The
    // order of the calls becomes the members' order in the index and in the file.
    mSubPacks[n].members.push_back(id);
}

void Pack::setSubPackIndexInPack(int32_t n, bool inPack) {
    declareSubPack(n);
    mSubPacks[n].indexInPack = inPack;
}

std::set<int32_t> Pack::subPacks() const {
    std::set<int32_t> s;
    for (const auto& [n, sp] : mSubPacks) s.insert(n);
    return s;
}

// Checks the rules between resources, which hold only once everything has been added. buildPack
// runs it first; buildSubPack and buildResourceFile do not.
void Pack::validate() const {
    for (const auto& [n, sp] : mSubPacks) {
        // Loading sub-pack n writes its index into slot n.
        if (n >= mCount)
            throw Error("sub-pack " + std::to_string(n) + " has no slot in a pack of " +
                        std::to_string(mCount));
        if (mItems.count(n))
            throw Error(idText(n) + " is the index slot of sub-pack " + std::to_string(n) +
                        " and cannot hold a resource");
        for (int32_t id : sp.members) {
            const Entry& e = mItems.at(id).entry;
            if (e.code == PACK_INDEX) throw Error(idText(id) + ": a pack index cannot be a sub-pack member");
            // Choosing a version inside a sub-pack load would swap sub-packs in the middle of one.
            if (e.code == SCREEN_MAP)
                throw Error(idText(id) + ": a screen-size map cannot be a sub-pack member");
        }
    }
    for (const auto& [id, it] : mItems) {
        if (it.entry.code != SCREEN_MAP) continue;
        if (it.place != Place::Pack && it.place != Place::OwnFile)
            throw Error(idText(id) + ": a screen-size map lives in the pack or its own file");
        // The shorts come in threes, and the third of each is the id of a version.
        for (std::size_t k = 0; k + 2 < it.entry.shorts.size(); k += 3) {
            int32_t v = it.entry.shorts[k + 2];
            auto found = mItems.find(v);
            if (v == id || found == mItems.end())
                throw Error(idText(id) + ": screen-size version " + std::to_string(v) +
                            " is no resource of the pack");
            // A chosen version's data moves into the map's slot; only a file can give it again.
            if (found->second.place != Place::OwnFile)
                throw Error(idText(id) + ": screen-size version " + std::to_string(v) +
                            " must live in a file of its own");
            if (found->second.entry.code == SCREEN_MAP)
                throw Error(idText(id) + ": screen-size version " + std::to_string(v) + " is a map itself");
        }
    }
}

// Gives the resource's type wherever it is placed, unlike packWord, which gives what its slot in
// the main pack holds. The index slot of a sub-pack counts as empty here.
uint16_t Pack::codeOf(int32_t id) const {
    auto found = mItems.find(id);
    if (found == mItems.end()) return EMPTY;
    return found->second.place == Place::RawFile ? found->second.rawCode : found->second.entry.code;
}

uint16_t Pack::packWord(int32_t id) const {
    auto sp = mSubPacks.find(id);
    if (sp != mSubPacks.end()) return sp->second.indexInPack ? PACK_INDEX : EMPTY;
    auto found = mItems.find(id);
    if (found == mItems.end()) return EMPTY;
    const Item& it = found->second;
    switch (it.place) {
        case Place::OwnFile:
            // The low bits keep the code: the slot's type word is never rewritten by the file.
            return static_cast<uint16_t>(FLAG_OWNFILE | it.entry.code);
        case Place::RawFile:
            return it.rawCode;
        case Place::SubPack:
            return static_cast<uint16_t>(FLAG_SUBPACK | it.subPack);
        case Place::Pack:
            break;
    }
    // Resources inside the pack have no lone word: buildPack writes their whole encoding instead.
    return 0;
}

std::vector<uint8_t> Pack::buildPack() const {
    validate();
    ByteWriter w;
    w.u16(mCount);
    // No ids are written, so a slot's position is its id, and unused ids must still put out a
    // word.
    for (int32_t id = 0; id < mCount; ++id) {
        auto sp = mSubPacks.find(id);
        if (sp != mSubPacks.end() && sp->second.indexInPack) {
            std::vector<int16_t> ids(sp->second.members.begin(), sp->second.members.end());
            w.raw(Entry::packIndex(std::move(ids)).encode());
            continue;
        }
        auto found = mItems.find(id);
        if (found != mItems.end() && found->second.place == Place::Pack) {
            w.raw(found->second.entry.encode());
        } else {
            // Covers empty slots, resources kept in other files, and sub-packs whose index is left
            // out of the pack.
            w.u16(packWord(id));
        }
    }
    return w.take();
}

std::vector<uint8_t> Pack::buildSubPack(int32_t n) const {
    auto sp = mSubPacks.find(n);
    if (sp == mSubPacks.end()) throw Error("no sub-pack " + std::to_string(n));
    ByteWriter w;
    w.u16(static_cast<int>(sp->second.members.size()));
    // The ids come first as a block, then the entries in the same order, which is what pairs them
    // up.
    for (int32_t id : sp->second.members) w.u16(id);
    for (int32_t id : sp->second.members) w.raw(mItems.at(id).entry.encode());
    return w.take();
}

std::vector<uint8_t> Pack::buildResourceFile(int32_t id) const {
    auto found = mItems.find(id);
    if (found == mItems.end() ||
        (found->second.place != Place::OwnFile && found->second.place != Place::RawFile))
        throw Error(idText(id) + " has no file of its own");
    if (found->second.place == Place::RawFile) return found->second.raw;
    return found->second.entry.encode();
}

std::map<std::string, std::vector<uint8_t>> Pack::buildFiles() const {
    std::map<std::string, std::vector<uint8_t>> files;
    // Built first, so that validate has passed before any other file is made.
    files["res.bin"] = buildPack();
    for (const auto& [n, sp] : mSubPacks) files["g" + std::to_string(n) + ".bin"] = buildSubPack(n);
    for (const auto& [id, it] : mItems)
        if (it.place == Place::OwnFile || it.place == Place::RawFile)
            files["r" + std::to_string(id) + ".bin"] = buildResourceFile(id);
    return files;
}

void Pack::write(const std::filesystem::path& dir) const {
    // Everything is built in memory first, so an invalid pack throws before the directory is
    // touched.
    auto files = buildFiles();
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : files) {
        // Each file is written under a temporary name, so a failed write never leaves a partial
        // file under the real name. Files are replaced one by one: an error midway leaves earlier
        // ones new and later ones old. Files from a previous run that are no longer produced stay
        // in place.
        std::filesystem::path tmp = dir / (name + ".tmp");
        {
            // The inner block closes the stream, and so flushes it, before the rename.
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            if (!out) throw Error("cannot write " + tmp.string());
        }
        std::filesystem::rename(tmp, dir / name);
    }
}

}  // namespace respack
