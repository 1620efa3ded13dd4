#pragma once
// The runtime's named record stores: small sets of numbered byte records that survive the end of
// the program. One file per store in the data folder (platform::DataFolder::dataDir). Every change is
// written as a whole new file image: a temporary file, fsync, rename over the store, fsync of the
// folder, so a crash at any instant leaves either the old store or the new one on disk.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Types.h"

namespace platform {

class RecordStoreException : public core::Exception {
  public:
    using core::Exception::Exception;
};
class RecordStoreNotFoundException : public RecordStoreException {
  public:
    using RecordStoreException::RecordStoreException;
};
class RecordStoreFullException : public RecordStoreException {
  public:
    using RecordStoreException::RecordStoreException;
};
class InvalidRecordIDException : public RecordStoreException {
  public:
    using RecordStoreException::RecordStoreException;
};
class RecordStoreNotOpenException : public RecordStoreException {
  public:
    using RecordStoreException::RecordStoreException;
};

class RecordStore;

// The file calls a save makes, POSIX style (-1 with errno on failure). The default makes the real
// calls; a test puts in its own to see their order or to make one of them fail.
class StoreFileCalls {
  public:
    virtual ~StoreFileCalls() = default;
    virtual int open(const std::string& path, int flags, int mode);
    virtual int64_t write(int fd, const uint8_t* bytes, std::size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const std::string& from, const std::string& to);
    virtual int unlink(const std::string& path);
};

// A snapshot of a store's record ids at the time it was made (no filter, no ordering beyond
// ascending ids, no live updating).
class RecordEnumeration {
  public:
    explicit RecordEnumeration(std::vector<int32_t> ids) : mIds(std::move(ids)) {}
    int32_t numRecords() const { return static_cast<int32_t>(mIds.size()); }
    bool hasNextElement() const { return !mDestroyed && mNext < mIds.size(); }
    // Throws InvalidRecordIDException when no id is left.
    int32_t nextRecordId();
    void destroy() { mDestroyed = true; }

  private:
    std::vector<int32_t> mIds;
    std::size_t mNext = 0;
    bool mDestroyed = false;
};

class RecordStore {
  public:
    // Opens the store, creating an empty one when createIfNecessary is set; otherwise a missing
    // store throws RecordStoreNotFoundException. A name that is not a plain word is refused
    // (RecordStoreException). A damaged store file throws RecordStoreException; opened with
    // create, the damaged file is first set aside as <name>.rms.damaged (or .damaged.1, .2, ...
    // when that name is taken) and an empty store begins.
    static std::shared_ptr<RecordStore> openRecordStore(const std::string& name, bool createIfNecessary);
    // Throws RecordStoreNotFoundException when there is no such store.
    static void deleteRecordStore(const std::string& name);

    int32_t getNumRecords() const;
    // A copy of the record's bytes (an empty array for an empty record).
    core::ByteArray getRecord(int32_t recordId) const;
    // Adds bytes offset .. offset + numBytes - 1 of data (data may be null when numBytes is 0) and
    // returns the new record's id; the first record of a new store gets id 1.
    int32_t addRecord(const core::ByteArray& data, int32_t offset, int32_t numBytes);
    void setRecord(int32_t recordId, const core::ByteArray& data, int32_t offset, int32_t numBytes);
    std::shared_ptr<RecordEnumeration> enumerateRecords() const;
    void closeRecordStore();

    const std::string& getName() const { return mName; }

    // 1 to 32 ASCII letters, digits or '_'.
    static bool isValidName(const std::string& name);
    // Largest store file that a change may produce; a change beyond it throws
    // RecordStoreFullException, as does a full disk. At most MAX_SIZE_LIMIT.
    static void setSizeLimit(int64_t bytes);
    static int64_t sizeLimit();
    // Routes every save through calls (not owned; null restores the real calls).
    static void setFileCalls(StoreFileCalls* calls);
    static constexpr int64_t DEFAULT_SIZE_LIMIT = 1 << 20;
    static constexpr int64_t MAX_SIZE_LIMIT = 16 << 20;
    // A store file larger than this is damaged, whatever the limit was when it was written.
    static constexpr int64_t MAX_FILE_BYTES = MAX_SIZE_LIMIT + 64;

    // The store file's encoding, exposed for the fuzz target and tests. parse throws
    // RecordStoreException on any damage and never reads outside bytes[0 .. size - 1].
    struct Record {
        int32_t id;
        std::vector<int8_t> bytes;
    };
    struct Image {
        int32_t nextId = 1;
        std::vector<Record> records;
    };
    static Image parse(const uint8_t* bytes, std::size_t size);
    static std::vector<uint8_t> encode(const Image& image);
    // The CRC-32 that closes a store file.
    static uint32_t checksum(const uint8_t* bytes, std::size_t size);
    static std::string pathOf(const std::string& name);

    RecordStore(std::string name, Image image) : mName(std::move(name)), mImage(std::move(image)) {}

  private:
    void checkOpen() const;
    Record* find(int32_t recordId);
    // Writes the image atomically and, once it is in place, makes it this store's content.
    void commit(Image next);

    std::string mName;
    Image mImage;
    bool mOpen = true;
};

}  // namespace platform
