#pragma once
// The resource manager: a class of statics through which every part of the game reaches its
// content. Each piece of content is a slot of one fixed table, named by its resource id; slots are
// filled from the resource pack at start-up, from per-resource files and sub-packs on demand, and
// by run-time objects. The class also carries the byte and array routines the loaders share.
//
// The sections below follow the manager's areas, each with its own source file (RM.cpp, RMPack.cpp,
// RMLZ.cpp, RMFiles.cpp, RMTables.cpp, RMBytes.cpp, RMRecordStore.cpp).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/Types.h"
#include "core/resources/ObjectRef.h"
#include "core/resources/PackFormat.h"

namespace platform {
class DataInputStream;
class DataOutputStream;
class InputStream;
class OutputStream;
class Image;
}  // namespace platform

namespace core::util {
template <class V>
class HashtableFast;
}

namespace core {

using ImageRef = std::shared_ptr<platform::Image>;
// What a slot holds: nothing, a byte array, a 16-bit array, a 32-bit array or a platform image.
using ResourceObject = std::variant<std::monostate, ByteArray, ShortArray, IntArray, ImageRef>;

class Point;
// An array of points whose elements may be null.
using PointArray = ArrayRef<std::shared_ptr<Point>>;

class RM {
  public:
    // ===================================================================================== //
    // Resource table and resource ids
    // ===================================================================================== //
    static constexpr int32_t MAX_RESOURCES = 2934;   // ids 0 .. 2933
    static constexpr int32_t PACK_RESOURCES = 2926;  // pack ids 0 .. 2925; the rest are dynamic
    static constexpr int32_t FLAG_LZ = pack::FLAG_LZ;
    static constexpr int32_t FLAG_SUBPACK = pack::FLAG_SUBPACK;
    static constexpr int32_t FLAG_OWNFILE = pack::FLAG_OWNFILE;

    static int32_t maxResources;
    static ShortArray resTypes;    // kept type word; 0: nothing known of the slot
    static ShortArray resWidths;   // read back unsigned
    static ShortArray resHeights;  // read back unsigned
    static ArrayRef<ResourceObject> resourceData;

    static int32_t dynResources;
    static int32_t currentLoading;
    static int32_t numResources;
    static std::shared_ptr<platform::DataInputStream> dinPackage;
    static int32_t currentSubPack;
    static int32_t lastAccessedId;
    static int32_t lastAccessedType;
    static int32_t lastAccessedWidth;
    static ByteArray cachedBytes;
    static ShortArray cachedShorts;
    static IntArray cachedInts;
    static int32_t sDataSprites;
    static ShortArray sSpriteCache;
    static int32_t sScreenWidth;
    static int32_t sScreenHeight;
    static std::shared_ptr<util::HashtableFast<ShortArray>> sResDepMappings;
    static IntArray LZ_RET;

    static String RESPATH;
    static String DEFAULT_RESFILE_EXTENSION;
    static String RESPACK;
    static String RESPREFIX;
    static String SUBPACKPREFIX;
    static String CHUNKPREFIX;
    static String SERIALIZATION_TYPE_VECTOR;
    static String SERIALIZATION_TYPE_POINTS;

    static void RM_globalStaticCreate();
    static void RM_globalStaticDestroy();
    // Creates the resource table of MAX_RESOURCES empty slots, replacing any earlier one.
    static void initialize();
    // Registers a run-time object in the next dynamic slot; -1 (logged) when all 8 are taken.
    static int32_t addResource(ResourceObject object, int32_t type, int32_t width, int32_t height);
    // Writes all four columns of a slot; an id outside the table is logged and ignored.
    static void setResource(ResourceObject object, int32_t id, int32_t type, int32_t width, int32_t height);
    // The start-up load has read pack id 2925.
    static bool isLoaded();
    static bool isLoaded(int32_t id);
    // Drops a slot's data; type word, width and height stay so a later access can load it again.
    static void unload(int32_t id);

    // Returns every static to its start value and drops the table (tools and tests that load more
    // than one pack in one process).
    static void reset();

    // ===================================================================================== //
    // Resource pack loading
    // ===================================================================================== //
    // One step of the start-up load: one entry per call; false once the pack is done. A missing,
    // truncated or damaged pack ends the load in the failed state; every later call then answers
    // false as well. getLoadError names the file (as the resources folder gives it), the resource
    // and the offset of its entry; the caller reports it.
    static bool load();
    static bool hasLoadFailed();
    static std::string getLoadError();

