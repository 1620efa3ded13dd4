/*
 * Drives RM's store layer against the platform's RecordStore and compares the image held in memory
 * with the record below it. An image comes into memory through getRMS, which reads the platform,
 * or through setRMS, which marks a change; saveStore and flushRMS carry changed images down.
 * Failures are left in an error code that getRMSError returns and clears, so the tests ask for it
 * right after the call it belongs to. RM's state is static, so the store names are set up before a
 * test body runs, and a reset stands for a new run.
 */
#include "core/util/Heap.h"
#include "core/util/Queue.h"
#include "support/StoreFixture.h"
#include "support/StreamBytes.h"

using core::RM;
using platform::RecordStore;

class RMRecordStoreTest : public StoreFixture {
  protected:
    // The base fixture has to be ready before the stores are named. The tests rely on the order of
    // those names: 0 is options, 1 progress, 2 onlinecache, 3 paused.
    void SetUp() override {
        StoreFixture::SetUp();
        initGameStores();
    }
    // The store's one record as the platform holds it, or nothing when there is no store.
    std::vector<int8_t> platformImage(const std::string& name) {
        auto rs = RecordStore::openRecordStore(name, false);
        // RM keeps the whole image in record 1, so a save that added a second record instead of
        // replacing the first fails here.
        EXPECT_EQ(rs->getNumRecords(), 1);
        return vec(rs->getRecord(1));
    }
};

TEST_F(RMRecordStoreTest, AMissingStoreReadsAsNullWithErrorOneWhichGetRMSErrorResets) {
    EXPECT_EQ(RM::getRMS(1, false), nullptr);
    EXPECT_EQ(RM::getRMSError(), RM::RMS_ERROR_NOT_FOUND);
    EXPECT_EQ(RM::getRMSError(), RM::RMS_ERROR_NONE);
    // A failed read does not mark the store read: the next getRMS looks again.
    EXPECT_EQ(RM::rmsLoaded, 0);
    // The record is added behind RM's back; it is found only because the failed read left no
    // loaded bit for store 1.
    RecordStore::openRecordStore("progress", true)->addRecord(bytes({7}), 0, 1);
    EXPECT_EQ(vec(RM::getRMS(1, false)), (std::vector<int8_t>{7}));
    EXPECT_EQ(RM::getRMSError(), 0);
    // An existing store without a record reads as missing too.
    RecordStore::openRecordStore("paused", true);
    EXPECT_EQ(RM::getRMS(3, false), nullptr);
    EXPECT_EQ(RM::getRMSError(), RM::RMS_ERROR_NOT_FOUND);
}

TEST_F(RMRecordStoreTest, ReadsHappenOnFirstUseOnly) {
    RecordStore::openRecordStore("options", true)->addRecord(bytes({1, 2}), 0, 2);
    core::ByteArray first = RM::getRMS(0, false);
    // With the platform store gone, a second platform read would find nothing, so an equal result
    // must come from memory.
    RecordStore::deleteRecordStore("options");
    EXPECT_EQ(RM::getRMS(0, false), first);  // the held image, the platform store untouched
    EXPECT_FALSE(RM::isDirty(0));
    RM::getRMS(0, true);
    EXPECT_TRUE(RM::isDirty(0));
}

TEST_F(RMRecordStoreTest, FirstWriteAddsTheRecordAndLaterWritesReplaceIt) {
    RM::setRMS(1, bytes({1, 2, 3}));
    EXPECT_TRUE(RM::isDirty(1));
    RM::saveStore(1);
    EXPECT_EQ(RM::getRMSError(), 0);
    EXPECT_FALSE(RM::isDirty(1));
    EXPECT_EQ(platformImage("progress"), (std::vector<int8_t>{1, 2, 3}));
    RM::setRMS(1, bytes({4}));
    RM::saveStore(1);
    EXPECT_EQ(platformImage("progress"), (std::vector<int8_t>{4}));
    EXPECT_EQ(vec(RM::getRMSBytes(u"progress")), (std::vector<int8_t>{4}));
}

