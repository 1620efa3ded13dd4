// Resources outside the start-up load: files of their own ("/r<id>.bin"), sub-packs ("/g<n>.bin")
// with the rule that keeps one of them resident besides the preloaded ones, and on-demand reads.
#include <algorithm>

#include "base/Format.h"
#include "core/resources/RM.h"
#include "core/util/HashtableFast.h"
#include "debug/Debug.h"
#include "platform/DataInputStream.h"
#include "platform/Files.h"

namespace core {

namespace {
String number(int32_t n) { return toString16(std::to_string(n)); }
}  // namespace

String RM::getResfileName(int32_t id) { return getResfileName(id, DEFAULT_RESFILE_EXTENSION); }

String RM::getResfileName(int32_t id, const String& extension) {
    return RESPATH + RESPREFIX + number(id) + extension;
}

String RM::getSubPackfileName(int32_t n) {
    return RESPATH + SUBPACKPREFIX + number(n) + DEFAULT_RESFILE_EXTENSION;
}

String RM::getChunkfileName(int32_t n) {
    return RESPATH + CHUNKPREFIX + number(n) + DEFAULT_RESFILE_EXTENSION;
}

// The game object's resource streams open the same folder; going to it directly keeps the manager
// usable before the game object exists (start-up, tools, tests).
std::shared_ptr<platform::DataInputStream> RM::getNamedResource(const String& name) {
    auto in = platform::Files::openResource(name);
    if (!in) return nullptr;
    return std::make_shared<platform::DataInputStream>(std::move(in));
}

std::shared_ptr<platform::DataInputStream> RM::getNamedResourceRaw(const String& name) {
    return getNamedResource(name);
}

std::string RM::filePath(const String& name) {
    const std::string utf8 = toUtf8(name);
    auto path = platform::Files::resourcePath(utf8);
    return path ? *path : utf8;
}

bool RM::folderHoldsNoPack() {
    return !getNamedResource(RESPACK) && !getNamedResource(getSubPackfileName(0));
}

std::string RM::noPackMessage() {
    return msg("resources folder ", platform::Files::resourceRoot(), " holds no resource pack");
}

bool RM::readResourceFile(const String& name, int32_t id) {
    auto in = getNamedResource(name);
    if (!in) {
        // The pack says the file is there: its absence is a fault of the folder.
        if (isExternal(id)) {
            const std::string report =
                msg("resource file ", filePath(name), ": ", platform::Files::whyUnreadable(name));
            debug::Debug::logOnce(report, report);
        }
        return false;
    }
    // What the slot holds now comes back if the file cannot be read whole.
    ResourceObject oldData = (*resourceData)[id];
    const int16_t oldType = (*resTypes)[id];
    const int16_t oldWidth = (*resWidths)[id];
    const int16_t oldHeight = (*resHeights)[id];
    bool ok = false;
    try {
        int32_t word = in->readUnsignedShort();
        load(*in, id, word);
        if (in->available() > 0)
            throw IOException(msg(in->available(), " bytes after the entry, at offset ", in->position()));
        ok = true;
    } catch (const std::exception& e) {
        setData(id, std::move(oldData));
        (*resTypes)[id] = oldType;
        (*resWidths)[id] = oldWidth;
        (*resHeights)[id] = oldHeight;
        const std::string report = msg("resource file ", filePath(name), ": resource ", id, " at offset ",
                                       in->position(), ": ", e.what());
        debug::Debug::logOnce(report, report);
    }
    closeInputStream(*in);
    return ok;
}

void RM::load(const String& name, int32_t id) {
    if (!validId(id)) return;
    readResourceFile(name, id);
}

ResourceObject RM::get(int32_t id) {
    if (!validId(id)) return {};
    handlePackedID(id);
    if (std::holds_alternative<std::monostate>((*resourceData)[id])) {
        // A screen-size map's data came from its chosen version; choosing again reads it again.
        ShortArray triples = sResDepMappings ? sResDepMappings->get(id) : nullptr;
        if (triples)
            loadResDepMatch(id, triples);
        else if ((*resTypes)[id] < 0)
            load(getResfileName(id), id);
    }
    return (*resourceData)[id];
}

void RM::load(int32_t id) {
    if (!resTypes) initialize();
    if (!validId(id)) return;
    if (!isLoaded(id)) load(getResfileName(id), id);
    get(id);
}

void RM::reload(int32_t id) {
    if (!resTypes) initialize();
    if (!validId(id)) return;
    // Dropped first, as an unload would, and put back when the file is missing or damaged: a
    // reload never loses what is resident.
    ResourceObject resident = (*resourceData)[id];
    setData(id, std::monostate{});
    if (!readResourceFile(getResfileName(id), id)) setData(id, std::move(resident));
}

bool RM::isExternal(int32_t id) { return validId(id) && ((*resTypes)[id] & FLAG_OWNFILE) != 0; }

std::shared_ptr<platform::DataInputStream> RM::getDataInput(int32_t id) {
    if (isLoaded(id)) {
        ByteArray bytes = getBytes(id);
        return bytes ? getDataInput(bytes) : nullptr;
    }
    if (!validId(id)) return nullptr;
    auto in = getNamedResource(getResfileName(id));
    if (!in) return nullptr;
    bool packed = false;
    try {
        int32_t word = in->readUnsignedShort();
        packed = (word & FLAG_LZ) != 0;
        if (packed) {
            // The stored payload is a packed block: hand out its bytes unpacked, not the block.
            int32_t n = readHeader(*in);
            if (n > sMaxResourceBytes) throw IOException("payload above the limit");
            const uint32_t packedSize = readLzHead(*in, n);
            ByteArray a = newArray<int8_t>(static_cast<std::size_t>(n));
            if (unpackBytes(*in, packedSize, *a) != n) throw IOException("LZ block shorter than its header");
            return getDataInput(a);
        }
        in->skip(4);
    } catch (const std::exception& e) {
        debug::Debug::log(msg("resource file ", filePath(getResfileName(id)), ": ", e.what()));
        if (packed) return nullptr;
    }
    return in;
}

void RM::loadPack(int32_t n) { readSubPack(n, true); }

void RM::preloadPack(int32_t n) { readSubPack(n, false); }

bool RM::readSubPack(int32_t n, bool reportFailure) {
    if (!resTypes) initialize();
    if (n < 0 || n > 255 || !validId(n)) {
        debug::Debug::log("RM: no sub-pack number", n);
        return false;
    }
    // Named only in reports, and made once: a clean read needs no name.
    std::string fileName;
    const String name = getSubPackfileName(n);
    auto file = [&]() -> const std::string& {
        if (fileName.empty()) fileName = msg("sub-pack ", filePath(name));
        return fileName;
    };
    // Loading writes the index into slot n: only an index slot (or one of which nothing is known)
    // may take it.
    const int32_t slotType = (*resTypes)[n] & 0xFFFF;
    if (slotType != 0 && slotType != pack::PACK_INDEX) {
        const std::string report =
            msg(file(), ": slot ", n, " holds a resource of type ", slotType, ", not the sub-pack's index");
        debug::Debug::logOnce(report, report);
        return false;
    }
    if (sInPackLoad) {
        const std::string report = msg(file(), ": refused while another sub-pack is being read");
        debug::Debug::logOnce(report, report);
        return false;
    }
    if (sFailedSubPacks.count(n)) return false;
    sResidentSubPacks.erase(n);
    // A sub-pack that cannot be read whole is not tried again; what it gave stays resident.
    auto fail = [&](const std::string& why, const char* consequence) {
        sFailedSubPacks[n] = why;
        if (reportFailure) debug::Debug::log(why + consequence);
    };
    auto in = getNamedResource(name);
    if (!in) {
        if (folderHoldsNoPack())
            fail(noPackMessage(), "");
        else
            fail(file() + ": " + platform::Files::whyUnreadable(name), "; its resources stay unloaded");
        return false;
    }
    struct Guard {
        Guard() { sInPackLoad = true; }
        ~Guard() { sInPackLoad = false; }
    } guard;
    try {
        loadPackIndex(*in, n);
    } catch (const std::exception& e) {
        fail(msg(file(), ": index at offset 0: ", e.what()), "");
        closeInputStream(*in);
        return false;
    }
    // A copy: a member must not replace the array being walked.
    ShortArray index = std::get<ShortArray>((*resourceData)[n]);
    std::vector<int16_t> ids(index->begin(), index->end());
    std::size_t done = 0;
    for (; done < ids.size(); ++done) {
        const int32_t id = ids[done];
        const int64_t at = in->position();
        if (id < 0 || id >= PACK_RESOURCES || id == n || ((*resTypes)[id] & 0xFFFF) == pack::PACK_INDEX) {
            fail(msg(file(), ": lists resource ", id, " at offset ", at, ", which no sub-pack can hold"), "");
            break;
        }
        (*resTypes)[id] = 0;
        try {
            int32_t word = in->readUnsignedShort();
            load(*in, id, word);
        } catch (const std::exception& e) {
            fail(msg(file(), ": resource ", id, " at offset ", at, ": ", e.what()), "");
            break;
        }
        // A member that names a sub-pack again would be loaded for ever: the file is damaged.
        if ((*resTypes)[id] & FLAG_SUBPACK) {
            fail(msg(file(), ": resource ", id, " at offset ", at, " names sub-pack ", (*resTypes)[id] & 0xFF,
                     " from inside a sub-pack"),
                 "");
            (*resTypes)[id] = 0;
            break;
        }
    }
    // Bytes after the last member are not what the index describes: the file is damaged too.
    bool whole = done == ids.size();
    if (whole && in->available() > 0) {
        fail(msg(file(), ": ", in->available(), " bytes after the last resource, at offset ", in->position()),
             "");
        whole = false;
    }
    closeInputStream(*in);
    if (!whole) return false;
    sResidentSubPacks[n] = std::move(ids);
    return true;
}

bool RM::hasSubPackFailed(int32_t n) { return sFailedSubPacks.count(n) != 0; }

std::string RM::getSubPackError(int32_t n) {
    auto found = sFailedSubPacks.find(n);
    return found == sFailedSubPacks.end() ? std::string() : found->second;
}

void RM::handlePackedID(int32_t id) {
    if (!validId(id)) return;
    const int32_t t = (*resTypes)[id] & 0xFFFF;
    if (!(t & FLAG_SUBPACK)) return;
    const int32_t p = t & 0xFF;
    // A resource the sub-pack its word names does not hold: reading that sub-pack again would
    // not bring it, so it is reported once and never read for it again.
    auto absent = sAbsentFromSubPack.find(id);
    if (absent != sAbsentFromSubPack.end() && absent->second == p) return;
    if (sInPackLoad || sFailedSubPacks.count(p)) return;
    auto noteAbsent = [&] {
        sAbsentFromSubPack[id] = p;
        const std::string report = msg("sub-pack ", filePath(getSubPackfileName(p)), ": holds no resource ",
                                       id, "; it stays unloaded");
        debug::Debug::logOnce(report, report);
    };
    auto resident = sResidentSubPacks.find(p);
    if (resident != sResidentSubPacks.end() &&
        std::find(resident->second.begin(), resident->second.end(), id) == resident->second.end()) {
        noteAbsent();
        return;
    }
    if (validId(p) && ((*resTypes)[p] & 0xFFFF) == pack::PACK_INDEX) {
        if (currentSubPack >= 0) unloadPack(currentSubPack);
        currentSubPack = p;
    }
    // Read whole, yet the slot still names it.
    if (readSubPack(p, true) && ((*resTypes)[id] & 0xFFFF) == t) noteAbsent();
}

void RM::unloadPack(int32_t n) {
    if (!validId(n)) return;
    const ShortArray* index = std::get_if<ShortArray>(&(*resourceData)[n]);
    if (!index || !*index) return;
    sResidentSubPacks.erase(n);
    for (int16_t id : **index) {
        if (id < 0 || id >= PACK_RESOURCES || id == n) continue;
        setData(id, std::monostate{});
        (*resWidths)[id] = 0;
        (*resHeights)[id] = 0;
        (*resTypes)[id] = static_cast<int16_t>(FLAG_SUBPACK | n);
    }
    // Memory is given back as the last references go; nothing else to ask for.
}

}  // namespace core
