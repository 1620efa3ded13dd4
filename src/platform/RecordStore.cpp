/*
 * Keeps each named store as an in-memory image and writes the whole image out on every change.
 * Opening reads and checks the file, or starts an empty store when creation is allowed. A change
 * copies the image, edits the copy and hands it to commit, which encodes it, checks the size
 * limit, replaces the file and then adopts the copy. Reads are answered from memory and don't
 * touch the disk. The size limit and the file calls are shared by all stores in the process.
 */
#include "platform/RecordStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Format.h"
#include "platform/DamagedFile.h"
#include "platform/DataFolder.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"

namespace platform {

namespace {

// File layout (big-endian): "VRS1", next record id, record count, then per record its id, its
// length and its bytes, and last the CRC-32 of everything before it.
constexpr uint8_t kMagic[4] = {'V', 'R', 'S', '1'};
// Magic, next id and count, 4 bytes each. With the 4-byte trailer, an empty store takes 16 bytes.
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kRecordHeaderSize = 8;
constexpr std::size_t kTrailerSize = 4;
// The bound for reading is separate from the adjustable limit for writing, so lowering that limit
// doesn't make an existing store unreadable.
constexpr int64_t kMaxFileBytes = RecordStore::MAX_FILE_BYTES;

std::atomic<int64_t> gSizeLimit{RecordStore::DEFAULT_SIZE_LIMIT};
std::atomic<StoreFileCalls*> gFileCalls{nullptr};

// Returns a reference to an object the store doesn't own, so a replacement set through
// setFileCalls must outlive any save in progress.
StoreFileCalls& fileCalls() {
    static StoreFileCalls real;
    StoreFileCalls* calls = gFileCalls.load();
    return calls ? *calls : real;
}

// The usual reflected CRC-32: the text "123456789" gives 0xCBF43926, and no bytes at all give 0.
// Changing any detail of it would make existing store files fail their checksum.
uint32_t crc32(const uint8_t* p, std::size_t n) {
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            // Runs one byte through eight single-bit steps, so the loop over the data needs just
            // one table lookup per byte.
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; i++) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t getU32(const uint8_t* p) {
    // Each byte is widened to uint32_t before the shift; as a plain int, a first byte of 0x80 or
    // more would be shifted into the sign bit. The bytes 00 00 01 02 give 258.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

std::string errnoText(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

[[noreturn]] void throwIo(const std::string& what, const std::string& path, int err) {
    // A full disk and an exhausted quota get the same exception type as the store's own size
    // limit, so a caller handles running out of room in one place.
    if (err == ENOSPC || err == EDQUOT) throw RecordStoreFullException(errnoText(what, path, err));
    throw RecordStoreException(errnoText(what, path, err));
}

// A rename or unlink changes the folder, not the file, so the folder has to be synced for the
// change to outlast a crash.
void fsyncDir(const std::string& dir) {
    StoreFileCalls& calls = fileCalls();
    int fd = calls.open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) throwIo("cannot open folder", dir, errno);
    int rc = calls.fsync(fd);
    // Saved at once, because close may overwrite errno.
    int err = errno;
    calls.close(fd);
    if (rc != 0) throwIo("cannot sync folder", dir, err);
}

// mkdir -p, private to the user.
void makeDirs(const std::string& dir) {
    std::string path;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // The search starts one past the last slash, which also skips a leading one: "/a/b" makes
        // "/a" and then "/a/b". When no slash is left, pos is npos, substr takes the whole path
        // and the loop ends after it.
        pos = dir.find('/', pos + 1);
        path = dir.substr(0, pos);
        if (path.empty()) continue;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) throwIo("cannot create folder", path, errno);
    }
    struct stat st;
    // mkdir also reports EEXIST when a file has the name, so the result is checked here. stat
    // follows links, so a link to a folder is accepted.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw RecordStoreException("data folder " + dir + " is not a folder");
}

// The temporary file is always made new, never written through what is at its name: a temporary
// file a crash left, or anything else put there, is removed first. Removing a name changes nothing
// of what it names: the file a link points to, a FIFO's other end and a device stay as they are,
// and no FIFO can hold the save. The name is the store's own, but a folder there may hold what
// someone keeps: it is set aside as a damaged store is, and the save goes on.
void clearTemporary(StoreFileCalls& calls, const std::string& tmp) {
    struct stat st {};
    // Usually nothing is there. Any other lstat failure is left for the open that follows, which
    // reports it.
    if (::lstat(tmp.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (const int err = setAsideDamaged(tmp, "not a regular file")) throwIo("cannot set aside", tmp, err);
        return;
    }
    // ENOENT means the name went away after lstat, which is the wanted result.
    if (calls.unlink(tmp) != 0 && errno != ENOENT) throwIo("cannot remove", tmp, errno);
    if (!S_ISREG(st.st_mode)) log::write(core::msg(tmp, ": not a regular file; removed"));
}

// Atomically replaces path by bytes: temp file, fsync, rename, fsync of the folder. Throws on any
// failure; renamed tells whether the new file had already replaced the old one by then.
void writeFileAtomically(const std::string& dir, const std::string& path, const std::vector<uint8_t>& bytes,
                         bool& renamed) {
    renamed = false;
    StoreFileCalls& calls = fileCalls();
    // In the same folder as the store, so the rename stays within one file system, where it
    // replaces the old file in one step.
    const std::string tmp = path + ".tmp";
    clearTemporary(calls, tmp);
    // Exclusive: should anything take the name meanwhile, the open fails instead of following it.
    int fd = calls.open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) throwIo("cannot create", tmp, errno);
    try {
        const int err =
            writeWhole(fd, bytes.data(), bytes.size(),
                       [&](int f, const uint8_t* p, std::size_t n) { return calls.write(f, p, n); });
        if (err != 0) throwIo("cannot write", tmp, err);
        // The data must be on disk before the rename. In the other order, a crash could leave the
        // store's name on a file whose content was not yet written.
        if (calls.fsync(fd) != 0) throwIo("cannot sync", tmp, errno);
    } catch (...) {
        // The exception already carries its errno text, so these cleanup calls may change errno.
        // The old store has not been touched at this point.
        calls.close(fd);
        calls.unlink(tmp);
        throw;
    }
    // close reports late write errors on some file systems.
    if (calls.close(fd) != 0) {
        // Kept before unlink, which can change errno. The descriptor isn't closed a second time,
        // since its number may already belong to another file.
        int err = errno;
        calls.unlink(tmp);
        throwIo("cannot close", tmp, err);
    }
    if (calls.rename(tmp, path) != 0) {
        int err = errno;
        calls.unlink(tmp);
        throwIo("cannot replace", path, err);
    }
    // Set before the folder sync, which can still throw: commit uses this flag to decide which
    // image matches the file.
    renamed = true;
    fsyncDir(dir);
}

// Lets openRecordStore tell bad content from a failed read: bad content may be set aside and
// replaced, while a read error must leave the file alone. Outside this file it is caught as a
// RecordStoreException.
class DamagedStore : public RecordStoreException {
  public:
    using RecordStoreException::RecordStoreException;
};

// A folder, a FIFO, a socket or a device at the store's name.
class NotRegularStore : public RecordStoreException {
  public:
    using RecordStoreException::RecordStoreException;
};

enum class ReadResult { Ok, Missing };

ReadResult readFile(const std::string& path, std::vector<uint8_t>& out) {
    struct stat st;
    bool notRegular = false;
    int fd = openRegularFile(path, st, notRegular);
    if (notRegular) throw NotRegularStore("store " + path + " is not a regular file");
    if (fd < 0) {
        // ENOTDIR means that part of the path is not a folder, so no store can exist there.
        if (errno == ENOENT || errno == ENOTDIR) return ReadResult::Missing;
        throwIo("cannot open", path, errno);
    }
    // Closes the descriptor on the normal return and on both throws below.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    // Checked before reading, so an oversized file is refused without being loaded into memory.
    if (st.st_size > kMaxFileBytes)
        throw RecordStoreException("store " + path + " is damaged: " + std::to_string(st.st_size) + " bytes");
    if (!readOpenedFile(fd, st.st_size, out)) throwIo("cannot read", path, errno);
    return ReadResult::Ok;
}

void checkRange(const core::ByteArray& data, int32_t offset, int32_t numBytes) {
    int64_t length = data ? data->length() : 0;
    // The sum is made in 64 bits, since offset 2147483647 plus 1 would overflow an int32_t. Null
    // data counts as length 0, so it passes just for offset 0 and 0 bytes.
    if (offset < 0 || numBytes < 0 || int64_t(offset) + numBytes > length)
        throw core::IndexOutOfBoundsException("record bytes " + std::to_string(offset) + "+" +
                                              std::to_string(numBytes) + " outside length " +
                                              std::to_string(length));
}

std::vector<int8_t> sliceOf(const core::ByteArray& data, int32_t offset, int32_t numBytes) {
    checkRange(data, offset, numBytes);
    // Returns before data is dereferenced, because it may be null here.
    if (numBytes == 0) return {};
    const int8_t* p = data->data() + offset;
    return std::vector<int8_t>(p, p + numBytes);
}

}  // namespace

