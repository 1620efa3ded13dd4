// The resource table: its columns, the manager's statics and the run-time slots.
#include "core/resources/RM.h"

#include "core/util/HashtableFast.h"
#include "debug/Debug.h"
#include "platform/DataInputStream.h"

namespace core {

// Defines the storage behind the resource manager's statics and the basic operations on its table
// of slots. The table is four parallel columns indexed by resource id: type word, width, height
// and data. initialize() creates them, and addResource and setResource call it themselves when no
// table exists yet. Slot data is written through setData, which also drops the value cache when
// the cached slot changes. RM_globalStaticCreate has to run before the file name strings are used,
// and reset() tears everything down and runs it again.
int32_t RM::maxResources = 0;
ShortArray RM::resTypes;
ShortArray RM::resWidths;
ShortArray RM::resHeights;
ArrayRef<ResourceObject> RM::resourceData;

// Dynamic slots handed out so far; the next one gets id PACK_RESOURCES + dynResources.
int32_t RM::dynResources = 0;
int32_t RM::currentLoading = 0;
int32_t RM::numResources = 0;
std::shared_ptr<platform::DataInputStream> RM::dinPackage;
int32_t RM::currentSubPack = -1;
// -1 equals no valid id, so the value cache starts out empty.
int32_t RM::lastAccessedId = -1;
int32_t RM::lastAccessedType = 0;
int32_t RM::lastAccessedWidth = 0;
ByteArray RM::cachedBytes;
ShortArray RM::cachedShorts;
IntArray RM::cachedInts;
int32_t RM::sDataSprites = -1;
ShortArray RM::sSpriteCache;
int32_t RM::sScreenWidth = 0;
int32_t RM::sScreenHeight = 0;
std::shared_ptr<util::HashtableFast<ShortArray>> RM::sResDepMappings;
IntArray RM::LZ_RET;

String RM::RESPATH;
String RM::DEFAULT_RESFILE_EXTENSION;
String RM::RESPACK;
String RM::RESPREFIX;
String RM::SUBPACKPREFIX;
String RM::CHUNKPREFIX;
String RM::SERIALIZATION_TYPE_VECTOR;
String RM::SERIALIZATION_TYPE_POINTS;

bool RM::sLoadFailed = false;
std::string RM::sLoadError;
// Far above any resource of ours (a 2048 x 2048 RGBA texture is 16 MiB).
int64_t RM::sMaxResourceBytes = int64_t{64} << 20;
bool RM::sInPackLoad = false;
std::map<int32_t, std::string> RM::sFailedSubPacks;
std::map<int32_t, int32_t> RM::sAbsentFromSubPack;
std::map<int32_t, std::vector<int16_t>> RM::sResidentSubPacks;

void RM::RM_globalStaticCreate() {
    RESPATH = u"/";
    DEFAULT_RESFILE_EXTENSION = u".bin";
    // Built from two strings assigned above, so it must follow them; the result is "/res.bin".
    RESPACK = RESPATH + u"res" + DEFAULT_RESFILE_EXTENSION;
    RESPREFIX = u"r";
    SUBPACKPREFIX = u"g";
    CHUNKPREFIX = u"c";
    SERIALIZATION_TYPE_VECTOR = u"java.lang.Vector";
    SERIALIZATION_TYPE_POINTS = u"core.Point[]";
    LZ_RET = newArray<int32_t>(1);
}

// Empties the strings and releases the arrays and streams, but leaves the table's counters and the
// sub-pack maps alone; reset() clears those.
void RM::RM_globalStaticDestroy() {
    RESPATH.clear();
    DEFAULT_RESFILE_EXTENSION.clear();
    RESPACK.clear();
    RESPREFIX.clear();
    SUBPACKPREFIX.clear();
    CHUNKPREFIX.clear();
    SERIALIZATION_TYPE_VECTOR.clear();
    SERIALIZATION_TYPE_POINTS.clear();
    resTypes.reset();
    resWidths.reset();
    resHeights.reset();
    resourceData.reset();
    sResDepMappings.reset();
    dinPackage.reset();
    cachedBytes.reset();
    cachedShorts.reset();
    cachedInts.reset();
    LZ_RET.reset();
    sSpriteCache.reset();
    storeNames.reset();
    stores.reset();
}

void RM::reset() {
    RM_globalStaticDestroy();
    maxResources = 0;
    dynResources = 0;
    currentLoading = 0;
    numResources = 0;
    currentSubPack = -1;
    lastAccessedId = -1;
    lastAccessedType = 0;
    lastAccessedWidth = 0;
    sDataSprites = -1;
    sScreenWidth = 0;
    sScreenHeight = 0;
    sLoadFailed = false;
    sLoadError.clear();
    sInPackLoad = false;
    sFailedSubPacks.clear();
    sAbsentFromSubPack.clear();
    sResidentSubPacks.clear();
    // Has to come last, since the destroy step at the top emptied the file names and LZ_RET. The
    // table itself stays null until initialize() runs.
    RM_globalStaticCreate();
}

void RM::initialize() {
    maxResources = MAX_RESOURCES;
    resTypes = newArray<int16_t>(MAX_RESOURCES);
    resWidths = newArray<int16_t>(MAX_RESOURCES);
    resHeights = newArray<int16_t>(MAX_RESOURCES);
    resourceData = newArray<ResourceObject>(MAX_RESOURCES);
    currentLoading = 0;
    // Both maps describe what was read into the old table's slots, so they go with it.
    // sFailedSubPacks is about files and is kept.
    sAbsentFromSubPack.clear();
    sResidentSubPacks.clear();
    dropValueCache();
}

// The test of resTypes comes first because maxResources can still be 2934 after
// RM_globalStaticDestroy has released the columns.
bool RM::validId(int32_t id) { return resTypes && id >= 0 && id < maxResources; }

void RM::dropValueCache() {
    lastAccessedId = -1;
    lastAccessedType = 0;
    lastAccessedWidth = 0;
    cachedBytes.reset();
    cachedShorts.reset();
    cachedInts.reset();
}

// Dynamic ids follow the pack's: the first call gets 2926, the eighth 2933, and a ninth computes
// 2934, fails the limit and returns -1.
int32_t RM::addResource(ResourceObject object, int32_t type, int32_t width, int32_t height) {
    if (!resTypes) initialize();
    int32_t id = PACK_RESOURCES + dynResources;
    if (id >= maxResources) {
        debug::Debug::log("RM: no dynamic resource slot left for a run-time object of type", type);
        return -1;
    }
    // Counted only after the limit check, so a refused call uses nothing up. unload() does not
    // lower the count, so an emptied dynamic slot is not handed out again.
    ++dynResources;
    setResource(std::move(object), id, type, width, height);
    return id;
}

// The three numbers are cut to 16 bits: a width of 40000 is stored as -25536 and is right again
// only when read back unsigned.
void RM::setResource(ResourceObject object, int32_t id, int32_t type, int32_t width, int32_t height) {
    if (!resTypes) initialize();
    if (!validId(id)) {
        debug::Debug::log("RM: setResource outside the resource table, id", id);
        return;
    }
    setData(id, std::move(object));
    (*resTypes)[id] = static_cast<int16_t>(type);
    (*resWidths)[id] = static_cast<int16_t>(width);
    (*resHeights)[id] = static_cast<int16_t>(height);
}

// Does not test the id itself; setResource and unload do so before calling.
void RM::setData(int32_t id, ResourceObject object) {
    (*resourceData)[id] = std::move(object);
    // The cached arrays belong to the last accessed id, so replacing any other slot leaves them
    // valid.
    if (id == lastAccessedId) dropValueCache();
}

// A load that ended in the failed state is not loaded, however far it got.
bool RM::isLoaded() { return !sLoadFailed && currentLoading > PACK_RESOURCES - 1; }

// Only the variant's kind is tested, so a slot holding a null array reference still counts as
// loaded. A bad id or an absent table gives false.
bool RM::isLoaded(int32_t id) {
    return validId(id) && !std::holds_alternative<std::monostate>((*resourceData)[id]);
}

void RM::unload(int32_t id) {
    if (!isLoaded(id)) return;
    setData(id, std::monostate{});
}

}  // namespace core