    // Reads one entry's payload (after its type word) into slot id; throws core::IOException on
    // input that is cut short or inconsistent, before anything of the payload reaches the slot.
    static void load(platform::DataInputStream& in, int32_t id, int32_t typeWord);
    static int32_t readHeader(platform::DataInputStream& in);
    static int32_t readHeader(platform::DataInputStream& in, int32_t id);
    static int32_t decodeHeaderLength(int16_t w, int16_t h);
    static void getInts(platform::DataInputStream& in, const IntArray& dst);
    static void getShorts(platform::DataInputStream& in, const ShortArray& dst);
    static int32_t getBytes(platform::DataInputStream& in, const ByteArray& dst, int32_t from, int32_t to);
    static int32_t getBytes(platform::DataInputStream& in, const ByteArray& dst);
    static void loadPackIndex(platform::DataInputStream& in, int32_t id);

    // Largest payload a single resource may unpack to; a header or block asking for more is
    // refused before anything is allocated.
    static void setMaxResourceBytes(int64_t bytes);
    static int64_t getMaxResourceBytes();

    // ===================================================================================== //
    // LZ blocks
    // ===================================================================================== //
    // Unpacks into dst (or a new array of the block's unpacked size when dst is null). A block
    // that would write or read outside the array, or ends inside a symbol, throws IOException.
    static ByteArray decompressBytes(platform::DataInputStream& in, ByteArray dst);
    static void decompressShorts(platform::DataInputStream& in, const ShortArray& dst);
    static void decompressInts(platform::DataInputStream& in, const IntArray& dst);
    // The most bytes a block of `packed` symbol bytes (marker included) can unpack to; a larger
    // claim is refused before anything is allocated.
    static int64_t lzMaxUnpacked(int64_t packed);
    static int32_t lzReadVarSize(const IntArray& ret, int32_t first, platform::DataInputStream& in);
    static int32_t lzReadVarSize(const IntArray& ret, platform::DataInputStream& in);

    // ===================================================================================== //
    // Resource files and sub-packs
    // ===================================================================================== //
    static String getResfileName(int32_t id);
    static String getResfileName(int32_t id, const String& extension);
    static String getSubPackfileName(int32_t n);
    static String getChunkfileName(int32_t n);
    static std::shared_ptr<platform::DataInputStream> getNamedResource(const String& name);
    static std::shared_ptr<platform::DataInputStream> getNamedResourceRaw(const String& name);
    static void load(const String& name, int32_t id);
    static ResourceObject get(int32_t id);
    static void load(int32_t id);
    static void reload(int32_t id);
    static bool isExternal(int32_t id);
    // A resource name as a path under the resources folder, for messages.
    static std::string filePath(const String& name);
    static std::shared_ptr<platform::DataInputStream> getDataInput(int32_t id);
    // Reads sub-pack n; one that is missing or cannot be read whole is logged and not tried again,
    // and what it gave stays resident.
    static void loadPack(int32_t n);
    // The same, but a failure is not logged: the caller decides whether the game can go on and
    // reports getSubPackError(n) itself.
    static void preloadPack(int32_t n);
    // Whether sub-pack n was found missing or unreadable (it is not tried again).
    static bool hasSubPackFailed(int32_t n);
    // Why sub-pack n failed, naming its file as the resources folder gives it; empty when it did not.
    static std::string getSubPackError(int32_t n);
    static void handlePackedID(int32_t id);
    static void unloadPack(int32_t n);

    // ===================================================================================== //
    // Table access
    // ===================================================================================== //
    static int32_t getType(int32_t id);
    static int32_t getWidth(int32_t id);
    static int32_t getHeight(int32_t id);
    static IntArray getInts(int32_t id);
    static ShortArray getShorts(int32_t id);
    static ShortArray getUShorts(int32_t id);
    static ByteArray getBytes(int32_t id);
    static ByteArray getBytes(int32_t id, int32_t ignored);
    static ByteArray getUBytes(int32_t id);
    static ByteArray getOGLTexture(int32_t id);
    static int32_t getValue(int32_t typeCode, const ResourceObject& object, int32_t index);
    static int32_t getValue(int32_t id, int32_t index);
    static int32_t getValue(int32_t id, int32_t row, int32_t column);
    static void setValue(int32_t id, int32_t index, int32_t value);
    static void setValue(int32_t id, int32_t row, int32_t column, int32_t value);
    static int32_t getNumChildren(int32_t id, int32_t row);
    static int32_t getLink(int32_t id, int32_t column, int32_t value);