// The :: matters: an unqualified open would find this member, turn the C string back into a
// std::string and call itself.
int StoreFileCalls::open(const std::string& path, int flags, int mode) {
    return ::open(path.c_str(), flags, mode);
}
int64_t StoreFileCalls::write(int fd, const uint8_t* bytes, std::size_t size) {
    return ::write(fd, bytes, size);
}
int StoreFileCalls::fsync(int fd) { return ::fsync(fd); }
int StoreFileCalls::close(int fd) { return ::close(fd); }
int StoreFileCalls::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
}
int StoreFileCalls::unlink(const std::string& path) { return ::unlink(path.c_str()); }

int32_t RecordEnumeration::nextRecordId() {
    // A destroyed enumeration reports no next element, so it ends up here too, even with ids left.
    if (!hasNextElement()) throw InvalidRecordIDException("no record id left in the enumeration");
    return mIds[mNext++];
}

bool RecordStore::isValidName(const std::string& name) {
    if (name.empty() || name.size() > 32) return false;
    for (char c : name) {
        // Spelled out as ranges so the locale has no say. With no '/' or '.' allowed, a name can't
        // lead out of the data folder.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Out-of-range values are clamped, not refused. A limit of 0 makes every save fail, as even an
// empty store needs 16 bytes. The upper bound lies below MAX_FILE_BYTES, so a file that a save may
// write is not too large to open again.
void RecordStore::setSizeLimit(int64_t bytes) {
    if (bytes < 0) bytes = 0;
    if (bytes > MAX_SIZE_LIMIT) bytes = MAX_SIZE_LIMIT;
    gSizeLimit.store(bytes);
}
int64_t RecordStore::sizeLimit() { return gSizeLimit.load(); }

void RecordStore::setFileCalls(StoreFileCalls* calls) { gFileCalls.store(calls); }

uint32_t RecordStore::checksum(const uint8_t* bytes, std::size_t size) { return crc32(bytes, size); }

std::string RecordStore::pathOf(const std::string& name) {
    return DataFolder::dataDir() + "/" + name + ".rms";
}

RecordStore::Image RecordStore::parse(const uint8_t* bytes, std::size_t size) {
    auto damaged = [](const std::string& why) { return DamagedStore("store file is damaged: " + why); };
    // At least 16 bytes are needed; this also keeps the subtractions of the trailer size below
    // from wrapping.
    if (size < kHeaderSize + kTrailerSize) throw damaged("only " + std::to_string(size) + " bytes");
    if (std::memcmp(bytes, kMagic, 4) != 0) throw damaged("not a store file");
    uint32_t stored = getU32(bytes + size - kTrailerSize);
    // A matching checksum shows that the bytes are the ones summed, not that the fields agree with
    // each other, so the checks below are still needed.
    if (crc32(bytes, size - kTrailerSize) != stored) throw damaged("checksum mismatch");
    Image image;
    uint32_t nextId = getU32(bytes + 4);
    uint32_t count = getU32(bytes + 8);
    if (nextId < 1 || nextId > 0x7FFFFFFFu) throw damaged("bad next record id");
    const std::size_t end = size - kTrailerSize;
    // A record takes at least 8 bytes, so a 40-byte file has room for (36 - 12) / 8 = 3 at most.
    // Without this test, a wild count would make reserve ask for a huge amount of memory.
    if (count > (end - kHeaderSize) / kRecordHeaderSize) throw damaged("record count too large");
    image.nextId = static_cast<int32_t>(nextId);
    image.records.reserve(count);
    std::size_t pos = kHeaderSize;
    uint32_t lastId = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (end - pos < kRecordHeaderSize) throw damaged("record header past the end");
        uint32_t id = getU32(bytes + pos);
        uint32_t len = getU32(bytes + pos + 4);
        pos += kRecordHeaderSize;
        // Ids must rise strictly and stay below nextId. As lastId starts at 0, this refuses id 0
        // and duplicates, and since nextId fits an int32_t, so does each id.
        if (id <= lastId || id >= nextId) throw damaged("bad record id");
        // Compared with what is left, not as pos + len, which could wrap where size_t has 32 bits.
        // pos stays at or below end throughout.
        if (len > end - pos) throw damaged("record past the end");
        const int8_t* p = reinterpret_cast<const int8_t*>(bytes + pos);
        image.records.push_back({static_cast<int32_t>(id), std::vector<int8_t>(p, p + len)});
        pos += len;
        lastId = id;
    }
    if (pos != end) throw damaged("trailing bytes");
    return image;
}

// The inverse of parse. A store with one 3-byte record takes 12 + 8 + 3 + 4 = 27 bytes.
std::vector<uint8_t> RecordStore::encode(const Image& image) {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    putU32(out, static_cast<uint32_t>(image.nextId));
    putU32(out, static_cast<uint32_t>(image.records.size()));
    for (const Record& r : image.records) {
        putU32(out, static_cast<uint32_t>(r.id));
        putU32(out, static_cast<uint32_t>(r.bytes.size()));
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    }
    // The checksum is computed before putU32 appends anything, so it covers exactly the bytes in
    // front of it.
    putU32(out, crc32(out.data(), out.size()));
    return out;
}

// Each call reads the file anew and returns a separate object with its own image.
std::shared_ptr<RecordStore> RecordStore::openRecordStore(const std::string& name, bool createIfNecessary) {
    if (!isValidName(name)) throw RecordStoreException("refused store name \"" + name + "\"");
    const std::string dir = DataFolder::dataDir();
    const std::string path = dir + "/" + name + ".rms";
    std::vector<uint8_t> bytes;
    try {
        if (readFile(path, bytes) == ReadResult::Ok)
            return std::make_shared<RecordStore>(name, parse(bytes.data(), bytes.size()));
        // Thrown inside the try, but neither handler below matches its type, so it reaches the
        // caller as it is.
        if (!createIfNecessary) throw RecordStoreNotFoundException("no store \"" + name + "\"");
    } catch (const DamagedStore& e) {
        if (!createIfNecessary) throw RecordStoreException(path + ": " + e.what());
        // Keep the damaged bytes for inspection, then start the store afresh.
        if (const int err = setAsideDamaged(path, e.what())) throwIo("cannot set aside", path, err);
    } catch (const NotRegularStore&) {
        if (!createIfNecessary) throw;
        // Whatever it is would stop every save of the store: it goes aside as a damaged file does.
        if (const int err = setAsideDamaged(path, "not a regular file"))
            throwIo("cannot set aside", path, err);
    }
    // Reached when the store was missing or has just been set aside. The folder may not exist yet
    // on a first run.
    makeDirs(dir);
    auto store = std::make_shared<RecordStore>(name, Image{});
    // Writes the empty store right away, so it exists on disk before the first record. If that
    // fails, the caller gets the exception and no store.
    store->commit(Image{});
    return store;
}

void RecordStore::deleteRecordStore(const std::string& name) {
    if (!isValidName(name)) throw RecordStoreException("refused store name \"" + name + "\"");
    const std::string dir = DataFolder::dataDir();
    const std::string path = dir + "/" + name + ".rms";
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw RecordStoreNotFoundException("no store \"" + name + "\"");
        throwIo("cannot delete", path, errno);
    }
    ::unlink((path + ".tmp").c_str());
    // Without the sync, a crash could bring the deleted store back.
    fsyncDir(dir);
}

