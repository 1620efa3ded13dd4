#include "platform/Log.h"
#include "support/StoreFixture.h"

using platform::RecordStore;

class RecordStoreTest : public StoreFixture {};

TEST_F(RecordStoreTest, RecordsSurviveCloseAndReopen) {
    EXPECT_THROW(RecordStore::openRecordStore("scores", false), platform::RecordStoreNotFoundException);
    auto rs = RecordStore::openRecordStore("scores", true);
    EXPECT_EQ(rs->getNumRecords(), 0);
    EXPECT_EQ(rs->addRecord(bytes({1, 2, 3}), 0, 3), 1);
    EXPECT_EQ(rs->addRecord(bytes({9, 8, 7, 6}), 1, 2), 2);
    EXPECT_EQ(rs->addRecord(nullptr, 0, 0), 3);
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
    EXPECT_THROW(again->addRecord(bytes({1}), 0, 2), core::IndexOutOfBoundsException);

    auto ids = again->enumerateRecords();
    std::vector<int32_t> seen;
    while (ids->hasNextElement()) seen.push_back(ids->nextRecordId());
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_THROW(ids->nextRecordId(), platform::InvalidRecordIDException);

    RecordStore::deleteRecordStore("scores");
    EXPECT_FALSE(exists("scores"));
    EXPECT_THROW(RecordStore::deleteRecordStore("scores"), platform::RecordStoreNotFoundException);
    EXPECT_THROW(RecordStore::openRecordStore("scores", false), platform::RecordStoreNotFoundException);
}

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
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(RecordStoreTest, DataFolderIsCreatedOnFirstWrite) {
    platform::DataFolder::setDataDir(dir + "/deep/er");
    EXPECT_THROW(RecordStore::openRecordStore("progress", false), platform::RecordStoreNotFoundException);
    RecordStore::openRecordStore("progress", true)->addRecord(bytes({1}), 0, 1);
    EXPECT_TRUE(std::filesystem::exists(dir + "/deep/er/progress.rms"));
}

TEST_F(RecordStoreTest, ChangesBeyondTheSizeLimitAreRefusedAsFull) {
    auto rs = RecordStore::openRecordStore("big", true);
    rs->addRecord(bytes({1, 2}), 0, 2);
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
        std::ofstream junk(path("progress") + ".tmp", std::ios::binary);
        junk << "half a write";
    }
    EXPECT_EQ(vec(RecordStore::openRecordStore("progress", false)->getRecord(1)), (std::vector<int8_t>{6}));
    RecordStore::openRecordStore("progress", false)->setRecord(1, bytes({7}), 0, 1);
    EXPECT_FALSE(std::filesystem::exists(path("progress") + ".tmp"));
    EXPECT_EQ(vec(RecordStore::openRecordStore("progress", false)->getRecord(1)), (std::vector<int8_t>{7}));
}

TEST_F(RecordStoreTest, EveryTruncationAndEveryFlippedByteIsReportedAsDamage) {
    RecordStore::Image image;
    image.nextId = 3;
    image.records.push_back({1, {1, 2, 3}});
    image.records.push_back({2, {}});
    const std::vector<uint8_t> good = RecordStore::encode(image);
    auto back = RecordStore::parse(good.data(), good.size());
    ASSERT_EQ(back.records.size(), 2u);
    EXPECT_EQ(back.records[0].bytes, (std::vector<int8_t>{1, 2, 3}));

    for (std::size_t n = 0; n < good.size(); n++) {
        // An exact-size copy, so a read past the end shows under ASan.
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(RecordStore::parse(cut.data(), cut.size()), platform::RecordStoreException) << n;
    }
    for (std::size_t i = 0; i < good.size(); i++) {
        std::vector<uint8_t> bad = good;
        bad[i] ^= 0x40;
        EXPECT_THROW(RecordStore::parse(bad.data(), bad.size()), platform::RecordStoreException) << i;
    }
}

TEST_F(RecordStoreTest, ADamagedFileFailsToOpenAndIsSetAsideWhenCreating) {
    RecordStore::openRecordStore("progress", true)->addRecord(bytes({1, 2, 3, 4}), 0, 4);
    std::vector<uint8_t> damaged = fileBytes("progress");
    damaged.resize(damaged.size() - 3);
    writeFile("progress", damaged);

    try {
        RecordStore::openRecordStore("progress", false);
        FAIL() << "opened a damaged store";
    } catch (const platform::RecordStoreNotFoundException&) {
        FAIL() << "a damaged store is not a missing one";
    } catch (const platform::RecordStoreException&) {
    }
    EXPECT_EQ(fileBytes("progress"), damaged);  // a failed open changes nothing

    std::vector<std::string> reports;
    platform::log::Sink old = platform::log::setSink([&](std::string_view l) { reports.emplace_back(l); });
    auto fresh = RecordStore::openRecordStore("progress", true);
    platform::log::setSink(std::move(old));
    EXPECT_EQ(fresh->getNumRecords(), 0);
    EXPECT_EQ(readPath(path("progress") + ".damaged"), damaged);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind(path("progress") + ": ", 0), 0u) << reports[0];
    EXPECT_NE(reports[0].find("; set aside as " + path("progress") + ".damaged"), std::string::npos)
        << reports[0];
    EXPECT_EQ(RecordStore::openRecordStore("progress", false)->getNumRecords(), 0);
}