    // ===================================================================================== //
    // Sprites and images
    // ===================================================================================== //
    static int32_t encodeSprite(int32_t sprite, int32_t frame);
    static int32_t decodeSprite(int32_t handle);
    static int32_t decodeSpriteFrame(int32_t handle);
    static void initSprites(int32_t id);
    static void updateSpriteCache();
    static ShortArray getSpriteCache();
    static int32_t getSpriteImage(int32_t sprite);
    static int32_t getSpriteFrames(int32_t sprite);
    static int32_t getSpriteWidth(int32_t sprite);
    static int32_t getSpriteHeight(int32_t sprite);
    static int32_t getImgSprWidth(int32_t imageReference);
    static int32_t getImgSprHeight(int32_t imageReference);
    static ImageRef getImage(int32_t id);
    static ImageRef createImage(int32_t width, int32_t height);

    // ===================================================================================== //
    // Screen-size maps
    // ===================================================================================== //
    static int32_t getScreenSizeMatch(const ShortArray& triples);
    static void loadResDepMatch(int32_t mapId, const ShortArray& triples);
    static void screenSizeChanged(int32_t width, int32_t height);

    // ===================================================================================== //
    // Byte and array routines
    // ===================================================================================== //
    static int32_t getShortFromBytes(const ByteArray& bytes, int32_t p);
    static int32_t getIntFromBytes(const ByteArray& bytes, int32_t p);
    static void writeIntToBytes(const ByteArray& bytes, int32_t p, int32_t value);
    static int32_t swapIntEndianess(int32_t value);
    static void writeByteToShorts(const ShortArray& a, int32_t k, int32_t b);
    static void writeByteToInts(const IntArray& a, int32_t k, int32_t b);
    static int32_t readByteFromShorts(const ShortArray& a, int32_t k);
    static int32_t readByteFromInts(const IntArray& a, int32_t k);
    static void fill(const IntArray& a, int32_t from, int32_t to, int32_t value);
    static void fill(const IntArray& a, int32_t value);
    static void fill(const ArrayRef<int64_t>& a, int32_t from, int32_t to, int64_t value);
    static void fill(const ArrayRef<int64_t>& a, int64_t value);
    static void fill(const ByteArray& a, int32_t from, int32_t to, int8_t value);
    static void fill(const ByteArray& a, int8_t value);
    static void selectionSort(const IntArray& keys, const IntArray& values, int32_t order);
    static ByteArray intsToBytes(const IntArray& ints);
    static std::shared_ptr<platform::DataInputStream> getDataInput(const ByteArray& bytes);
    static void closeInputStream(platform::InputStream& in);
    static void closeOutputStream(platform::OutputStream& out);

    // ------------------------------------------------------------------ record stores
    // One byte image per store, read on first use and written back when changed. A store index
    // is the position of its name in the list given to initRMS.

    // Values of lastRMSError, returned and reset by getRMSError.
    static constexpr int32_t RMS_ERROR_NONE = 0;
    static constexpr int32_t RMS_ERROR_NOT_FOUND = 1;  // missing or empty store (reads)
    static constexpr int32_t RMS_ERROR_FULL = 2;
    static constexpr int32_t RMS_ERROR_OTHER = 3;

    static ArrayRef<String> storeNames;
    static std::shared_ptr<Array<ByteArray>> stores;
    static int32_t rmsLoaded;  // bit i: stores[i] holds store i's image
    static int32_t rmsDirty;   // bit i: that image differs from the platform store
    static int32_t lastRMSError;

    // What a store's save came to: its error (also left in lastRMSError) and, for a failure,
    // whether it was reported now, not already at an earlier save: a store that keeps failing the
    // same way is reported once until a save of it succeeds.
    struct SaveResult {
        int32_t error = RMS_ERROR_NONE;
        bool newlyReported = false;
    };

    static void initRMS(ArrayRef<String> names);
    static ByteArray getRMS(int32_t index, bool markDirty);
    // A data input stream over the image, or null when there is none.
    static std::shared_ptr<platform::DataInputStream> getRMS(int32_t index);
    static IntArray getRMSInts(int32_t index);
    static void setRMS(int32_t index, ByteArray bytes);
    static void setRMS(int32_t index, IntArray ints);
    static void setStoreDirty(int32_t index);
    static bool isDirty(int32_t index);
    static SaveResult saveStore(int32_t index);
    static void flushRMS();
    static void deleteRecordStore(int32_t index);
    // Opens the store as a write does, so that a file found damaged, or anything but a file at its
    // name, is set aside (as a write sets it aside) although nothing is written to it: for a store
    // whose read failed and that is not saved next. Whether the store opens now; any other failure
    // was reported by the read and is left as it is.
    static bool setAsideIfDamaged(int32_t index);
    // An empty name stands for none: nothing happens.
    static void deleteStore(const String& name);
    static int32_t getRMSError();
    static ByteArray getRMSBytes(const String& name);
    static void writeRMSBytes(const String& name, ByteArray bytes);
    // ------------------------------------------------------------------ end of record stores