TEST_F(RMRecordStoreTest, AByteEqualSetIsNoChangeAndWritesNothing) {
    RM::setRMS(2, bytes({9, 9}));
    RM::saveStore(2);
    RecordStore::deleteRecordStore("onlinecache");  // would reappear if anything were written
    RM::setRMS(2, bytes({9, 9}));
    EXPECT_FALSE(RM::isDirty(2));
    RM::saveStore(2);
    RM::flushRMS();
    EXPECT_FALSE(exists("onlinecache"));

    // Length counts as well as content: {1, 2} to {1, 2, 0} is a change although the common bytes
    // agree, and so is {1} to empty, while empty to empty is not.
    struct Case {
        std::vector<int8_t> held, next;
        bool changed;
    } cases[] = {
        {{1, 2}, {1, 2}, false},   {{}, {}, false}, {{1, 2}, {1, 3}, true},
        {{1, 2}, {1, 2, 0}, true}, {{1}, {}, true},
    };
    for (const auto& c : cases) {
        RM::setRMS(0, core::newArray<int8_t>(c.held));
        // Saving in between clears the mark of the first set, so isDirty below answers for the
        // second set alone, whatever the previous case left behind.
        RM::saveStore(0);
        RM::setRMS(0, core::newArray<int8_t>(c.next));
        EXPECT_EQ(RM::isDirty(0), c.changed) << c.held.size() << " -> " << c.next.size();
    }
}

TEST_F(RMRecordStoreTest, FlushWritesOnlyTheChangedStoresInOrder) {
    RecordStore::openRecordStore("progress", true)->addRecord(bytes({1}), 0, 1);
    RM::getRMS(1, false);  // clean
    // If flushRMS also wrote this unchanged store, the deleted platform store would come back and
    // the exists check would catch it.
    RecordStore::deleteRecordStore("progress");
    RM::setRMS(0, bytes({10}));
    RM::setRMS(2, bytes({12}));
    RM::setRMS(3, bytes({13}));
    RM::setStoreDirty(3);
    RM::flushRMS();
    EXPECT_EQ(RM::getRMSError(), 0);
    EXPECT_FALSE(exists("progress"));
    EXPECT_EQ(platformImage("options"), (std::vector<int8_t>{10}));
    EXPECT_EQ(platformImage("onlinecache"), (std::vector<int8_t>{12}));
    EXPECT_EQ(platformImage("paused"), (std::vector<int8_t>{13}));
    for (int i = 0; i < 4; i++) EXPECT_FALSE(RM::isDirty(i)) << i;
}

TEST_F(RMRecordStoreTest, ADirtyMarkWhileNotReadWaitsForTheRead) {
    // The mark is remembered but has no effect yet: without an image in memory there is nothing to
    // write, so isDirty and flushRMS pass the store by until it is loaded.
    RM::setStoreDirty(1);
    RM::flushRMS();
    EXPECT_FALSE(exists("progress"));
    EXPECT_FALSE(RM::isDirty(1));
    RecordStore::openRecordStore("progress", true)->addRecord(bytes({3}), 0, 1);
    RM::getRMS(1, false);
    EXPECT_TRUE(RM::isDirty(1));  // at once changed
}

TEST_F(RMRecordStoreTest, SavingANullImageRemovesThePlatformStore) {
    RM::setRMS(3, bytes({1, 2}));
    RM::saveStore(3);
    RM::setRMS(3, core::ByteArray());
    EXPECT_TRUE(RM::isDirty(3));
    RM::saveStore(3);
    EXPECT_EQ(RM::getRMSError(), 0);
    EXPECT_FALSE(RM::isDirty(3));
    // Saved means saved: the next start must not find the old record.
    EXPECT_FALSE(exists("paused"));
    EXPECT_EQ(RM::getRMSBytes(u"paused"), nullptr);
    EXPECT_EQ(RM::getRMSError(), RM::RMS_ERROR_NOT_FOUND);
}

TEST_F(RMRecordStoreTest, GetRMSIntsReadsWholeBigEndianInts) {
    // Ten bytes give two ints: 0, 0, 0, 1 is 1, and -1, -1, -1, -2 is 0xFFFFFFFE, that is -2. The
    // last two bytes fill no int and are dropped.
    RM::setRMS(0, bytes({0, 0, 0, 1, -1, -1, -1, -2, 5, 6}));
    auto ints = RM::getRMSInts(0);
    ASSERT_NE(ints, nullptr);
    EXPECT_EQ(ints->vec(), (std::vector<int32_t>{1, -2}));
    RM::setRMS(0, bytes({1, 2, 3}));
    ASSERT_NE(RM::getRMSInts(0), nullptr);
    EXPECT_EQ(RM::getRMSInts(0)->length(), 0);
    EXPECT_EQ(RM::getRMSInts(1), nullptr);  // never written
    EXPECT_EQ(RM::getRMSError(), RM::RMS_ERROR_NOT_FOUND);

    RM::setRMS(1, core::newArray<int32_t>({0x01020304, -1}));
    EXPECT_EQ(vec(RM::getRMS(1, false)), (std::vector<int8_t>{1, 2, 3, 4, -1, -1, -1, -1}));
}

