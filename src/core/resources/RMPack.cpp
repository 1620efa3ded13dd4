// The resource pack: the entry format (type word, length header, typed payloads) and the start-up
// load that reads the pack one entry per step.
#include <cstring>

#include "base/Format.h"
#include "core/resources/PackFormat.h"
#include "core/resources/RM.h"
#include "core/util/ByteOrder.h"
#include "core/util/HashtableFast.h"
#include "debug/Debug.h"
#include "platform/DataInputStream.h"
#include "platform/Files.h"

namespace core {

// Reads resource entries into the manager's slot tables. load() is called repeatedly: one call
// opens the pack and checks its entry count, and each later call reads one entry, with
// currentLoading serving as both progress counter and resource id. The type word decides in
// load(in, id, word) whether the slot is merely marked for later or readEntry decodes a payload at
// once; own files and sub-packs go through that same entry loader. Errors below the step function
// travel as exceptions and end in failLoad, whose flag stops any further step.
bool RM::hasLoadFailed() { return sLoadFailed; }
std::string RM::getLoadError() { return sLoadError; }
void RM::setMaxResourceBytes(int64_t bytes) { sMaxResourceBytes = bytes; }
int64_t RM::getMaxResourceBytes() { return sMaxResourceBytes; }

// The stream is closed but dinPackage stays set; the flag tested first in load() is what keeps a
// later step from reading the closed stream.
void RM::failLoad(const std::string& message) {
    sLoadFailed = true;
    sLoadError = message;
    if (dinPackage) closeInputStream(*dinPackage);
}

// True means call again, false means finished or failed, and hasLoadFailed() tells the two apart.
// A sound pack of N entries gives N + 1 true results, one for opening and one per entry, before
// the first false.
bool RM::load() {
    if (sLoadFailed) return false;
    // Only a failure names the pack: a step that loads makes no text.
    auto packName = [] { return msg("resource pack ", filePath(RESPACK)); };
    if (currentLoading <= PACK_RESOURCES - 1 && !dinPackage) {
        auto in = getNamedResource(RESPACK);
        if (!in) {
            failLoad(folderHoldsNoPack() ? noPackMessage()
                                         : packName() + ": " + platform::Files::whyUnreadable(RESPACK));
            return false;
        }
        if (!resTypes) initialize();
        try {
            numResources = in->readShort();
        } catch (const std::exception& e) {
            failLoad(msg(packName(), ": entry count at offset 0: ", e.what()));
            return false;
        }
        // More entries would run into the dynamic slots, fewer would never finish the load.
        if (numResources != PACK_RESOURCES) {
            failLoad(
                msg(packName(), ": entry count ", numResources, " at offset 0, expected ", PACK_RESOURCES));
            return false;
        }
        // Kept only once the count has been accepted, so a non-null dinPackage means the stream
        // stands at an entry's type word.
        dinPackage = in;
        return true;
    }
    if (currentLoading >= numResources) {
        if (dinPackage) closeInputStream(*dinPackage);
        return false;
    }
    const int32_t id = currentLoading;
    // Taken before the type word is read, so a report points at the start of the bad entry and not
    // at the byte where decoding stopped.
    const int64_t at = dinPackage->position();
    try {
        int32_t word = dinPackage->readUnsignedShort();
        load(*dinPackage, id, word);
    } catch (const std::exception& e) {  // bad_alloc included
        failLoad(msg(packName(), ": resource ", id, " at offset ", at, ": ", e.what()));
        return false;
    }
    // Entries carry no id of their own: the id is the position in the pack, so an entry that
    // consumed too few or too many bytes would shift all that follow.
    ++currentLoading;
    if (currentLoading >= numResources && dinPackage->available() > 0) {
        failLoad(msg(packName(), ": ", dinPackage->available(), " bytes after resource ", id, ", at offset ",
                     dinPackage->position()));
        return false;
    }
    return true;
}

// Type, width and height are filled at the end only where they are still 0. A resource read from
// its own file thus keeps the FLAG_OWNFILE word the pack gave it, while readSubPack zeroes a
// member's type first so that the member's real word can replace the sub-pack mark.
void RM::load(platform::DataInputStream& in, int32_t id, int32_t typeWord) {
    if (!validId(id)) throw IOException(msg("resource id ", id, " outside the table"));
    const int32_t word = typeWord & 0xFFFF;
    if (word & FLAG_SUBPACK) {
        // A slot that holds data already had its sub-pack loaded.
        if (!isLoaded(id)) (*resTypes)[id] = static_cast<int16_t>(word);
        return;
    }
    int32_t applyWidth = 0;
    int32_t applyHeight = 0;
    // An own-file word stands alone in the pack, with no header or payload behind it; get() or
    // load(id) fetches the data later.
    if (!(word & FLAG_OWNFILE)) readEntry(in, id, word, applyWidth, applyHeight);
    // FLAG_LZ is dropped because the slot now holds unpacked data. This runs after readEntry, so
    // an entry that throws leaves the type as it was.
    if ((*resTypes)[id] == 0)
        (*resTypes)[id] = static_cast<int16_t>((word & FLAG_OWNFILE) ? word : (word & ~FLAG_LZ));
    if ((*resWidths)[id] == 0) (*resWidths)[id] = static_cast<int16_t>(applyWidth);
    if ((*resHeights)[id] == 0) (*resHeights)[id] = static_cast<int16_t>(applyHeight);
}

namespace {

// Refuses a payload the stream cannot hold (plain) or that is larger than any resource may be.
void checkSize(platform::DataInputStream& in, int64_t elements, int64_t elementSize, bool lz, int64_t limit) {
    // The product is 64-bit: a 32-bit count times 4 could overflow an int32_t. For a packed
    // payload the figure is the unpacked size, which cannot be compared with the bytes left in the
    // stream; readLzHead tests that claim instead.
    int64_t bytes = elements * elementSize;
    if (bytes > limit) throw IOException(msg("payload of ", bytes, " bytes above the limit of ", limit));
    if (!lz && bytes > in.available())
        throw IOException(msg("payload of ", bytes, " bytes, only ", in.available(), " left"));
}

// The decoder refuses output beyond the array but accepts less, so a block that ends early is
// caught here, before the array reaches the slot.
void checkUnpacked(int64_t written, int64_t expected) {
    if (written != expected)
        throw IOException(msg("LZ block unpacks to ", written, " bytes, the header says ", expected));
}

}  // namespace

void RM::readEntry(platform::DataInputStream& in, int32_t id, int32_t word, int32_t& applyWidth,
                   int32_t& applyHeight) {
    // Throws on bad input. Some cases write the slot's width and height before the payload is
    // read, so a caller that must keep the old values saves them first, as readResourceFile does.
    const bool lz = (word & FLAG_LZ) != 0;
    const int32_t code = word & ~FLAG_LZ;
    // A packed block's sizes are read before the array is made, so a claim it cannot give costs
    // nothing.
    auto readByteBlock = [&](int64_t n) {
        checkSize(in, n, 1, lz, sMaxResourceBytes);
        const uint32_t packed = lz ? readLzHead(in, n) : 0;
        ByteArray a = newArray<int8_t>(static_cast<std::size_t>(n));
        if (lz) {
            checkUnpacked(unpackBytes(in, packed, *a), n);
        } else if (getBytes(in, a) != a->length()) {
            throw IOException("payload cut short");
        }
        return a;
    };
    switch (code) {
        case pack::BYTES:
        case pack::UBYTES: {
            int32_t n = readHeader(in, id);
            setData(id, readByteBlock(n));
            break;
        }
        case pack::SHORTS:
        case pack::USHORTS: {
            int32_t n = readHeader(in, id);
            checkSize(in, n, 2, lz, sMaxResourceBytes);
            // The header counts elements while the block's sizes are in bytes: 100 shorts claim
            // 200.
            const uint32_t packed = lz ? readLzHead(in, int64_t{n} * 2) : 0;
            ShortArray a = newArray<int16_t>(static_cast<std::size_t>(n));
            if (lz)
                checkUnpacked(unpackShorts(in, packed, *a), int64_t{n} * 2);
            else
                getShorts(in, a);
            setData(id, a);
            break;
        }
        case pack::INTS: {
            int32_t n = readHeader(in, id);
            checkSize(in, n, 4, lz, sMaxResourceBytes);
            const uint32_t packed = lz ? readLzHead(in, int64_t{n} * 4) : 0;
            IntArray a = newArray<int32_t>(static_cast<std::size_t>(n));
            if (lz)
                checkUnpacked(unpackInts(in, packed, *a), int64_t{n} * 4);
            else
                getInts(in, a);
            setData(id, a);
            break;
        }
        case pack::TEXTURE_RAW:
        case pack::TEXTURE_RAW2:
        case pack::TEXTURE_PALETTE:
        case pack::TEXTURE_COMPRESSED: {
            // The header is read without the id because its two shorts only encode a length here.
            // The real width and height are the first four bytes of the unpacked block, and they
            // stay in the stored data.
            int32_t n = readHeader(in);
            if (n < 4) throw IOException(msg("texture block of ", n, " bytes has no size"));
            ByteArray a = readByteBlock(n);
            applyWidth = getShortFromBytes(a, 0);
            applyHeight = getShortFromBytes(a, 2);
            (*resWidths)[id] = static_cast<int16_t>(applyWidth);
            (*resHeights)[id] = static_cast<int16_t>(applyHeight);
            setData(id, a);
            break;
        }
        case pack::TEXTURE_PVR:
        case pack::TEXTURE_DDS:
        case pack::SIZED_BYTES: {
            // Here the size precedes the payload in the stream, outside any packed block, but the
            // header's length includes it: n = 1028 leaves 1024 bytes to store. The width and
            // height that readHeader put in the slot are overwritten by the real ones.
            int32_t n = readHeader(in, id);
            if (n < 4) throw IOException(msg("sized block of ", n, " bytes has no size"));
            applyWidth = in.readShort();
            applyHeight = in.readShort();
            (*resWidths)[id] = static_cast<int16_t>(applyWidth);
            (*resHeights)[id] = static_cast<int16_t>(applyHeight);
            setData(id, readByteBlock(n - 4));
            break;
        }
        case pack::PACK_INDEX:
            loadPackIndex(in, id);
            applyWidth = getWidth(id);
            applyHeight = getHeight(id);
            break;
        case pack::SCREEN_MAP: {
            int32_t n = readHeader(in);
            // The values are read plain whatever FLAG_LZ says, hence the false: the count is held
            // against the bytes left.
            checkSize(in, n, 2, false, sMaxResourceBytes);
            if (n < 3) throw IOException(msg("screen-size map of ", n, " values holds no version"));
            ShortArray triples = newArray<int16_t>(static_cast<std::size_t>(n));
            getShorts(in, triples);
            if (!sResDepMappings) sResDepMappings = std::make_shared<util::HashtableFast<ShortArray>>(11);
            // The map outlives the chosen version's data, so get() can choose again once that data
            // has been dropped.
            sResDepMappings->put(id, triples);
            loadResDepMatch(id, triples);
            break;
        }
        default:
            break;  // no payload
    }
}

int32_t RM::readHeader(platform::DataInputStream& in) {
    int16_t w = in.readShort();
    int16_t h = in.readShort();
    return decodeHeaderLength(w, h);
}

// Also stores the two raw shorts as the slot's width and height, which the variant without an id
// leaves alone.
int32_t RM::readHeader(platform::DataInputStream& in, int32_t id) {
    int16_t w = in.readShort();
    int16_t h = in.readShort();
    if (validId(id)) {
        (*resWidths)[id] = w;
        (*resHeights)[id] = h;
    }
    return decodeHeaderLength(w, h);
}

int32_t RM::decodeHeaderLength(int16_t w, int16_t h) { return pack::headerLength(w, h); }

void RM::getInts(platform::DataInputStream& in, const IntArray& dst) {
    if (!dst) throw NullPointerException("getInts into null");
    // The big-endian bytes go straight into the array's own storage and are then swapped in place.
    in.readFully(reinterpret_cast<uint8_t*>(dst->data()), static_cast<std::size_t>(dst->length()) * 4);
    util::swapBigEndian(*dst);
}

void RM::getShorts(platform::DataInputStream& in, const ShortArray& dst) {
    if (!dst) throw NullPointerException("getShorts into null");
    in.readFully(reinterpret_cast<uint8_t*>(dst->data()), static_cast<std::size_t>(dst->length()) * 2);
    util::swapBigEndian(*dst);
}

// Returns the index after the last byte read, not a count; the two agree only when from is 0. A
// short result means the stream ended early, which callers must check, since nothing is thrown for
// it.
int32_t RM::getBytes(platform::DataInputStream& in, const ByteArray& dst, int32_t from, int32_t to) {
    if (!dst) throw NullPointerException("getBytes into null");
    if (from < 0 || to > dst->length() || from > to)
        throw IndexOutOfBoundsException("getBytes range outside the array");
    auto* b = reinterpret_cast<uint8_t*>(dst->data());
    do {
        int n = in.read(b + from, to - from);
        // A stream that gives nothing without reaching its end would spin here for ever.
        if (n <= 0) break;
        from += n;
    } while (from < to);
    return from;
}

int32_t RM::getBytes(platform::DataInputStream& in, const ByteArray& dst) {
    if (!dst) throw NullPointerException("getBytes into null");
    return getBytes(in, dst, 0, dst->length());
}

// Starts at the count, not at a type word, because readSubPack calls it on the first bytes of a
// sub-pack. It does not set the slot's type.
void RM::loadPackIndex(platform::DataInputStream& in, int32_t id) {
    int32_t n = in.readUnsignedShort();
    // Tested before the array is made: 300 ids need 600 bytes still in the stream.
    if (int64_t{n} * 2 > in.available())
        throw IOException(msg("pack index of ", n, " ids, only ", in.available(), " bytes left"));
    ShortArray ids = newArray<int16_t>(static_cast<std::size_t>(n));
    getShorts(in, ids);
    if (!validId(id)) throw IOException(msg("pack index for id ", id, " outside the table"));
    setData(id, ids);
    (*resWidths)[id] = 1;
    (*resHeights)[id] = static_cast<int16_t>(n);
}

}  // namespace core