    // ------------------------------------------------------------------ serialised objects
    // A 16-bit type, the element count with bit 31 set, then the payload. Readers throw
    // core::IOException on counts the stream cannot hold, on vectors nested deeper than
    // SERIAL_MAX_DEPTH, and where the stream ends early.
    static constexpr int32_t SERIAL_TYPE_NULL = 0;
    static constexpr int32_t SERIAL_TYPE_BYTES = 2;
    static constexpr int32_t SERIAL_TYPE_SHORTS = 3;
    static constexpr int32_t SERIAL_TYPE_INTS = 4;
    static constexpr int32_t SERIAL_TYPE_CLASS = 10;
    static constexpr int32_t SERIAL_MAX_DEPTH = 16;

    static void writeHeader(platform::DataOutputStream& out, int32_t type, int32_t count);
    static void serializeNULL(platform::DataOutputStream& out);
    static void serializeBytes(platform::DataOutputStream& out, const ByteArray& a, int32_t offset,
                               int32_t count);
    static void serializeShorts(platform::DataOutputStream& out, const ShortArray& a, int32_t offset,
                                int32_t count);
    static void serializeInts(platform::DataOutputStream& out, const IntArray& a, int32_t offset,
                              int32_t count);
    // Null, a byte, 16-bit or 32-bit array, a vector or a point array; anything else throws
    // core::IOException before writing.
    static void serializeObject(platform::DataOutputStream& out, const ObjectRef& object);
    static void serializeVector(platform::DataOutputStream& out, const VectorRef& vector);
    static void serializePoints(platform::DataOutputStream& out, const PointArray& points);

    // Null also for an unknown type or class name (its payload is left unread).
    static ObjectRef deserialize(platform::DataInputStream& in);
    static void deserializeVector(platform::DataInputStream& in, const VectorRef& vector, int32_t count);
    static void deserializePoints(platform::DataInputStream& in, const PointArray& points, int32_t count);
    // ------------------------------------------------------------------ end of serialised objects

  private:
    static bool validId(int32_t id);
    static void failLoad(const std::string& message);
    static void dropValueCache();
    static void readEntry(platform::DataInputStream& in, int32_t id, int32_t word, int32_t& applyWidth,
                          int32_t& applyHeight);
    // LZ unpacking into an array's byte image; the number of bytes written.
    static int64_t unpackBytes(platform::DataInputStream& in, Array<int8_t>& dst);
    // Reads a block's two sizes and refuses a claim its packed size cannot give; the packed size.
    static uint32_t readLzHead(platform::DataInputStream& in, int64_t claimed);
    // The symbols after readLzHead; wide arrays come out in host order.
    static int64_t unpackBytes(platform::DataInputStream& in, uint32_t packed, Array<int8_t>& dst);
    static int64_t unpackShorts(platform::DataInputStream& in, uint32_t packed, Array<int16_t>& dst);
    static int64_t unpackInts(platform::DataInputStream& in, uint32_t packed, Array<int32_t>& dst);

    // Slot data goes in through here, so the value cache never keeps a replaced array.
    static void setData(int32_t id, ResourceObject object);
    // Reads the one entry of a resource file into slot id; on any failure the slot is left as it
    // was before (reported once per id). True when the entry was read.
    static bool readResourceFile(const String& name, int32_t id);
    // True when sub-pack n was read whole.
    static bool readSubPack(int32_t n, bool reportFailure);
    // Neither the pack nor sub-pack 0 is in the resources folder.
    static bool folderHoldsNoPack();
    static std::string noPackMessage();

    static bool sLoadFailed;
    static std::string sLoadError;
    static int64_t sMaxResourceBytes;
    static bool sInPackLoad;                                // a sub-pack is being read: no nested swap
    static std::map<int32_t, std::string> sFailedSubPacks;  // missing or unreadable, and why: not retried
    static std::map<int32_t, int32_t> sAbsentFromSubPack;   // id -> the sub-pack read without it
    // Sub-packs read whole and not unloaded since, with the ids their files list.
    static std::map<int32_t, std::vector<int16_t>> sResidentSubPacks;
};

}  // namespace core