void RecordStore::checkOpen() const {
    if (!mOpen) throw RecordStoreNotOpenException("store \"" + mName + "\" is closed");
}

// Null when there is no such id. The pointer goes into mImage, so it is good until the next commit
// replaces the image.
RecordStore::Record* RecordStore::find(int32_t recordId) {
    for (Record& r : mImage.records)
        if (r.id == recordId) return &r;
    return nullptr;
}

int32_t RecordStore::getNumRecords() const {
    checkOpen();
    return static_cast<int32_t>(mImage.records.size());
}

core::ByteArray RecordStore::getRecord(int32_t recordId) const {
    checkOpen();
    for (const Record& r : mImage.records)
        if (r.id == recordId) return core::newArray<int8_t>(r.bytes);
    throw InvalidRecordIDException("store \"" + mName + "\" has no record " + std::to_string(recordId));
}

int32_t RecordStore::addRecord(const core::ByteArray& data, int32_t offset, int32_t numBytes) {
    checkOpen();
    // nextId must stay within int32_t, so 0x7FFFFFFE is the last id handed out. Ids count up and
    // are not reused.
    if (mImage.nextId == 0x7FFFFFFF)
        throw RecordStoreFullException("store \"" + mName + "\" has no record id left");
    // The work is done on a copy, so a bad range or a refused save leaves the store as it was.
    // Appending the highest id yet keeps the ascending order that parse demands.
    Image next = mImage;
    int32_t id = next.nextId++;
    next.records.push_back({id, sliceOf(data, offset, numBytes)});
    commit(std::move(next));
    return id;
}