TEST_F(RMRecordStoreTest, AFullStoreStaysChangedAndReportsTwo) {
    RM::setRMS(1, core::newArray<int8_t>(200));
    RecordStore::setSizeLimit(100);
    // 200 bytes do not fit under the limit of 100. The mark must outlive the failed write, since
    // the flush at the end of this test relies on it to try again.
    RM::saveStore(1);
    EXPECT_TRUE(RM::isDirty(1));
    EXPECT_EQ(RM::getRMSError(), RM::RMS_ERROR_FULL);

    // The options held in memory still read back after that failed progress save.
    RM::setRMS(0, core::newArray<int32_t>({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    RM::saveStore(0);
    RM::saveStore(1);
    // The field is read directly because getRMSError would clear it. The getRMSInts call that
    // follows must replace the old code, or a good read would look like a failure.
    ASSERT_EQ(RM::lastRMSError, RM::RMS_ERROR_FULL);
    auto options = RM::getRMSInts(0);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->length(), 9);
    EXPECT_EQ(RM::getRMSError(), 0);

    RecordStore::setSizeLimit(RecordStore::DEFAULT_SIZE_LIMIT);
    RM::flushRMS();
    EXPECT_EQ(RM::getRMSError(), 0);
    EXPECT_FALSE(RM::isDirty(1));
    EXPECT_EQ(platformImage("progress").size(), 200u);
}

// A save's result carries its error and whether its failure was reported now: the same failure
// again is not, until a save of the store succeeded.
TEST_F(RMRecordStoreTest, ASaveSaysWhetherItsFailureIsNewlyReported) {
    RecordStore::setSizeLimit(100);
    // The rows run in order against one store: 200 fails and is reported, 200 again fails
    // unreported, 10 fits and ends the run of failures, so the last 200 is reported anew.
    const struct {
        int size;
        int32_t error;
        bool newlyReported;
    } saves[] = {{200, RM::RMS_ERROR_FULL, true},
                 {200, RM::RMS_ERROR_FULL, false},
                 {10, RM::RMS_ERROR_NONE, false},
                 {200, RM::RMS_ERROR_FULL, true}};
    for (const auto& save : saves) {
        SCOPED_TRACE(save.size);
        RM::setRMS(1, core::newArray<int8_t>(static_cast<std::size_t>(save.size)));
        const RM::SaveResult result = RM::saveStore(1);
        EXPECT_EQ(result.error, save.error);
        EXPECT_EQ(result.newlyReported, save.newlyReported);
        EXPECT_EQ(RM::getRMSError(), save.error);
    }
    RecordStore::setSizeLimit(RecordStore::DEFAULT_SIZE_LIMIT);
    // Nothing to save: nothing failed.
    RM::saveStore(1);
    // The save above wrote the 200 bytes still waiting from the last row, now that the limit is
    // lifted; this one finds no change.
    const RM::SaveResult clean = RM::saveStore(1);
    EXPECT_EQ(clean.error, RM::RMS_ERROR_NONE);
    EXPECT_FALSE(clean.newlyReported);
}

TEST_F(RMRecordStoreTest, OtherFailuresReportThree) {
    // A damaged file reads as failure 3, not as a missing store; the next save starts it afresh.
    writeFile("progress", {'V', 'R', 'S', '1', 0, 0});
    EXPECT_EQ(RM::getRMS(1, false), nullptr);
    EXPECT_EQ(RM::getRMSError(), RM::RMS_ERROR_OTHER);
    RM::setRMS(1, bytes({5}));
    RM::saveStore(1);
    EXPECT_EQ(RM::getRMSError(), 0);
    EXPECT_EQ(platformImage("progress"), (std::vector<int8_t>{5}));

    // A data folder that cannot be a folder: the write fails and the store stays changed.
    std::string blocker = dir + "/file";
    std::ofstream(blocker) << "x";
    platform::DataFolder::setDataDir(blocker);
    RM::setRMS(2, bytes({1}));
    RM::saveStore(2);
    EXPECT_EQ(RM::getRMSError(), RM::RMS_ERROR_OTHER);
    EXPECT_TRUE(RM::isDirty(2));

    // A name that is not a plain word never reaches the file system.
    RM::initRMS(core::newArray<core::String>({u"../escape"}));
    RM::setRMS(0, bytes({1}));
    RM::saveStore(0);
    EXPECT_EQ(RM::getRMSError(), RM::RMS_ERROR_OTHER);
    // A failed save does not drop the image; getRMS goes on serving it from memory.
    EXPECT_EQ(RM::getRMS(0, false), RM::stores->vec()[0]);
}

TEST_F(RMRecordStoreTest, DeleteForgetsTheImageAndALaterSaveCreatesTheStoreAgain) {
    RM::setRMS(3, bytes({1}));
    RM::saveStore(3);
    // Deletion takes effect at once, without a save: platform store, held image and mark go
    // together.
    RM::deleteRecordStore(3);
    EXPECT_FALSE(exists("paused"));
    EXPECT_EQ(RM::stores->vec()[3], nullptr);
    EXPECT_FALSE(RM::isDirty(3));
    RM::deleteRecordStore(3);  // a missing store is deleted silently
    RM::deleteStore(u"");
    RM::deleteStore(u"nosuch");
    EXPECT_EQ(RM::getRMSError(), 0);
    RM::setRMS(3, bytes({2}));
    RM::saveStore(3);
    EXPECT_EQ(platformImage("paused"), (std::vector<int8_t>{2}));
}

TEST_F(RMRecordStoreTest, IndexesFrom32OnHaveNoMaskBit) {
    // 34 names give indexes 0 to 33, so 32 and 33 lie past the 32 bits of the loaded and dirty
    // masks.
    auto names = core::newArray<core::String>(34);
    for (int i = 0; i < 34; i++) (*names)[i] = u"s" + core::toString16(std::to_string(i));
    RM::initRMS(names);
    RecordStore::openRecordStore("s32", true)->addRecord(bytes({1}), 0, 1);
    EXPECT_EQ(vec(RM::getRMS(32, false)), (std::vector<int8_t>{1}));
    RecordStore::openRecordStore("s32", false)->setRecord(1, bytes({2}), 0, 1);
    EXPECT_EQ(vec(RM::getRMS(32, false)), (std::vector<int8_t>{2}));  // read again every time
    RM::setRMS(33, bytes({3}));
    RM::setStoreDirty(33);
    EXPECT_FALSE(RM::isDirty(33));
    RM::flushRMS();
    EXPECT_FALSE(exists("s33"));
    // Both masks must still be zero: if a shift by 33 wrapped round to 1, the mark would have
    // landed on store 1.
    EXPECT_EQ(RM::rmsLoaded, 0);
    EXPECT_EQ(RM::rmsDirty, 0);
}

TEST_F(RMRecordStoreTest, CallerErrorsThrowTheRuntimeExceptions) {
    EXPECT_THROW(RM::getRMS(4, false), core::IndexOutOfBoundsException);
    EXPECT_THROW(RM::setRMS(-1, bytes({1})), core::IndexOutOfBoundsException);
    EXPECT_THROW(RM::saveStore(9), core::IndexOutOfBoundsException);
    resetRM();
    // After the reset there is no store array at all, so even index 0 fails, with a null error and
    // not an index error.
    EXPECT_THROW(RM::getRMS(0, false), core::NullPointerException);
    RM::flushRMS();  // nothing to flush before the stores exist
}

TEST_F(RMRecordStoreTest, AGameStateImageOfSerialisedPartsSurvivesASaveAndAFreshRead) {
    testsupport::ByteSink sink;
    core::util::Heap actions(32, -1);
    actions.insert(1500, core::newArray<int32_t>({0x1234}));
    actions.insert(900, core::newArray<int32_t>({0x99}));
    actions.serialize(sink.out);
    core::util::Queue taps(4, true);
    for (int i = 0; i < 4; i++) taps.prefill(i, core::newArray<int32_t>(9));
    (*taps.putRef().as<core::Array<int32_t>>())[0] = 77;
    taps.serialize(sink.out);
    // An end marker: it reads back as -5 only if both deserialize calls, made in writing order,
    // take exactly the bytes that were written.
    sink.out.writeInt(-5);
    RM::setRMS(3, core::newArray<int8_t>(std::vector<int8_t>(sink.bytes().begin(), sink.bytes().end())));
    RM::saveStore(3);
    ASSERT_EQ(RM::getRMSError(), 0);

    resetRM();  // a new run
    initGameStores();
    auto in = RM::getRMS(3);
    ASSERT_NE(in, nullptr);
    auto heap = core::util::Heap::deserialize(*in);
    auto queue = core::util::Queue::deserialize(*in);
    EXPECT_EQ(in->readInt(), -5);
    EXPECT_EQ(heap->peekKey(), 900);
    EXPECT_EQ((*heap->remove().as<core::Array<int32_t>>())[0], 0x99);
    EXPECT_EQ((*queue->get().as<core::Array<int32_t>>())[0], 77);
    EXPECT_EQ(RM::getRMS(2), nullptr);  // no image, no stream
}
