// Reading resources: typed tables by id, row and column with a one-entry cache, sprites and images,
// and the screen-size maps that make one id an alias of the version that suits the screen. Cells
// outside a table read 0 and are not written; both are logged.
#include <vector>

#include "core/resources/RM.h"
#include "core/util/HashtableFast.h"
#include "debug/Debug.h"
#include "platform/Image.h"

namespace core {

namespace {

// Answers reads and writes of resource cells by id, and picks which version of a resource suits
// the screen. get returns a variant, which as narrows to one array type, giving null for another,
// and readElement widens a cell to an int by the type code. getValue by row and column keeps the
// last table's arrays, type and width in statics, so repeated reads of one table skip the lookup.
// Sprite queries read the table initSprites selects. For the screen-size maps getScreenSizeMatch
// chooses a version and loadResDepMatch moves its data into the map's slot.
template <class T>
ArrayRef<T> as(const ResourceObject& o) {
    const ArrayRef<T>* p = std::get_if<ArrayRef<T>>(&o);
    return p ? *p : nullptr;
}

void outside(const char* what, int32_t id, int64_t index, int64_t length) {
    debug::Debug::log(std::string("RM: ") + what + " of resource " + std::to_string(id) + " at element " +
                      std::to_string(index) + " outside its " + std::to_string(length));
}

// Element i read as the type code says; 0 for other codes, a missing array or an index outside.
int32_t readElement(int32_t code, const ByteArray& b, const ShortArray& s, const IntArray& n, int64_t i,
                    int32_t id) {
    switch (code) {
        case pack::BYTES:
        case pack::UBYTES:
            if (!b) return 0;
            if (i < 0 || i >= b->length()) break;
            // The byte FF reads as -1 under BYTES and as 255 under UBYTES.
            return code == pack::BYTES ? (*b)[i] : static_cast<uint8_t>((*b)[i]);
        case pack::SHORTS:
        case pack::USHORTS:
            if (!s) return 0;
            if (i < 0 || i >= s->length()) break;
            return code == pack::SHORTS ? (*s)[i] : static_cast<uint16_t>((*s)[i]);
        case pack::INTS:
            if (!n) return 0;
            if (i < 0 || i >= n->length()) break;
            return (*n)[i];
        default:
            return 0;
    }
    outside("read", id, i,
            code == pack::INTS                                ? n->length()
            : (code == pack::SHORTS || code == pack::USHORTS) ? s->length()
                                                              : b->length());
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------- table access

int32_t RM::getType(int32_t id) {
    handlePackedID(id);
    return validId(id) ? (*resTypes)[id] & 0xFF : 0;
}

int32_t RM::getWidth(int32_t id) {
    handlePackedID(id);
    // Stored in 16 bits and read back unsigned, so a width of 40000, held as -25536, comes out as
    // 40000.
    return validId(id) ? static_cast<uint16_t>((*resWidths)[id]) : 0;
}

int32_t RM::getHeight(int32_t id) {
    handlePackedID(id);
    return validId(id) ? static_cast<uint16_t>((*resHeights)[id]) : 0;
}

IntArray RM::getInts(int32_t id) {
    handlePackedID(id);
    return as<int32_t>(get(id));
}

ShortArray RM::getShorts(int32_t id) {
    handlePackedID(id);
    return as<int16_t>(get(id));
}

ShortArray RM::getUShorts(int32_t id) { return getShorts(id); }

ByteArray RM::getBytes(int32_t id) {
    handlePackedID(id);
    return as<int8_t>(get(id));
}

ByteArray RM::getBytes(int32_t id, int32_t) { return getBytes(id); }
ByteArray RM::getUBytes(int32_t id) { return getBytes(id); }
ByteArray RM::getOGLTexture(int32_t id) { return getBytes(id); }

int32_t RM::getValue(int32_t typeCode, const ResourceObject& object, int32_t index) {
    return readElement(typeCode, as<int8_t>(object), as<int16_t>(object), as<int32_t>(object), index, -1);
}

int32_t RM::getValue(int32_t id, int32_t index) {
    handlePackedID(id);
    int32_t type = getType(id);
    ResourceObject object = get(id);
    return readElement(type, as<int8_t>(object), as<int16_t>(object), as<int32_t>(object), index, id);
}

int32_t RM::getValue(int32_t id, int32_t row, int32_t column) {
    handlePackedID(id);
    if (id != lastAccessedId) {
        // The data first: an own-file table learns its width only when its file is read.
        ResourceObject object = get(id);
        int32_t type = getType(id);
        int32_t width = getWidth(id);
        dropValueCache();
        cachedBytes = as<int8_t>(object);
        cachedShorts = as<int16_t>(object);
        cachedInts = as<int32_t>(object);
        lastAccessedType = type;
        lastAccessedWidth = width;
        // A slot without data is not cached, so that its data is taken once it arrives.
        if (cachedBytes || cachedShorts || cachedInts) lastAccessedId = id;
    }
    // Only the bounds of the whole array are checked: with width 5, row 2 column 3 is element 13,
    // and row 2 column 7 is element 17, the same cell as row 3 column 2. The 64-bit product cannot
    // wrap into the table.
    int64_t i = int64_t{lastAccessedWidth} * row + column;
    return readElement(lastAccessedType, cachedBytes, cachedShorts, cachedInts, i, id);
}

// The value is cut to the element size: 300 written to a byte table stores 44. A resource without
// an array of its type is left alone, with no log line.
void RM::setValue(int32_t id, int32_t index, int32_t value) {
    const int32_t type = getType(id);
    auto write = [&](auto array, auto v) {
        if (!array) return;
        if (index < 0 || index >= array->length()) {
            outside("write", id, index, array->length());
            return;
        }
        (*array)[index] = v;
    };
    switch (type) {
        case pack::BYTES:
        case pack::UBYTES:
            write(getBytes(id), static_cast<int8_t>(value));
            break;
        case pack::SHORTS:
        case pack::USHORTS:
            write(getShorts(id), static_cast<int16_t>(value));
            break;
        case pack::INTS:
            write(getInts(id), value);
            break;
        default:
            break;
    }
}

void RM::setValue(int32_t id, int32_t row, int32_t column, int32_t value) {
    get(id);  // an own-file table's width comes with its file
    int64_t i = int64_t{getWidth(id)} * row + column;
    // The call below takes an int32_t index, and a larger one cut to 32 bits could land on a cell
    // inside the table.
    if (i < INT32_MIN || i > INT32_MAX) {
        outside("write", id, i, 0);
        return;
    }
    setValue(id, static_cast<int32_t>(i), value);
}

// Column 1 holds the row of the first child and column 2 the row of the next sibling; a negative
// cell ends the chain. If row 0 has 3 in column 1, row 3 has 5 in column 2 and row 5 has -1 there,
// the answer for row 0 is 2.
int32_t RM::getNumChildren(int32_t id, int32_t row) {
    int32_t c = getValue(id, row, 1);
    if (c < 0) return 0;
    // A sibling chain longer than the table has rows loops.
    const int32_t limit = getHeight(id);
    int32_t n = 1;
    for (;;) {
        c = getValue(id, c, 2);
        if (c < 0) return n;
        // While the links stay inside the table, a count above its height means that some row came
        // up twice: with 4 rows the walk stops at 5 and returns 4.
        if (++n > limit) {
            debug::Debug::log("RM: sibling rows of resource " + std::to_string(id) + " row " +
                              std::to_string(row) + " run in a cycle");
            return limit;
        }
    }
}

// Returns the first row whose cell in the column equals value, or -1. The comparison uses the
// widened cell, so in a UBYTES table the byte FF is found as 255 and not as -1.
int32_t RM::getLink(int32_t id, int32_t column, int32_t value) {
    // An own-file table's size comes with its file; a slot without data has no row to find, and
    // asking row by row would try its file once per row.
    if (std::holds_alternative<std::monostate>(get(id))) return -1;
    const int32_t h = getHeight(id);
    const int32_t type = getType(id);
    const int64_t w = getWidth(id);
    // Cells as getValue reads them; the search ends where the rows run past the data.
    auto scan = [&](const auto& array, auto cell) -> int32_t {
        if (!array) return -1;
        for (int32_t r = 0; r < h; ++r) {
            int64_t i = w * r + column;
            // Stops instead of reading 0 as getValue does, so a search for 0 does not match a cell
            // that is not there.
            if (i < 0 || i >= array->length()) break;
            if (cell((*array)[i]) == value) return r;
        }
        return -1;
    };
    auto asIs = [](auto v) { return static_cast<int32_t>(v); };
    switch (type) {
        case pack::BYTES:
            return scan(getBytes(id), asIs);
        case pack::UBYTES:
            return scan(getBytes(id), [](int8_t v) { return static_cast<int32_t>(static_cast<uint8_t>(v)); });
        case pack::SHORTS:
            return scan(getShorts(id), asIs);
        case pack::USHORTS:
            return scan(getShorts(id),
                        [](int16_t v) { return static_cast<int32_t>(static_cast<uint16_t>(v)); });
        case pack::INTS:
            return scan(getInts(id), asIs);
        default:
            break;
    }
    for (int32_t r = 0; r < h; ++r)
        if (getValue(id, r, column) == value) return r;
    return -1;
}

// ---------------------------------------------------------------------------- sprites and images

int32_t RM::encodeSprite(int32_t sprite, int32_t frame) {
    // Bit 31 makes the handle negative, bits 16 to 30 hold the frame and the low 16 the sprite:
    // sprite 5, frame 2 gives 0x80020005. Larger numbers lose their upper bits.
    return static_cast<int32_t>(0x80000000u | ((static_cast<uint32_t>(frame) & 0x7FFFu) << 16) |
                                (static_cast<uint32_t>(sprite) & 0xFFFFu));
}

int32_t RM::decodeSprite(int32_t handle) { return handle & 0xFFFF; }

int32_t RM::decodeSpriteFrame(int32_t handle) {
    return static_cast<int32_t>((static_cast<uint32_t>(handle) >> 16) & 0x7FFF);
}

void RM::initSprites(int32_t id) {
    sDataSprites = id;
    updateSpriteCache();
}

void RM::updateSpriteCache() {
    if (sDataSprites >= 0) sSpriteCache = getShorts(sDataSprites);
}

ShortArray RM::getSpriteCache() { return sSpriteCache; }

namespace {
int32_t spriteValue(const ShortArray& cache, int32_t sprite, int32_t k) {
    // Seven shorts per sprite: the height of sprite 3, field 5, is element 26.
    int64_t i = int64_t{sprite} * 7 + k;
    if (!cache) {
        debug::Debug::log("RM: sprite read before a sprite table is selected, sprite", sprite);
        return 0;
    }
    if (sprite < 0 || i >= cache->length()) {
        debug::Debug::log("RM: no sprite " + std::to_string(sprite) + " in a table of " +
                          std::to_string(cache->length() / 7));
        return 0;
    }
    return (*cache)[i];
}
}  // namespace

int32_t RM::getSpriteImage(int32_t sprite) { return spriteValue(sSpriteCache, sprite, 0); }
int32_t RM::getSpriteFrames(int32_t sprite) { return spriteValue(sSpriteCache, sprite, 1); }
int32_t RM::getSpriteWidth(int32_t sprite) { return spriteValue(sSpriteCache, sprite, 4); }
int32_t RM::getSpriteHeight(int32_t sprite) { return spriteValue(sSpriteCache, sprite, 5); }

int32_t RM::getImgSprWidth(int32_t reference) {
    // A reference below -1 is taken as a sprite handle, whose frame is ignored here; -1 goes to
    // getWidth as a resource id and does not stand for sprite 65535.
    return reference < -1 ? getSpriteWidth(reference & 0xFFFF) : getWidth(reference);
}

int32_t RM::getImgSprHeight(int32_t reference) {
    return reference < -1 ? getSpriteHeight(reference & 0xFFFF) : getHeight(reference);
}

ImageRef RM::getImage(int32_t id) {
    handlePackedID(id);
    ResourceObject object = get(id);
    const ImageRef* image = std::get_if<ImageRef>(&object);
    return image ? *image : nullptr;
}

ImageRef RM::createImage(int32_t width, int32_t height) {
    return platform::Image::createImage(width, height);
}

// ----------------------------------------------------------------------------- screen-size maps

int32_t RM::getScreenSizeMatch(const ShortArray& triples) {
    if (!triples || triples->length() < 3) return -1;
    const int64_t W = sScreenWidth;
    const int64_t H = sScreenHeight;
    // Starts at the first triple, which is the answer when no version fits inside the screen.
    int32_t best = 0;
    int64_t bestDistance = 0x7FFFFFFF;
    // Each triple is width, height and id. On a 240 by 320 screen, 176 by 208 is at distance 4096
    // + 12544 = 16640, 128 by 128 at 49408, and 240 by 400 is skipped as too tall, so the first is
    // chosen. Equal distances keep the earlier triple, and a remainder of one or two values is
    // ignored.
    for (int32_t k = 0; k < triples->length() / 3; ++k) {
        int64_t dx = W - (*triples)[3 * k];
        int64_t dy = H - (*triples)[3 * k + 1];
        if (dx == 0 && dy == 0) return (*triples)[3 * k + 2];
        // Distances in 64 bits: the squares of large sizes overflow 32.
        if (dx >= 0 && dy >= 0 && dx * dx + dy * dy < bestDistance) {
            best = k;
            bestDistance = dx * dx + dy * dy;
        }
    }
    return (*triples)[3 * best + 2];
}

void RM::loadResDepMatch(int32_t mapId, const ShortArray& triples) {
    if (!validId(mapId)) return;
    const int32_t t = getScreenSizeMatch(triples);
    // A map that chose itself would lose its data in the last step, which empties the chosen slot.
    // A choice that is a map as well is refused too.
    if (!validId(t) || t == mapId || (sResDepMappings && sResDepMappings->get(t))) {
        debug::Debug::log("RM: screen-size map " + std::to_string(mapId) + " chooses resource " +
                          std::to_string(t) + ", which cannot stand for it");
        return;
    }
    load(t);
    if (!isLoaded(t)) {
        // A version without a file of its own cannot be read twice: the map keeps what it holds.
        if (!isLoaded(mapId))
            debug::Debug::log("RM: screen-size map " + std::to_string(mapId) + ": version " +
                              std::to_string(t) + " has no data");
        return;
    }
    (*resTypes)[mapId] = (*resTypes)[t];
    setData(mapId, (*resourceData)[t]);
    (*resWidths)[mapId] = (*resWidths)[t];
    (*resHeights)[mapId] = (*resHeights)[t];
    // The data is now held under the map's id only. Choosing this version again later needs load
    // to bring it back.
    setData(t, std::monostate{});
}

void RM::screenSizeChanged(int32_t width, int32_t height) {
    if (width == sScreenWidth || height == sScreenHeight) return;
    sScreenWidth = width;
    sScreenHeight = height;
    if (!sResDepMappings) return;
    // Keys first: choosing may read files, which must not change the table under the walk.
    std::vector<int32_t> keys;
    sResDepMappings->resetKeyEnumeration();
    while (sResDepMappings->advanceKeyEnumeration()) keys.push_back(sResDepMappings->getKeyEnumeration());
    // getScreenSizeMatch reads the sizes stored above, so they have to be set before this loop. A
    // map whose chosen version has no data keeps its present content.
    for (int32_t key : keys) loadResDepMatch(key, sResDepMappings->get(key));
}

}  // namespace core