void RecordStore::setRecord(int32_t recordId, const core::ByteArray& data, int32_t offset, int32_t numBytes) {
    checkOpen();
    // Checked before the copy, so an unknown id causes no write.
    if (!find(recordId))
        throw InvalidRecordIDException("store \"" + mName + "\" has no record " + std::to_string(recordId));
    Image next = mImage;
    // The record keeps its id and place; just its bytes change, and the new length may differ from
    // the old.
    for (Record& r : next.records)
        if (r.id == recordId) r.bytes = sliceOf(data, offset, numBytes);
    commit(std::move(next));
}

std::shared_ptr<RecordEnumeration> RecordStore::enumerateRecords() const {
    checkOpen();
    std::vector<int32_t> ids;
    for (const Record& r : mImage.records) ids.push_back(r.id);
    return std::make_shared<RecordEnumeration>(std::move(ids));
}

// Nothing is left to write, since each change was saved when it was made. Closing twice throws, as
// checkOpen runs first.
void RecordStore::closeRecordStore() {
    checkOpen();
    mOpen = false;
}

void RecordStore::commit(Image next) {
    std::vector<uint8_t> bytes = encode(next);
    // Tested on the encoded size before any file is touched, so a refused change leaves disk and
    // memory alone. A size equal to the limit is accepted.
    if (static_cast<int64_t>(bytes.size()) > sizeLimit())
        throw RecordStoreFullException("store \"" + mName + "\" would take " + std::to_string(bytes.size()) +
                                       " bytes, more than " + std::to_string(sizeLimit()));
    const std::string dir = DataFolder::dataDir();
    const std::string path = dir + "/" + mName + ".rms";
    bool renamed = false;
    try {
        writeFileAtomically(dir, path, bytes, renamed);
    } catch (...) {
        // Only the folder sync failed: the file shows the new image, so this store does too.
        if (renamed) mImage = std::move(next);
        // The caller still gets the exception, even when the new image was adopted, because a
        // change whose folder sync failed may not outlast a crash.
        throw;
    }
    mImage = std::move(next);
}

}  // namespace platform
