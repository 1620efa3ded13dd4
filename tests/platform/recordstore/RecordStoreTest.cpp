/*
 * Checks the record store from its calls down to the bytes on disk, in a data folder the fixture
 * supplies. The earlier tests save through one open store and read back through another, so that
 * what the file holds is tested and not just memory. The middle ones hand the parser truncated,
 * altered or hand-built images. The last ones watch or disturb a single save: a recorder stands in
 * for the file calls, or something odd is placed at a name the save needs. The recorder and the
 * log sink are process-wide settings that point at locals, so each is put back right after the
 * action it observes.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/Log.h"
#include "support/SocketFile.h"
#include "support/StoreFixture.h"

using platform::RecordStore;
namespace fs = std::filesystem;

class RecordStoreTest : public StoreFixture {};

TEST_F(RecordStoreTest, RecordsSurviveCloseAndReopen) {
    EXPECT_THROW(RecordStore::openRecordStore("scores", false), platform::RecordStoreNotFoundException);
    auto rs = RecordStore::openRecordStore("scores", true);
    EXPECT_EQ(rs->getNumRecords(), 0);
    EXPECT_EQ(rs->addRecord(bytes({1, 2, 3}), 0, 3), 1);
    // Offset 1 and length 2 pick the middle of the array, so record 2 must read back as 8, 7.
    EXPECT_EQ(rs->addRecord(bytes({9, 8, 7, 6}), 1, 2), 2);
    // A null array is accepted when the length is 0; it makes an empty record that still takes an
    // id.
    EXPECT_EQ(rs->addRecord(nullptr, 0, 0), 3);
    // Replaces the whole record rather than its first byte: three bytes become one, and the
    // reopened store must return just 4.
    rs->setRecord(1, bytes({4}), 0, 1);
    rs->closeRecordStore();
    EXPECT_THROW(rs->getNumRecords(), platform::RecordStoreNotOpenException);

    auto again = RecordStore::openRecordStore("scores", false);
    EXPECT_EQ(again->getNumRecords(), 3);
    EXPECT_EQ(vec(again->getRecord(1)), (std::vector<int8_t>{4}));
    EXPECT_EQ(vec(again->getRecord(2)), (std::vector<int8_t>{8, 7}));
    EXPECT_EQ(again->getRecord(3)->length(), 0);
    EXPECT_THROW(again->getRecord(4), platform::InvalidRecordIDException);
    EXPECT_THROW(again->setRecord(7, bytes({1}), 0, 1), platform::InvalidRecordIDException);
    // A range past the end of the caller's array is the caller's mistake, so it raises the core
    // index exception and not a record store one.
    EXPECT_THROW(again->addRecord(bytes({1}), 0, 2), core::IndexOutOfBoundsException);

    // The enumeration yields ids, not contents, in ascending order; asking for one more after the
    // last throws instead of wrapping round.
    auto ids = again->enumerateRecords();
    std::vector<int32_t> seen;
    while (ids->hasNextElement()) seen.push_back(ids->nextRecordId());
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_THROW(ids->nextRecordId(), platform::InvalidRecordIDException);

    // The store is still open through again here, so deleting does not depend on a close first.
    RecordStore::deleteRecordStore("scores");
    EXPECT_FALSE(exists("scores"));
    EXPECT_THROW(RecordStore::deleteRecordStore("scores"), platform::RecordStoreNotFoundException);
    EXPECT_THROW(RecordStore::openRecordStore("scores", false), platform::RecordStoreNotFoundException);
}

// The two long names mark the length limit: 26 letters and 7 digits make 33 characters and are
// refused, while 32 are accepted. The accented name fails because its last letter is two bytes
// outside ASCII.
TEST_F(RecordStoreTest, OnlyPlainWordsNameAStore) {
    for (const char* bad : {"", "a/b", "..", "../progress", "/etc/passwd", "x.rms", "two words", "options\n",
                            "tab\t", "caf\xc3\xa9", "abcdefghijklmnopqrstuvwxyz0123456"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(RecordStore::isValidName(bad));
        EXPECT_THROW(RecordStore::openRecordStore(bad, true), platform::RecordStoreException);
        EXPECT_THROW(RecordStore::deleteRecordStore(bad), platform::RecordStoreException);
    }
    for (const char* good : {"options", "onlinecache", "Slot_2", "abcdefghijklmnopqrstuvwxyz012345"})
        EXPECT_TRUE(RecordStore::isValidName(good)) << good;
    // The bad names were passed to an open that may create, so an empty folder shows that they
    // were refused before a file was made.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// Two missing levels are named, so the parents must be created too. Opening without create in a
// folder that does not exist counts as a missing store, not as a file error.
TEST_F(RecordStoreTest, DataFolderIsCreatedOnFirstWrite) {
    platform::DataFolder::setDataDir(dir + "/deep/er");
    EXPECT_THROW(RecordStore::openRecordStore("progress", false), platform::RecordStoreNotFoundException);
    RecordStore::openRecordStore("progress", true)->addRecord(bytes({1}), 0, 1);
    EXPECT_TRUE(std::filesystem::exists(dir + "/deep/er/progress.rms"));
}

TEST_F(RecordStoreTest, ChangesBeyondTheSizeLimitAreRefusedAsFull) {
    auto rs = RecordStore::openRecordStore("big", true);
    rs->addRecord(bytes({1, 2}), 0, 2);
    // The file now takes 26 bytes: 12 of header, 8 for the record's id and length, 2 of data and 4
    // of checksum. It fits in 40, while a 64-byte record alone does not. The limit is set after
    // the open, so it must also bind stores that are already open.
    RecordStore::setSizeLimit(40);
    auto large = core::newArray<int8_t>(64);
    EXPECT_THROW(rs->setRecord(1, large, 0, 64), platform::RecordStoreFullException);
    EXPECT_THROW(rs->addRecord(large, 0, 64), platform::RecordStoreFullException);
    // The refused change left the store as it was, on disk and in the open store.
    EXPECT_EQ(rs->getNumRecords(), 1);
    EXPECT_EQ(RecordStore::openRecordStore("big", false)->getRecord(1)->length(), 2);
}

TEST_F(RecordStoreTest, AStaleTemporaryFileIsIgnoredAndReplaced) {
    RecordStore::openRecordStore("progress", true)->addRecord(bytes({6}), 0, 1);
    {
        // The inner scope closes the stream, which flushes the junk to disk before the store is
        // opened.
        std::ofstream junk(path("progress") + ".tmp", std::ios::binary);
        junk << "half a write";
    }
    EXPECT_EQ(vec(RecordStore::openRecordStore("progress", false)->getRecord(1)), (std::vector<int8_t>{6}));
    // This save needs the same temporary name. It must start the file over, since leftover bytes
    // would end up in the store after the rename.
    RecordStore::openRecordStore("progress", false)->setRecord(1, bytes({7}), 0, 1);
    EXPECT_FALSE(std::filesystem::exists(path("progress") + ".tmp"));
    EXPECT_EQ(vec(RecordStore::openRecordStore("progress", false)->getRecord(1)), (std::vector<int8_t>{7}));
}

TEST_F(RecordStoreTest, EveryTruncationAndEveryFlippedByteIsReportedAsDamage) {
    RecordStore::Image image;
    // The next id has to lie above the ids in use, here 1 and 2, or the parser would refuse the
    // image before the loops below begin.
    image.nextId = 3;
    image.records.push_back({1, {1, 2, 3}});
    image.records.push_back({2, {}});
    const std::vector<uint8_t> good = RecordStore::encode(image);
    auto back = RecordStore::parse(good.data(), good.size());
    ASSERT_EQ(back.records.size(), 2u);
    EXPECT_EQ(back.records[0].bytes, (std::vector<int8_t>{1, 2, 3}));

    // Stops one short of the full 35 bytes, which would parse. At n = 0 the vector's data pointer
    // may be null, so the parser has to judge the size before it reads.
    for (std::size_t n = 0; n < good.size(); n++) {
        // An exact-size copy, so a read past the end shows under ASan.
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(RecordStore::parse(cut.data(), cut.size()), platform::RecordStoreException) << n;
    }
    for (std::size_t i = 0; i < good.size(); i++) {
        std::vector<uint8_t> bad = good;
        // Flips one bit per byte. A CRC-32 detects every single-bit error, so a change in a
        // record's data, which no structural check could notice, is caught as well; flips inside
        // the stored checksum make it disagree with the rest.
        bad[i] ^= 0x40;
        EXPECT_THROW(RecordStore::parse(bad.data(), bad.size()), platform::RecordStoreException) << i;
    }
}

TEST_F(RecordStoreTest, ADamagedFileFailsToOpenAndIsSetAsideWhenCreating) {
    RecordStore::openRecordStore("progress", true)->addRecord(bytes({1, 2, 3, 4}), 0, 4);
    std::vector<uint8_t> damaged = fileBytes("progress");
    // Cuts the 28-byte file to 25, as an incomplete write would.
    damaged.resize(damaged.size() - 3);
    writeFile("progress", damaged);

    // Handlers are tried in order, so the specific one stands before the general one; otherwise a
    // "not found" could pass as the expected damage report. FAIL returns from the test, so the
    // bytes are compared only after the right exception.
    try {
        RecordStore::openRecordStore("progress", false);
        FAIL() << "opened a damaged store";
    } catch (const platform::RecordStoreNotFoundException&) {
        FAIL() << "a damaged store is not a missing one";
    } catch (const platform::RecordStoreException&) {
    }
    EXPECT_EQ(fileBytes("progress"), damaged);  // a failed open changes nothing

    std::vector<std::string> reports;
    // The sink collects log lines into a local vector. The previous sink is kept and put back
    // straight after the open, because the lambda must not be called once reports is gone.
    platform::log::Sink old = platform::log::setSink([&](std::string_view l) { reports.emplace_back(l); });
    auto fresh = RecordStore::openRecordStore("progress", true);
    platform::log::setSink(std::move(old));
    EXPECT_EQ(fresh->getNumRecords(), 0);
    // The copy set aside is byte for byte the damaged file, so its contents can still be examined.
    EXPECT_EQ(readPath(path("progress") + ".damaged"), damaged);
    ASSERT_EQ(reports.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // reason between the path and the "set aside" part is left unchecked here.
    EXPECT_EQ(reports[0].rfind(path("progress") + ": ", 0), 0u) << reports[0];
    EXPECT_NE(reports[0].find("; set aside as " + path("progress") + ".damaged"), std::string::npos)
        << reports[0];
    // Opening without create succeeds although no record was added, so creating a store is enough
    // to make it exist.
    EXPECT_EQ(RecordStore::openRecordStore("progress", false)->getNumRecords(), 0);
}

TEST_F(RecordStoreTest, TheChecksumIsTheStandardCrc32) {
    const char* text = "123456789";
    // 0xCBF43926 is the published check value of CRC-32 for these nine digits; a wrong polynomial,
    // bit order, start value or final inversion would give another number.
    EXPECT_EQ(RecordStore::checksum(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
    // With length 0 the pointer is not read, and the start value and final inversion cancel out to
    // 0.
    EXPECT_EQ(RecordStore::checksum(nullptr, 0), 0u);
}

// A store saved with next id 4 and records 1 (three bytes) and 3 (empty), written out by hand.
const std::vector<uint8_t> kSavedStore = {
    'V',  'R',  'S',  '1',                           // magic
    0x00, 0x00, 0x00, 0x04,                          // next record id
    0x00, 0x00, 0x00, 0x02,                          // record count
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03,  // id 1, 3 bytes
    0x56, 0x52, 0xFF,                                //
    0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,  // id 3, 0 bytes
    0x9E, 0xCC, 0xAC, 0x37,                          // CRC-32 of all before
};

TEST_F(RecordStoreTest, AStoreFileOfFixedBytesOpensAndReadsBack) {
    writeFile("progress", kSavedStore);
    auto rs = RecordStore::openRecordStore("progress", false);
    EXPECT_EQ(rs->getNumRecords(), 2);
    // Record bytes are signed, so the stored 0xFF comes back as -1. The first two equal the start
    // of the magic, which has no meaning inside a record.
    EXPECT_EQ(vec(rs->getRecord(1)), (std::vector<int8_t>{0x56, 0x52, -1}));
    EXPECT_EQ(rs->getRecord(3)->length(), 0);
    // Records are found by id and not by position: two exist, but the ids are 1 and 3, and the gap
    // stays a gap.
    EXPECT_THROW(rs->getRecord(2), platform::InvalidRecordIDException);
    EXPECT_EQ(fileBytes("progress"), kSavedStore);  // opening rewrites nothing

    // The same image encodes to the same bytes, and the next record takes the stored next id.
    RecordStore::Image image;
    image.nextId = 4;
    image.records = {{1, {0x56, 0x52, -1}}, {3, {}}};
    // Pins the file layout in the writing direction too. A change made to both encode and parse
    // would still pass a round trip, but it fails here, where existing files would stop opening.
    EXPECT_EQ(RecordStore::encode(image), kSavedStore);
    EXPECT_EQ(rs->addRecord(bytes({7}), 0, 1), 4);
}

namespace {

// Store file bytes given as big-endian words and plain bytes, closed by a correct checksum.
struct Crafted {
    Crafted() : bytes(std::begin(kMagic), std::end(kMagic)) {}
    static constexpr uint8_t kMagic[4] = {'V', 'R', 'S', '1'};
    // Holds the file so far without its checksum, which sealed adds only to the copy it returns.
    std::vector<uint8_t> bytes;
    // Appends each word with its high byte first, so 3 becomes 00 00 00 03. Returning the object
    // lets words and raw be chained in file order.
    Crafted& words(std::initializer_list<uint32_t> ws) {
        for (uint32_t w : ws)
            for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(w >> s));
        return *this;
    }
    Crafted& raw(std::initializer_list<uint8_t> bs) {
        bytes.insert(bytes.end(), bs);
        return *this;
    }
    // The checksum covers everything from the magic to the last byte added, and follows it high
    // byte first. Because it matches, a refusal of the file has to come from the structural
    // checks.
    std::vector<uint8_t> sealed() const {
        std::vector<uint8_t> out = bytes;
        const uint32_t crc = RecordStore::checksum(out.data(), out.size());
        for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(crc >> s));
        return out;
    }
};

}  // namespace

TEST_F(RecordStoreTest, EachStructuralFaultBehindACorrectChecksumIsRefusedWithItsReason) {
    // The builder's files are sound when nothing is wrong with them.
    const auto sound = Crafted().words({3, 2, 1, 1}).raw({9}).words({2, 0}).sealed();
    ASSERT_EQ(RecordStore::parse(sound.data(), sound.size()).records.size(), 2u);

    struct Case {
        const char* fault;
        std::vector<uint8_t> file;
        const char* reason;
    };
    // Each file breaks one rule and meets those checked earlier. A record needs at least 8 bytes,
    // so a count of 3 with 16 bytes left is too large. The cut-short header also has 16 bytes
    // left, which is enough for its count of 2; the first record uses 12 of them, and only 4
    // remain for the second header. A length of 5 over 4 bytes runs past the end, while a length
    // of 3 leaves one byte trailing.
    const Case cases[] = {
        {"next id 0", Crafted().words({0, 0}).sealed(), "bad next record id"},
        {"next id beyond int32", Crafted().words({0x80000000u, 0}).sealed(), "bad next record id"},
        {"count with no records", Crafted().words({2, 1}).sealed(), "record count too large"},
        {"count beyond the bytes", Crafted().words({3, 3, 1, 0, 2, 0}).sealed(), "record count too large"},
        {"second header cut short", Crafted().words({3, 2, 1, 4}).raw({1, 2, 3, 4, 0, 0, 0, 2}).sealed(),
         "record header past the end"},
        {"ids descending", Crafted().words({3, 2, 2, 0, 1, 0}).sealed(), "bad record id"},
        {"id repeated", Crafted().words({3, 2, 1, 0, 1, 0}).sealed(), "bad record id"},
        {"id 0", Crafted().words({2, 1, 0, 0}).sealed(), "bad record id"},
        {"id not below the next id", Crafted().words({2, 1, 2, 0}).sealed(), "bad record id"},
        {"length one too long", Crafted().words({2, 1, 1, 5}).raw({1, 2, 3, 4}).sealed(),
         "record past the end"},
        {"length one too short", Crafted().words({2, 1, 1, 3}).raw({1, 2, 3, 4}).sealed(), "trailing bytes"},
        {"count one short", Crafted().words({3, 1, 1, 0, 2, 0}).sealed(), "trailing bytes"},
        {"a byte after the records", Crafted().words({2, 1, 1, 0}).raw({0}).sealed(), "trailing bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Comparing the full message shows that the intended check refused the file, not another
        // one that happened to fire. ADD_FAILURE does not return, so the remaining cases still
        // run.
        try {
            RecordStore::parse(c.file.data(), c.file.size());
            ADD_FAILURE() << "accepted";
        } catch (const platform::RecordStoreException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("store file is damaged: ") + c.reason);
        }
    }
}

namespace {

// Makes the real file calls and notes each one, naming the files "tmp", "store" and "folder". The
// call whose note equals failing fails with failErrno instead (a close still closes).
class RecordingCalls : public platform::StoreFileCalls {
  public:
    // The folder must be spelled exactly as the store will open it, since nameOf compares the
    // strings.
    explicit RecordingCalls(std::string dir) : mDir(std::move(dir)) {}

    int open(const std::string& path, int flags, int mode) override {
        if (fails("open " + nameOf(path))) return -1;
        int fd = StoreFileCalls::open(path, flags, mode);
        // Later calls carry only the descriptor, so the name is remembered here; a failed open has
        // no descriptor to remember.
        if (fd >= 0) mNames[fd] = nameOf(path);
        return fd;
    }
    int64_t write(int fd, const uint8_t* bytes, std::size_t size) override {
        if (fails("write " + mNames[fd])) return -1;
        return StoreFileCalls::write(fd, bytes, size);
    }
    int fsync(int fd) override {
        if (fails("fsync " + mNames[fd])) return -1;
        return StoreFileCalls::fsync(fd);
    }
    int close(int fd) override {
        // The note needs the name, so it is made before the entry is erased. The real close runs
        // even when a failure is reported, so the test leaks no descriptor, and the system may
        // give the same number to the next open.
        const bool fail = fails("close " + mNames[fd]);
        mNames.erase(fd);
        int rc = StoreFileCalls::close(fd);
        return fail ? -1 : rc;
    }
    int rename(const std::string& from, const std::string& to) override {
        if (fails("rename " + nameOf(from) + " " + nameOf(to))) return -1;
        return StoreFileCalls::rename(from, to);
    }
    int unlink(const std::string& path) override {
        if (fails("unlink " + nameOf(path))) return -1;
        return StoreFileCalls::unlink(path);
    }

    // Notes in call order, including calls that were made to fail.
    std::vector<std::string> log;
    // Must equal a note in full, such as "rename tmp store". Each call with that note fails, not
    // just the first; left empty it matches none.
    std::string failing;
    int failErrno = EIO;

  private:
    // Logs first and decides afterwards. Setting errno imitates a failing system call, which is
    // what lets the store tell a full disk from other errors.
    bool fails(const std::string& call) {
        log.push_back(call);
        if (call != failing) return false;
        errno = failErrno;
        return true;
    }
    // Names follow from the path alone: the exact folder, then the .tmp ending, and whatever is
    // left counts as "store".
    std::string nameOf(const std::string& path) const {
        if (path == mDir) return "folder";
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".tmp") == 0) return "tmp";
        return "store";
    }

    std::string mDir;
    std::map<int, std::string> mNames;
};

}  // namespace

TEST_F(RecordStoreTest, ASaveWritesAndSyncsTheTemporaryFileBeforeRenamingItThenSyncsTheFolder) {
    auto rs = RecordStore::openRecordStore("progress", true);
    RecordingCalls calls(dir);
    // Installed after the open, so the log holds only the calls of the one save that addRecord
    // makes.
    RecordStore::setFileCalls(&calls);
    rs->addRecord(bytes({5, 6}), 0, 2);
    RecordStore::setFileCalls(nullptr);
    // The order is what makes a save survive a crash. Syncing the data before the rename keeps the
    // store's name from pointing at contents that never reached the disk; syncing the folder
    // afterwards makes the rename itself last. No unlink appears, so an undisturbed save has
    // nothing to clear away.
    EXPECT_EQ(calls.log,
              (std::vector<std::string>{"open tmp", "write tmp", "fsync tmp", "close tmp", "rename tmp store",
                                        "open folder", "fsync folder", "close folder"}));
    EXPECT_EQ(vec(RecordStore::openRecordStore("progress", false)->getRecord(1)),
              (std::vector<int8_t>{5, 6}));
}

TEST_F(RecordStoreTest, AFailedFileCallFailsTheSaveAndLeavesTheOldStore) {
    struct Case {
        const char* call;
        int err;
        bool full;      // reported as RecordStoreFullException
        bool replaced;  // the new image was already in place when the call failed
    };
    // The same call appears with two errors because only ENOSPC means full. The folder sync is the
    // one failure after the rename: the save reports an error, yet the new image is already in
    // place.
    const Case cases[] = {
        {"open tmp", EACCES, false, false},      {"write tmp", ENOSPC, true, false},
        {"write tmp", EIO, false, false},        {"fsync tmp", EIO, false, false},
        {"fsync tmp", ENOSPC, true, false},      {"close tmp", EIO, false, false},
        {"rename tmp store", EIO, false, false}, {"fsync folder", EIO, false, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + ", errno " + std::to_string(c.err));
        // A store of its own for each case, store0, store1 and so on, keeps one failure from
        // affecting the next.
        const std::string name = "store" + std::to_string(round++);
        auto rs = RecordStore::openRecordStore(name, true);
        rs->addRecord(bytes({1}), 0, 1);
        const std::vector<uint8_t> before = fileBytes(name);

        RecordingCalls calls(dir);
        calls.failing = c.call;
        calls.failErrno = c.err;
        RecordStore::setFileCalls(&calls);
        // The handler for the full exception comes first so that the general one cannot take it;
        // each then checks that this case was meant to end there.
        try {
            rs->setRecord(1, bytes({2}), 0, 1);
            ADD_FAILURE() << "the save succeeded";
        } catch (const platform::RecordStoreFullException&) {
            EXPECT_TRUE(c.full) << "reported as full";
        } catch (const platform::RecordStoreException&) {
            EXPECT_FALSE(c.full) << "not reported as full";
        }
        RecordStore::setFileCalls(nullptr);

        // The open store and the file must agree after a failure: both hold 1 if the rename did
        // not happen, and both hold 2 when only the folder sync failed.
        const std::vector<int8_t> expected{static_cast<int8_t>(c.replaced ? 2 : 1)};
        EXPECT_EQ(vec(rs->getRecord(1)), expected);
        EXPECT_EQ(vec(RecordStore::openRecordStore(name, false)->getRecord(1)), expected);
        if (!c.replaced) {
            EXPECT_EQ(fileBytes(name), before);
        }
        // A failed save must clear away its own temporary file, whichever step it had reached.
        EXPECT_FALSE(std::filesystem::exists(path(name) + ".tmp"));
    }
}

// The temporary file of a save is made new, never written through what is at its name: a link
// (even to a file outside the data folder, or to a device) is removed, not followed, a FIFO or a
// socket is removed instead of waited on, and each says so in one line. A folder there is set
// aside, with what it holds, under the first free numbered name, as a damaged store is. Each save
// goes through.
TEST_F(RecordStoreTest, WhatIsAtTheTemporaryNameIsNeverWrittenThrough) {
    const std::string outside = testsupport::makeTempFolder("store-outside");
    ASSERT_FALSE(outside.empty());
    const std::string victim = outside + "/victim", missing = outside + "/missing";
    const std::string tmp = path("progress") + ".tmp";
    const std::vector<uint8_t> victimBytes{'k', 'e', 'e', 'p'};
    const std::string removed = tmp + ": not a regular file; removed";
    const std::string setAside = tmp + ": not a regular file; set aside as " + tmp + ".damaged";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string line;  // the one line that says what became of it; empty for none
    };
    // Shared between the FIFO case and the loop, which closes it after the save; -1 means there is
    // no reader.
    int reader = -1;
    const Case cases[] = {
        {"a temporary file a crash left",
         [&] {
             testsupport::writeBytes(tmp, {'h', 'a', 'l', 'f'});
         },
         ""},
        {"a link to a file outside the folder", [&] { fs::create_symlink(victim, tmp); }, removed},
        {"a link to a missing file outside the folder", [&] { fs::create_symlink(missing, tmp); }, removed},
        {"a link to a device", [&] { fs::create_symlink("/dev/null", tmp); }, removed},
        // With a reader on its other end, so that a write through it cannot hang the test.
        {"a FIFO",
         [&] {
             // Inside the lambda an ASSERT returns from the lambda only, so the loop still goes on
             // to the save.
             ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0);
             // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer that has not
             // come yet.
             reader = ::open(tmp.c_str(), O_RDONLY | O_NONBLOCK);
             ASSERT_GE(reader, 0);
         },
         removed},
        {"a socket", [&] { ASSERT_TRUE(testsupport::makeSocketFile(tmp)); }, removed},
        {"a folder with a file in it",
         [&] {
             fs::create_directory(tmp);
             testsupport::writeBytes(tmp + "/kept", victimBytes);
         },
         setAside},
        // The first copy stays where it is; the next takes the next number.
        {"a second folder", [&] { fs::create_directory(tmp); }, setAside + ".1"},
    };
    auto rs = RecordStore::openRecordStore("progress", true);
    rs->addRecord(bytes({1}), 0, 1);
    // Each round saves a new value, 2 to 9 over the eight cases, so reading it back proves that
    // this round's save went through and not an earlier one.
    int8_t next = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew before each case, so damage done in one round cannot carry over into the
        // next check.
        testsupport::writeBytes(victim, victimBytes);
        c.make();
        std::vector<std::string> reports;
        platform::log::Sink old =
            platform::log::setSink([&](std::string_view l) { reports.emplace_back(l); });
        // Catching the exception here makes sure the old sink is restored and the remaining cases
        // run.
        try {
            rs->setRecord(1, bytes({next}), 0, 1);
        } catch (const platform::RecordStoreException& e) {
            ADD_FAILURE() << e.what();
        }
        platform::log::setSink(std::move(old));
        if (reader >= 0) ::close(reader);
        reader = -1;
        EXPECT_EQ(vec(RecordStore::openRecordStore("progress", false)->getRecord(1)),
                  (std::vector<int8_t>{next}));
        // symlink_status looks at the name itself. A plain exists would follow a link and call a
        // dangling one absent, hiding a link that was left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
        ++next;
        EXPECT_EQ(readPath(victim), victimBytes) << "the file a link names is untouched";
        EXPECT_FALSE(fs::exists(missing)) << "a link's missing file is not made";
        if (!c.line.empty()) {
            EXPECT_EQ(reports, std::vector<std::string>{c.line});
        } else {
            EXPECT_TRUE(reports.empty()) << ::testing::PrintToString(reports);
        }
    }
    // Looked at after the last round, so it also shows that setting the second folder aside did
    // not disturb the first.
    EXPECT_EQ(readPath(tmp + ".damaged/kept"), victimBytes) << "what the folder held is kept";
    EXPECT_TRUE(fs::is_directory(tmp + ".damaged.1"));
    // This folder was made apart from the data folder, so the test removes it itself.
    testsupport::removeFolder(outside);
}

// Every damaged copy is kept: a second one takes the next free numbered name instead of replacing
// the first, and whatever is in the way at a name (a folder, a link) is passed over, so that it
// never stops the store from being saved. The line names the copy.
TEST_F(RecordStoreTest, EachDamagedCopyIsKeptUnderItsOwnNumberedName) {
    const std::string store = path("progress");
    // Five bytes are fewer than the 16 that even an empty store takes, so the file cannot open.
    // The mark is the round number, which makes each damaged copy different and shows if two were
    // mixed up.
    auto damage = [&](uint8_t mark) {
        std::vector<uint8_t> bad{'V', 'R', 'S', '1', mark};
        writeFile("progress", bad);
        return bad;
    };
    struct Case {
        const char* what;
        std::function<void()> inTheWay;
        std::vector<std::string> names;  // the names the damaged copies of three rounds get
    };
    const Case cases[] = {
        {"nothing in the way", [] {}, {".damaged", ".damaged.1", ".damaged.2"}},
        {"a folder at the first name",
         [&] { fs::create_directory(store + ".damaged"); },
         {".damaged.1", ".damaged.2", ".damaged.3"}},
        {"a folder and a dangling link",
         [&] {
             fs::create_directory(store + ".damaged");
             // The link's target does not exist, so a check that follows links would take this
             // name for free. It has to count as taken.
             fs::create_symlink(dir + "/nowhere", store + ".damaged.1");
         },
         {".damaged.2", ".damaged.3", ".damaged.4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the data folder but keeps it, so that numbering starts over for each case.
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
        c.inTheWay();
        std::vector<std::vector<uint8_t>> copies;
        for (std::size_t round = 0; round < c.names.size(); ++round) {
            copies.push_back(damage(static_cast<uint8_t>(round)));
            std::vector<std::string> reports;
            platform::log::Sink old =
                platform::log::setSink([&](std::string_view l) { reports.emplace_back(l); });
            auto rs = RecordStore::openRecordStore("progress", true);
            platform::log::setSink(std::move(old));
            // Saving a record shows that the replacement store is usable; the next round then
            // overwrites that file with damage.
            rs->addRecord(bytes({7}), 0, 1);
            // Stops the test on a mismatch, because the next line reads the first entry.
            ASSERT_EQ(reports.size(), 1u) << ::testing::PrintToString(reports);
            EXPECT_TRUE(reports[0].ends_with("; set aside as " + store + c.names[round])) << reports[0];
        }
        // Compared after the three rounds, so a later copy that replaced an earlier one would
        // show.
        for (std::size_t i = 0; i < copies.size(); ++i)
            EXPECT_EQ(readPath(store + c.names[i]), copies[i]) << c.names[i];
        EXPECT_EQ(vec(RecordStore::openRecordStore("progress", false)->getRecord(1)),
                  (std::vector<int8_t>{7}));
        // Nothing was written through the dangling link, which would have created its target.
        EXPECT_FALSE(fs::exists(dir + "/nowhere"));
    }
}
